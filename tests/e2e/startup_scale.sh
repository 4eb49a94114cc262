#!/usr/bin/env bash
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
    . "$(dirname "$0")/harness.sh"
    need_tools Xvfb openbox xdotool import
    fresh_work "$work"
    export QT_SCALE_FACTOR=2 ALBUMEN_XVFB_SCREEN=1600x1000x24
    inner_on_own_display "$0" "$program" "$work" own-network
    exit $?
fi

. "$(dirname "$0")/harness.sh"
window_manager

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
