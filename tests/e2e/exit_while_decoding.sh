#!/usr/bin/env bash
# File > Exit while the photo browser is making thumbnails of pictures that take long to
# decode (icons of 4,000 entries, each the same 2048 x 2048 PNG, under photos' names, beside
# three photos): the program ends within seconds, and a start right after the windows have
# closed opens a window of its own instead of handing over to the program that is ending.
# Skips (code 77) without Xvfb, openbox, xdotool or ImageMagick.
#   exit_while_decoding.sh <albumen executable> <work folder>
set -u
program=$(realpath "$1")
work="$2"

if [ "${3:-}" != "--inner" ]; then
    . "$(dirname "$0")/harness.sh"
    need_tools Xvfb openbox xdotool convert import /usr/bin/python3
    fresh_work "$work"
    export LC_ALL=C.UTF-8
    sample_photos "$work/home/Pictures" 160
    convert -size 2048x2048 gradient:skyblue-navy -swirl 200 "$work/tmp/large.png"
    /usr/bin/python3 - "$work/tmp/large.png" "$work/home/Pictures" <<'PY'
import struct, sys
png = open(sys.argv[1], "rb").read()
entries = 4000
directory = b"".join(struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(png), 6 + 16 * entries)
                     for _ in range(entries))
icon = struct.pack("<HHH", 0, 1, entries) + directory + png
for i in range(1, 7):
    open("%s/slow%d.jpg" % (sys.argv[2], i), "wb").write(icon)
PY
    inner_on_own_display "$0" "$program" "$work" own-network
    exit $?
fi

. "$(dirname "$0")/harness.sh"
window_manager

new_book
save_new_book_as Trip.bri
book="$HOME/Documents/Albumen/Projects/Trip.bri"
# the browser shows the pictures folder and works on its thumbnails
sleep 3
import -window root "$work/shots/browser.png"
first=$pid
began=$(now)
for attempt in 1 2 3; do
    xdotool windowfocus --sync "$main" 2>/dev/null || xdotool windowfocus "$main"
    sleep 0.3
    keys alt+f x
    i=0
    while xdotool search --onlyvisible --name 'Albumen Photo Book' >/dev/null 2>&1 && [ $i -lt 34 ]; do
        i=$((i + 1))
        sleep 0.2
    done
    xdotool search --onlyvisible --name 'Albumen Photo Book' >/dev/null 2>&1 || break
    [ $attempt -lt 3 ] || fail "the windows stay after File > Exit"
    keys Escape Escape
done
closed=$(now)

# A start the moment the windows are gone: it must not hand its book over to the program
# that is ending, but open it itself.
start "$book"
second=$pid
pid=$first
wait_end "within 20 s of File > Exit"
ended=$(now)
echo "File > Exit: windows closed after $((closed - began)) ms, the program ended after $((ended - began)) ms"
[ $((ended - closed)) -lt 5000 ] ||
    fail "the program ran on for $((ended - closed)) ms after its windows closed"

pid=$second
pass_welcome
wait_window ' - Trip$' >/dev/null
import -window root "$work/shots/second-start.png"
kill "$pid" 2>/dev/null
wait_end "when ended"
echo "PASSED"
