#!/bin/sh
# Start-up at scale factor 2 on a 1600 x 1000 screen (800 pixels wide for the program, below
# its minimum): the system-requirements question comes before every other window, alone on
# the screen and with the keys, under a window manager (openbox). Enter at it goes on to the
# welcome window; Esc at it ends the program without any other window having shown. Skips
# (code 77) without Xvfb, openbox, xdotool or ImageMagick.
#   startup_scale.sh <albumen executable> <work folder>
# Screenshots: <work folder>/shots/{question,welcome}.png
set -u
program=$(realpath "$1")
work="$2"

if [ "${3:-}" != "--inner" ]; then
    for tool in Xvfb openbox xdotool import; do
        command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
    done
    rm -rf "$work"
    mkdir -p "$work/home" "$work/config" "$work/data" "$work/cache" "$work/runtime" "$work/shots" \
        "$work/tmp"
    chmod 700 "$work/runtime"
    export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
    export XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
    # The program's temporary folder is one per user and title: copies of the program that
    # other tests run at the same time must not share it with these.
    export TMPDIR="$work/tmp"
    export QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 ALBUMEN_XVFB_SCREEN=1600x1000x24
    unset ALBUMEN_CLOSE_AFTER_MS
    . "$(dirname "$0")/harness.sh"
    if unshare -n true 2>/dev/null; then
        on_own_display "$work" unshare -n sh "$0" "$program" "$work" --inner
        exit $?
    fi
    on_own_display "$work" sh "$0" "$program" "$work" --inner
    exit $?
fi

. "$(dirname "$0")/harness.sh"
openbox >"$work/openbox.log" 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null' EXIT
sleep 1

# Every visible window's title, one a line.
visible_titles() {
    for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
        xdotool getwindowname "$w" 2>/dev/null
    done
}
# The question is the only window and it has the keys; nothing else showed before it.
expect_question_alone() {
    q=$(wait_window '^Warning')
    sleep 1
    others=$(visible_titles | grep -v '^Warning' | grep -v '^$')
    [ -z "$others" ] || fail "other windows beside the start-up question: $others"
    active=$(xdotool getactivewindow 2>/dev/null)
    [ "$active" = "$q" ] || fail "the start-up question does not have the keys (active: $(xdotool getwindowname "$active" 2>/dev/null))"
}

# Enter at the question goes on: the welcome window comes after it, on top with the keys.
"$program" &
pid=$!
expect_question_alone
import -window root "$work/shots/question.png"
keys Return
w=$(wait_window '^Welcome')
sleep 0.5
[ "$(xdotool getactivewindow 2>/dev/null)" = "$w" ] || fail "the welcome window does not have the keys"
import -window root "$work/shots/welcome.png"
kill "$pid"
wait "$pid" 2>/dev/null

# Esc at the question ends the program; no other window showed meanwhile.
"$program" &
pid=$!
expect_question_alone
keys Escape
i=0
while kill -0 "$pid" 2>/dev/null; do
    [ -z "$(visible_titles | grep '^Welcome')" ] || fail "a welcome window after Esc at the start-up question"
    i=$((i + 1))
    [ $i -lt 100 ] || fail "the program did not end after Esc at the start-up question"
    sleep 0.2
done
wait "$pid"
code=$?
[ "$code" -eq 0 ] || fail "Esc at the start-up question ended the program with code $code"
echo "start-up question before every window, Enter goes on, Esc ends with 0"
