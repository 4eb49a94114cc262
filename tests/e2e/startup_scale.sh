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
# has_keys <window> <what>: the window comes to have the keys by itself (the scenario does
# not focus it).
has_keys() {
    local w=$1
    keyed() { [ "$(active_window)" = "$w" ]; }
    wait_until "$2 to have the keys (active: $(xdotool getwindowname "$(active_window)" 2>/dev/null))" keyed
}
# The question is the only window and it has the keys; nothing else showed before it. A
# window that must not come cannot be waited for: a second passes with the question up
# before the others are looked for.
expect_question_alone() {
    q=$(find_window '^Warning')
    has_keys "$q" "the start-up question"
    sleep 1
    others=$(visible_titles | grep -v '^Warning' | grep -v '^$')
    [ -z "$others" ] || fail "other windows beside the start-up question: $others"
    [ "$(active_window)" = "$q" ] || fail "the start-up question lost the keys"
}

# Enter at the question goes on: the welcome window comes after it, on top with the keys.
"$program" &
pid=$!
expect_question_alone
import -window root "$work/shots/question.png"
keys Return
w=$(find_window '^Welcome')
has_keys "$w" "the welcome window"
import -window root "$work/shots/welcome.png"
kill "$pid"
wait "$pid" 2>/dev/null

# Esc at the question ends the program; no other window showed meanwhile.
"$program" &
pid=$!
expect_question_alone
keys Escape
ended_alone() {
    [ -z "$(visible_titles | grep '^Welcome')" ] || fail "a welcome window after Esc at the start-up question"
    ! kill -0 "$pid" 2>/dev/null
}
wait_until "the program to end after Esc at the start-up question" ended_alone
wait "$pid"
code=$?
[ "$code" -eq 0 ] || fail "Esc at the start-up question ended the program with code $code"
echo "start-up question before every window, Enter goes on, Esc ends with 0"
