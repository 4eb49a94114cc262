#!/usr/bin/env bash
# Pictures the program will not decode, as a person meets them in the photo browser in
# German and Hebrew: a photo card claiming 16384 x 16383 pixels in a few hundred bytes and
# a card reader's leftover (a JPEG start marker and a gigabyte of nothing, sparse) beside
# three photos. The photos are shown; the two are marked as refused, and the refused card's
# hover text says why in the language of the program, as does the photo editor the card is
# opened in. Screenshots for a person to look at.
# Skips (code 77) without Xvfb, openbox, xdotool or ImageMagick.
#   refused_picture.sh <albumen executable> <work folder>
# Screenshots: <work folder>/shots/<language>-{browser,hint,editor}.png
set -u
program=$(realpath "$1")
work="$2"

if [ "${3:-}" != "--inner" ]; then
    . "$(dirname "$0")/harness.sh"
    need_tools Xvfb openbox xdotool convert import /usr/bin/python3
    fresh_work "$work"
    export LC_ALL=C.UTF-8
    sample_photos "$work/home/Pictures" 160
    # A small JPEG whose frame header claims 16384 x 16383 pixels.
    convert -size 16x16 xc:grey "$work/tmp/small.jpg"
    /usr/bin/python3 - "$work/tmp/small.jpg" "$work/home/Pictures/refused.jpg" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
frame = data.find(b"\xff\xc0")
data[frame + 5:frame + 9] = struct.pack(">HH", 16383, 16384)
open(sys.argv[2], "wb").write(data)
PY
    printf '\377\330' > "$work/home/Pictures/stray.jpg"
    truncate -s 1G "$work/home/Pictures/stray.jpg"
    inner_on_own_display "$0" "$program" "$work" own-network
    exit $?
fi

. "$(dirname "$0")/harness.sh"
window_manager

# -- English: a new book, saved as Trip.bri -----------------------------------------------------
new_book
keys ctrl+s
wait_window '^Save' >/dev/null
keys ctrl+a
xdotool type --delay 20 "Trip.bri"
keys Return
dismiss '^Tip$' Escape
main=$(wait_window ' - Trip$')
sleep 2
import -window root "$work/shots/English-browser.png"
exit_program "$main" "after File > Exit"
book="$HOME/Documents/Albumen/Projects/Trip.bri"
[ -f "$book" ] || fail "no Trip.bri"

for language in German Hebrew; do
    # creative mode: the photo frame of F11 below
    user_settings common language $language dialogs creative_mode 1
    start "$book"
    dismiss "^$(lng_text $language frmUpdate-Caption)\$" Return
    main=$(wait_window ' - Trip$')
    sleep 3
    import -window root "$work/shots/$language-browser.png"
    # The fourth cell by name (photo1, photo2, photo3, refused, stray), two to a row; in
    # Hebrew the rows run from the right.
    if [ $language = Hebrew ]; then x=$(( 1280 - 122 )); else x=120; fi
    xdotool mousemove "$x" 496
    sleep 0.3
    xdotool mousemove "$x" 500
    sleep 2
    import -window root "$work/shots/$language-hint.png"
    kill -0 "$pid" 2>/dev/null || fail "the program ended showing the folder in $language"

    # A new photo frame (F11) double-clicked: its editor, the refused card opened into it
    # (Ctrl+O). The editor says that the card cannot be opened and why.
    xdotool windowfocus --sync "$main" 2>/dev/null
    keys F11
    sleep 1.5
    xdotool mousemove 379 391 click --repeat 2 --delay 80 1
    editor=$(wait_window "^$(lng_text $language frmImageEdit-Caption)") || exit 1
    sleep 1
    keys ctrl+o
    sleep 1.5
    xdotool getactivewindow | grep -qx "$editor" && fail "Ctrl+O opened no dialog in $language"
    keys ctrl+a
    xdotool type --delay 20 "$HOME/Pictures/refused.jpg"
    keys Return
    sleep 3
    message=$(xdotool getactivewindow)
    [ "$message" != "$editor" ] || fail "the editor said nothing of the refused card in $language"
    import -window root "$work/shots/$language-editor.png"
    keys Return
    sleep 1
    xdotool windowfocus --sync "$editor" 2>/dev/null
    keys Escape
    sleep 1
    xdotool getactivewindow | grep -qx "$editor" || keys Return
    sleep 1.5
    xdotool search --onlyvisible --name "^$(lng_text $language frmImageEdit-Caption)" >/dev/null &&
        fail "the photo editor did not close in $language"
    # the book holds a new frame: ended without the question whether to save it
    kill "$pid" 2>/dev/null
    wait_end "after the walk in $language"
done
echo "PASSED"
