#!/usr/bin/env bash
# The photo browser of the real program over a folder of hostile pictures (the generator's and
# one of each class the rules refused before) beside real photos
# (the fixtures' camera and editor pictures), as a person opens it: a new book, the browser
# showing ~/Pictures. Samples the process every 0.1 s from its start: the peak resident memory
# in the first 10 s and over the whole run, and its CPU time, until it has been idle for 5 s
# (at most <limit> s, default 300); then a screenshot for a person to check that every real
# thumbnail shows and each hostile picture is marked.
#   browser_folder.sh <albumen executable> <work folder> <hostile folder> [limit s]
# Prints one line: "peak10 <MB> peak <MB> cpu <s> wall <s>"; screenshots <work>/shots/browser.png
# and, the list scrolled on, browser-2.png to browser-4.png
set -u
program=$(realpath "$1")
work="$2"

if [ "${3:-}" != "--inner" ]; then
    hostile=$(realpath "$3")
    limit="${4:-300}"
    harness="$(dirname "$(realpath "$0")")/../../tests/e2e/harness.sh"
    . "$harness"
    need_tools Xvfb openbox xdotool import
    fresh_work "$work"
    export LC_ALL=C.UTF-8 BROWSER_LIMIT="$limit" HARNESS="$harness"
    pictures="$work/home/Pictures"
    mkdir -p "$pictures"
    fixtures=${ALBUMEN_FIXTURES:-/work/shared/fixtures/images}
    for photo in jpeg/app13-multiple.jpg jpeg/hopper_gray.jpg jpeg/hopper_orientation_2.jpg \
        jpeg/hopper_orientation_3.jpg jpeg/hopper_orientation_4.jpg jpeg/hopper_orientation_5.jpg \
        jpeg/hopper_orientation_6.jpg jpeg/hopper_orientation_7.jpg jpeg/hopper_orientation_8.jpg \
        jpeg/rgb.jpg tiff/copyleft.tiff tiff/hopper.tif tiff/tiff_strip_ycbcr_jpeg_2x2_sampling.tif \
        png/pil123p.png psd/hopper.psd; do
        cp "$fixtures/$photo" "$pictures/real-$(basename "$photo")"
    done
    for picture in "$hostile"/*; do
        cp --sparse=always "$picture" "$pictures/"
    done
    # and one of each class the rules already refuse, from the fuzz corpus
    corpus="$(dirname "$harness")/../../fuzz/corpus/picture"
    for reproducer in bmp-rle8-16384x16383-row-ends.bmp gif-screen-16384-around-one-pixel.gif \
        ico-holding-1bit-png-16384.ico png-1bit-16384-zero-rows.png psd-8192-empty-rows.psd \
        tiff-1bit-16384-deflated-zeros.tif; do
        cp "$corpus/${reproducer%.*}" "$pictures/$reproducer"
    done
    inner_on_own_display "$0" "$program" "$work" own-network
    exit $?
fi
# shellcheck disable=SC1090
. "$HARNESS"
window_manager

stat_cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null; }

start_ms=$(now)
new_book &
starter=$!
# the program's id as new_book's `start` set it, in that subshell: found by its name
while :; do
    pid=$(pgrep -n -f "^$program" 2>/dev/null)
    [ -n "$pid" ] && break
    [ $(( $(now) - start_ms )) -lt 20000 ] || fail "the program did not start"
    sleep 0.05
done
ticks=$(getconf CLK_TCK)
peak10=0
peak=0
idle_since=$(now)
last_cpu=0
while kill -0 "$pid" 2>/dev/null; do
    rss=$(rss_kb "$pid")
    cpu=$(stat_cpu "$pid")
    [ -n "$rss" ] || break
    elapsed=$(( $(now) - start_ms ))
    [ "$rss" -gt "$peak" ] && peak=$rss
    [ "$elapsed" -le 10000 ] && [ "$rss" -gt "$peak10" ] && peak10=$rss
    if [ "$cpu" -gt $(( last_cpu + 10 )) ]; then
        idle_since=$(now)
        last_cpu=$cpu
    fi
    # idle for 5 s once the book is open, or the limit
    if [ $(( $(now) - idle_since )) -ge 5000 ] && ! kill -0 "$starter" 2>/dev/null; then
        break
    fi
    [ "$elapsed" -lt $(( BROWSER_LIMIT * 1000 )) ] || break
    sleep 0.1
done
wall=$(( ($(now) - start_ms) / 1000 ))
cpu=$(stat_cpu "$pid")
import -window root "$work/shots/browser.png"
# the rest of the column, a wheel's turn at a time over the photo list
for page in 2 3 4; do
    xdotool mousemove 80 700 click --repeat 6 --delay 50 5
    sleep 1
    import -window root "$work/shots/browser-$page.png"
done
echo "peak10 $((peak10 / 1024)) MB peak $((peak / 1024)) MB cpu $(echo "$cpu $ticks" | awk '{ printf "%.1f", $1 / $2 }') s wall $wall s"
kill "$pid" 2>/dev/null
wait_end "after the measurement"
exit 0
