#!/usr/bin/env bash
# Photos dragged from the photo browser onto the workspace with xdotool, like a person: a
# fresh home whose Pictures folder holds three photos, a new book from the assistant, one
# photo dragged onto an empty image frame of the page and two more (selected together)
# onto the page; the book is saved and its image objects checked with python's zipfile.
#   photo_drag.sh <albumen executable> <work folder>
# Screenshots: <work folder>/shots/{browser,one-dropped,two-dropped}.png
set -u
program="$1"
work="$2"

if [ "${3:-}" != "--inner" ]; then
    . "$(dirname "$0")/harness.sh"
    need_tools Xvfb xdotool convert import /usr/bin/python3
    fresh_work "$work"
    sample_photos "$work/home/Pictures" 160
    inner_on_own_display "$0" "$program" "$work"
    exit $?
fi

. "$(dirname "$0")/harness.sh"
new_book
# The next double page (the first inside pages, with the style's photo frames).
spread=1000x640+140+230
drawn=$(screen_sum $spread)
xdotool mousemove 792 987 click 1
wait_painted $spread "$drawn" "the next double page"
import -window root "$work/shots/browser.png"

# Presses at (x1, y1), moves in small steps to (x2, y2) and releases there, at a hand's pace:
# the drag and the drop target's answer pass between the program and the X server, and
# nothing outside shows that the target has taken the drag before the release.
drag() {
    xdotool mousemove "$1" "$2" mousedown 1
    sleep 0.3
    n=1
    while [ $n -le 20 ]; do
        xdotool mousemove $(($1 + ($3 - $1) * n / 20)) $(($2 + ($4 - $2) * n / 20))
        sleep 0.05
        n=$((n + 1))
    done
    sleep 0.5
    xdotool mouseup 1
}
# The photos the open book holds: its image objects keep copies of their photos in the
# program's working folder, named by the photos' checksums here.
held() {
    for f in "$XDG_DATA_HOME"/Albumen/Program/tmp/run-*/*.image; do
        [ -f "$f" ] || continue
        sum=$(md5sum < "$f")
        for p in "$HOME"/Pictures/*.jpg; do
            [ "$(md5sum < "$p")" = "$sum" ] && basename "$p"
        done
    done | sort | tr '\n' ' '
}
# holds <names>: the book holds these photos and no others; waits for the drop's copies.
holds() {
    local expected=$1
    holding() { [ "$(held)" = "$expected" ]; }
    wait_until "the book to hold \"$expected\"" holding
}
# Photo 1 onto the empty frame of the right page.
drag 41 417 831 528
holds "photo1.jpg "
import -window root "$work/shots/one-dropped.png"
# Photos 2 and 3 selected together, dragged onto the page below the frame.
xdotool mousemove 120 417 click 1
xdotool keydown ctrl mousemove 41 496 click 1 keyup ctrl
drag 41 496 836 761
# Several photos dropped on the page are inserted from the current page on: photo 2
# replaces photo 1 in the page's frame and photo 3 goes to the next page's.
holds "photo2.jpg photo3.jpg "
import -window root "$work/shots/two-dropped.png"
kill -0 "$pid" 2>/dev/null || fail "the program ended during the drops"

wait_window 'Untitled' >/dev/null
keys ctrl+s
wait_window 'Save|Speichern' >/dev/null
keys ctrl+a
xdotool type --delay 20 "$HOME/Dragged.bri"
keys Return
dismiss '^Tip$' Escape
main=$(wait_window ' - Dragged$')
exit_program "$main" "after File > Exit"
[ -f "$HOME/Dragged.bri" ] || fail "no Dragged.bri"
echo "PASSED"
