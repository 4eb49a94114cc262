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
# browser_drawn <shot>: the screenshot once the photo browser has drawn its five cards: the
# cards appear one by one as they are read, and the browser's column stays the same when
# two looks at it a second apart find it alike.
browser_drawn() {
    wait_settled 250x700+0+200 "the photo browser to finish drawing its cards"
    import -window root "$1"
}
work="$2"

if [ "${3:-}" != "--inner" ]; then
    . "$(dirname "$0")/harness.sh"
    need_tools Xvfb openbox xdotool convert import /usr/bin/python3
    fresh_work "$work"
    export LC_ALL=C.UTF-8
    sample_photos "$work/home/Pictures" 160
    claiming_jpeg "$work/home/Pictures/refused.jpg"
    printf '\377\330' > "$work/home/Pictures/stray.jpg"
    truncate -s 1G "$work/home/Pictures/stray.jpg"
    inner_on_own_display "$0" "$program" "$work" own-network
    exit $?
fi

. "$(dirname "$0")/harness.sh"
window_manager

# -- English: a new book, saved as Trip.bri -----------------------------------------------------
new_book
save_new_book_as Trip.bri
browser_drawn "$work/shots/English-browser.png"
exit_program "$main" "after File > Exit"
book="$HOME/Documents/Albumen/Projects/Trip.bri"
[ -f "$book" ] || fail "no Trip.bri"

for language in German Hebrew; do
    # creative mode: the photo frame of F11 below
    user_settings common language $language dialogs creative_mode 1
    start "$book"
    dismiss "^$(lng_text $language frmUpdate-Caption)\$" Return
    main=$(wait_window ' - Trip$')
    browser_drawn "$work/shots/$language-browser.png"
    # The fourth cell by name (photo1, photo2, photo3, refused, stray), two to a row; in
    # Hebrew the rows run from the right.
    if [ $language = Hebrew ]; then x=$(( 1280 - 122 )); else x=120; fi
    xdotool mousemove "$x" 496
    xdotool mousemove "$x" 500
    # The hover text shows after the pointer has rested a while, in a window the scenario
    # cannot name: its screenshot, for a person, is taken two seconds later.
    sleep 2
    import -window root "$work/shots/$language-hint.png"
    kill -0 "$pid" 2>/dev/null || fail "the program ended showing the folder in $language"

    # A new photo frame (F11) double-clicked: its editor, the refused card opened into it
    # (Ctrl+O). The editor says that the card cannot be opened and why.
    focus_window "$main" "the main window"
    insert_at F11 379 391 "the new photo frame"
    xdotool mousemove 379 391 click --repeat 2 --delay 80 1
    editor=$(wait_window "^$(lng_text $language frmImageEdit-Caption)")
    keys ctrl+o
    chooser=$(window_over "$editor" "the Open dialog of Ctrl+O in $language")
    keys ctrl+a
    xdotool type --delay 20 "$HOME/Pictures/refused.jpg"
    keys Return
    wait_gone "$chooser" "the Open dialog to close on Return"
    message=$(window_over "$editor" "the editor's word on the refused card in $language")
    import -window root "$work/shots/$language-editor.png"
    keys Return
    wait_gone "$message" "the editor's message to close on Return"
    # Cancel, and the question whether to give up the changes: yes
    close_asking "$editor" "$main" Escape Return "the photo editor in $language"
    # the book holds a new frame: ended without the question whether to save it
    kill "$pid" 2>/dev/null
    wait_end "after the walk in $language"
done
echo "PASSED"
