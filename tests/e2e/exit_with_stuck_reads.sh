#!/usr/bin/env bash
# File > Exit while the photo browser's workers are stuck in reads that never end: its folder
# holds a "photo" that is a symbolic link to /dev/ptmx, a FIFO nobody writes and a link to one, and
# a PNG of 400 compressed text chunks whose reading takes long, beside three photos. The
# program ends within seconds of the windows closing (the time is shown), and the settings it
# writes at its end are there and whole.
# Skips (code 77) without Xvfb, openbox, xdotool or ImageMagick.
#   exit_with_stuck_reads.sh <albumen executable> <work folder>
# Screenshots: <work folder>/shots/browser.png (the browser before the exit)
set -u
program=$(realpath "$1")
work="$2"

if [ "${3:-}" != "--inner" ]; then
    . "$(dirname "$0")/harness.sh"
    need_tools Xvfb openbox xdotool convert import /usr/bin/python3
    fresh_work "$work"
    export LC_ALL=C.UTF-8
    pictures="$work/home/Pictures"
    sample_photos "$pictures" 160
    ln -s /dev/ptmx "$pictures/terminal.jpg"
    mkfifo "$pictures/pipe.jpg" "$work/tmp/pipe"
    ln -s "$work/tmp/pipe" "$pictures/piped.jpg"
    /usr/bin/python3 - "$pictures/texts.png" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
# Each text unpacks to nearly 8 MB, the most libpng takes of one chunk.
text = chunk(b"zTXt", b"Comment\0\0" + zlib.compress(b"a" * 7900000, 9))
with open(sys.argv[1], "wb") as png:
    png.write(b"\x89PNG\r\n\x1a\n")
    png.write(chunk(b"IHDR", struct.pack(">IIBBBBB", 64, 64, 8, 2, 0, 0, 0)))
    png.write(text * 400)
    png.write(chunk(b"IDAT", zlib.compress(b"".join(b"\0" + b"\x80" * 192 for _ in range(64)))))
    png.write(chunk(b"IEND", b""))
PY
    inner_on_own_display "$0" "$program" "$work" own-network
    exit $?
fi

. "$(dirname "$0")/harness.sh"
window_manager

new_book
save_new_book_as Trip.bri
# The browser shows the pictures folder: it watches the folder from the moment it lists it,
# and its workers then come to the device, the pipes and the texts (a worker that opens the
# device with a blocking read would wait there for ever; one that refuses it is done at once).
folder_inode=$(printf '%x' "$(stat -c %i "$HOME/Pictures")")
looking_at_pictures() {
    ls -l "/proc/$pid/fd" 2>/dev/null | grep -q ptmx ||
        grep -qs "inotify .* ino:$folder_inode " /proc/$pid/fdinfo/*
}
wait_until "the browser to look at the pictures folder" looking_at_pictures
import -window root "$work/shots/browser.png"
settings=$(find "$XDG_CONFIG_HOME" -name albumen.ini | head -1)
[ -n "$settings" ] || fail "no user settings were written"
before=$(stamp "$settings")

began=$(now)
keys_in "$main" alt+f x
wait_gone "$main" "the windows to close after File > Exit"
closed=$(now)
wait_end "after File > Exit"
ended=$(now)
echo "File > Exit: windows closed after $((closed - began)) ms," \
    "the program ended after $((ended - began)) ms"

[ "$(stamp "$settings")" != "$before" ] || fail "the settings were not written at the end"
/usr/bin/python3 - "$settings" <<'PY' || fail "the settings written at the end are not whole"
import re, sys
raw = open(sys.argv[1], "rb").read()
text = raw[2:].decode("utf-16-le") if raw[:2] == b"\xff\xfe" else raw.decode("cp1252")
assert text.endswith("\r\n"), "the file ends mid-line"
section = None
found = set()
for line in text.split("\r\n")[:-1]:
    if line.startswith("["):
        assert re.fullmatch(r"\[[^\]]+\]", line), line
        section = line[1:-1].lower()
    elif line and not line.startswith(";"):
        assert "=" in line, line
        found.add((section, line.split("=", 1)[0].lower()))
# what the browser writes as the program ends
assert ("imageview", "splitter") in found and ("imageview", "sort") in found, sorted(found)
PY
echo "PASSED"
