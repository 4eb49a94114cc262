#!/usr/bin/env bash
# File > Exit while the photo browser is making thumbnails of pictures that take long to
# decode (icons of 4,000 entries, each the same 2048 x 2048 PNG, under photos' names, beside
# three photos): the program ends once its windows have closed (where it ran on for minutes),
# and a start right after the windows have closed opens a window of its own instead of handing
# over to the program that is ending.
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
# File > Exit in the main window; while the windows stay, given again every seven seconds (of
# the build's pace) after Escape, which closes a menu the keys left open.
pressed=0
windows_closed() {
    xdotool search --onlyvisible --name 'Albumen Photo Book' >/dev/null 2>&1 || return 0
    if [ $(($(now) - pressed)) -ge $((7000 * slowness)) ]; then
        [ $pressed -eq 0 ] || keys Escape Escape
        xdotool windowfocus --sync "$main" 2>/dev/null || xdotool windowfocus "$main"
        sleep 0.3
        keys alt+f x
        pressed=$(now)
    fi
    return 1
}
wait_until "the windows to close on File > Exit" windows_closed
closed=$(now)

# A start the moment the windows are gone: it must not hand its book over to the program
# that is ending, but open it itself.
start "$book"
second=$pid
pid=$first
# Its end is a state to wait for: a busy machine delays it, only a fault keeps it from coming.
wait_end "after its windows closed on File > Exit"
ended=$(now)
echo "File > Exit: windows closed after $((closed - began)) ms, the program ended $((ended - closed)) ms after them"

pid=$second
pass_welcome
wait_window ' - Trip$' >/dev/null
import -window root "$work/shots/second-start.png"
kill "$pid" 2>/dev/null
wait_end "when ended"
echo "PASSED"
