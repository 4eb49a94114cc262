#!/usr/bin/env bash
# Books whose photo is a picture built to cost time, memory or disk, opened as a person opens
# them: a book made by the program (a new book, a photo dragged from the browser onto the
# page's frame, saved as an archive), whose photo file inside the archive is then replaced,
# under its own entry name, by an icon of 4,000 entries over one 2048 x 2048 PNG (under a
# photo's name), a 1-bit PNG of 14000 x 14000 in 24 KB, or a 16 x 16 TIFF followed by 1.9 GB
# of zeros (sparse); the photo's cached screen picture is left out, as a book of another
# version has none. Each book opens at once (its main window within 20 s of the program's CPU
# time, the wall time in the log), its page shows what the photo is worth (the PNG, a valid
# black square, made small as it is read; the icon's one picture and the TIFF drawn: a
# screenshot and a pixel), the program's peak memory stays
# under 500 MB, its working folder takes the disk its data needs, and File > Exit ends it.
# Skips (code 77) without Xvfb, xdotool or ImageMagick.
#   hostile_book.sh <albumen executable> <work folder>
# Screenshots: <work folder>/shots/{empty,dropped,<kind>-opened,<kind>-page}.png
set -u
program=$(realpath "$1")
work="$2"

if [ "${3:-}" != "--inner" ]; then
    . "$(dirname "$0")/harness.sh"
    need_tools Xvfb xdotool convert import truncate du /usr/bin/python3
    fresh_work "$work"
    export LC_ALL=C.UTF-8
    sample_photos "$work/home/Pictures" 160
    # The pictures stay out of the browser's folder: only the books bring them in.
    mkdir -p "$work/hostile"
    /usr/bin/python3 - "$work/hostile" <<'PY' || { echo "FAILED: the pictures cannot be made" >&2; exit 1; }
import struct, sys, zlib

def deflated_zeros(count):
    # a piece of a megabyte ending in a full flush needs nothing before it, so it repeats
    block = 1 << 20
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    piece = packer.compress(bytes(block)) + packer.flush(zlib.Z_FULL_FLUSH)
    rest = packer.compress(bytes(count % block)) + packer.flush(zlib.Z_FINISH)
    return b"\x78\xda" + piece * (count // block) + rest + struct.pack(">I", ((count % 65521) << 16) | 1)

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

def png(width, height, depth, colour_type, samples):
    rows = deflated_zeros(height * (1 + (width * samples * depth + 7) // 8))
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", rows) + chunk(b"IEND", b"")

folder = sys.argv[1]
payload = png(2048, 2048, 8, 6, 4)
entries = 4000
directory = b"".join(struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(payload), 6 + 16 * entries)
                     for _ in range(entries))
open(folder + "/icon.jpg", "wb").write(struct.pack("<HHH", 0, 1, entries) + directory + payload)
open(folder + "/1bit.png", "wb").write(png(14000, 14000, 1, 0, 1))
PY
    convert -size 16x16 xc:orange -compress none "$work/hostile/tail.tif"
    truncate -s +1900000000 "$work/hostile/tail.tif"
    inner_on_own_display "$0" "$program" "$work"
    exit $?
fi

. "$(dirname "$0")/harness.sh"
export LC_ALL=C.UTF-8

# cpu_seconds: the program's CPU time so far (user and system).
cpu_seconds() {
    awk -v tick="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / tick }' "/proc/$pid/stat"
}
# peak_mb: the program's peak resident memory so far, in MB.
peak_mb() { awk '/^VmHWM:/ { print int($2 / 1024) }' "/proc/$pid/status"; }
# working_folder: the open book's working folder.
working_folder() { ls -d "$XDG_DATA_HOME"/Albumen/Program/tmp/run-* 2>/dev/null | head -1; }
spread=1000x640+140+230
next_page() {
    local drawn
    drawn=$(screen_sum $spread)
    xdotool mousemove 792 987 click 1
    wait_painted $spread "$drawn" "$1"
}

# pixel <screenshot>: the colour ("r,g,b") of the photo frame's top left part in the shot.
pixel() { convert "$1" -crop 1x1+720+380 -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:; }

# -- the book: a new one, photo 1 dragged onto the empty frame of the first inside page ------
new_book
next_page "the first inside double page"
wait_settled $spread "the first inside double page to be drawn"
import -window root "$work/shots/empty.png"
empty=$(pixel "$work/shots/empty.png")
xdotool mousemove 41 417 mousedown 1
sleep 0.3
for n in $(seq 1 20); do
    xdotool mousemove $((41 + (831 - 41) * n / 20)) $((417 + (528 - 417) * n / 20))
    sleep 0.05
done
sleep 0.5
xdotool mouseup 1
photo="$HOME/Pictures/photo1.jpg"
placed() {
    for f in "$(working_folder)"/*.image; do
        [ -f "$f" ] && cmp -s "$f" "$photo" && return 0
    done
    return 1
}
wait_until "the dropped photo to reach the book" placed
wait_settled $spread "the page to show the dropped photo"
import -window root "$work/shots/dropped.png"
wait_window 'Untitled' >/dev/null
keys ctrl+s
dialog=$(wait_window 'Save')
keys ctrl+a
xdotool type --delay 20 "$HOME/Hostile.bri"
# "Save as archive (with all photos)" has no access key: a click on it, then one back into
# the name, where Return saves. The photo's file is then an entry of the book.
X=0 Y=0
eval "$(xdotool getwindowgeometry --shell "$dialog")"
xdotool mousemove $((X + 99)) $((Y + 501)) click 1
sleep 0.3
import -window root "$work/shots/save-dialog.png"
xdotool mousemove $((X + 407)) $((Y + 359)) click 1
keys Return
dismiss '^Tip$' Escape
main=$(wait_window ' - Hostile$')
exit_program "$main" "after File > Exit"
[ -f "$HOME/Hostile.bri" ] || fail "no Hostile.bri"
[ ! -e "$HOME/Hostile Files" ] || fail "the book was saved with its photos in a folder beside it"

# -- the photo's entry replaced, under its own name, by each picture ---------------------------
/usr/bin/python3 - "$HOME/Hostile.bri" "$photo" "$work/hostile" <<'PY' || fail "the books cannot be made"
import sys, zipfile
book, photo, pictures = sys.argv[1:]
password = "vq518\u00e47;:nuw9tb6062m\u00e4\u00f6".encode("latin-1")
wanted = open(photo, "rb").read()
with zipfile.ZipFile(book) as old:
    entries = [(info, old.read(info, pwd=password)) for info in old.infolist()]
    comment = old.comment
names = [info.filename for info, data in entries if data == wanted]
assert len(names) == 1, "the photo's entry: %r" % names
for kind, picture in (("icon", "icon.jpg"), ("1bit", "1bit.png"), ("tail", "tail.tif")):
    with zipfile.ZipFile(book[:-4] + "-" + kind + ".bri", "w") as new:
        for info, data in entries:
            # the page's cached screen picture of the photo would stand in for it
            if info.filename.endswith(".cac"):
                continue
            if info.filename == names[0]:
                new.write(pictures + "/" + picture, info.filename, zipfile.ZIP_DEFLATED)
            else:
                new.writestr(info.filename, data, info.compress_type)
        new.comment = comment
PY

# -- each book opened ----------------------------------------------------------------------------
# What the frame shows: the icon's largest picture (2048 x 2048 of zeros, black), the 1-bit
# PNG's zeros (black: a valid picture of far more pixels than bytes, made small as it is read,
# costs its screen copy) and the TIFF's 16 x 16 orange.
declare -A shows=([icon]=0,0,0 [1bit]=0,0,0 [tail]=255,165,0)
# ALBUMEN_HOSTILE_KINDS: some of the books only (to see one fail on a program without a mend)
for kind in ${ALBUMEN_HOSTILE_KINDS:-icon 1bit tail}; do
    book="$HOME/Hostile-$kind.bri"
    echo "$kind: $(stat -c %s "$book") bytes"
    began=$(now)
    start "$book"
    pass_welcome
    main=$(wait_window " - Hostile-$kind\$")
    opened=$(( $(now) - began ))
    cpu=$(cpu_seconds)
    echo "$kind: main window after $opened ms, $cpu s of CPU"
    import -window root "$work/shots/$kind-opened.png"
    # Judged by the program's CPU time (unpacking 1.9 GB of zeros and checking them takes
    # some 7 s of it), which the machine's load does not stretch as it does the wall's.
    [ "${cpu%.*}" -lt 20 ] || fail "the book whose photo is the $kind took $cpu s of CPU to open"
    next_page "the double page of the $kind"
    wait_settled $spread "the double page of the $kind to be drawn"
    import -window root "$work/shots/$kind-page.png"
    drawn=$(pixel "$work/shots/$kind-page.png")
    peak=$(peak_mb)
    folder=$(working_folder)
    disk=$(du -sm "$folder" | cut -f1)
    echo "$kind: page drawn, $(cpu_seconds) s of CPU, peak $peak MB, working folder $disk MB on disk ($(du -sm --apparent-size "$folder" | cut -f1) MB of bytes)"
    [ "$drawn" = "${shows[$kind]}" ] ||
        fail "the frame of the $kind shows $drawn where ${shows[$kind]} was expected"
    [ "$peak" -lt 500 ] || fail "the program peaked at $peak MB with the $kind on the page"
    [ "$disk" -lt 64 ] || fail "the working folder of the $kind takes $disk MB of disk"
    exit_program "$main" "after File > Exit with the $kind on the page"
done
echo "PASSED"
