#!/usr/bin/env bash
# German and Hebrew windows under a window manager (openbox), the book made in English: the
# question of Edit > Pages (the pages to add), the navigation bar and the preview with
# their arrows alike, the text editor's Open dialog being the program's own (it keeps its
# size in the user settings, as the program's dialogs do). Screenshots for a person to look
# at. Skips (code 77) without Xvfb, openbox, xdotool or ImageMagick.
#   reading_direction.sh <albumen executable> <work folder>
# Screenshots: <work folder>/shots/<language>-{main,pages,preview,open}.png
set -u
program=$(realpath "$1")
work="$2"

if [ "${3:-}" != "--inner" ]; then
    . "$(dirname "$0")/harness.sh"
    need_tools Xvfb openbox xdotool xmodmap import /usr/bin/python3
    fresh_work "$work"
    export LC_ALL=C.UTF-8
    inner_on_own_display "$0" "$program" "$work" own-network
    exit $?
fi

. "$(dirname "$0")/harness.sh"
window_manager
# The Hebrew access keys of the menus given below.
keys_for "עת"

# shot_active <name>: a screenshot of the active window.
shot_active() {
    import -window "$(xdotool getactivewindow)" "$work/shots/$language-$1.png"
}

# -- English: a new book, saved as Trip.bri -----------------------------------------------------
new_book
save_new_book_as Trip.bri
exit_program "$main" "after File > Exit"
book="$HOME/Documents/Albumen/Projects/Trip.bri"
[ -f "$book" ] || fail "no Trip.bri"

for language in German Hebrew; do
    user_settings common language $language dialogs creative_mode 1
    start "$book"
    dismiss "^$(lng_text $language frmUpdate-Caption)\$" Return
    main=$(wait_window ' - Trip$')
    import -window root "$work/shots/$language-main.png"

    # Edit > Pages, the last (largest) count: the question of the pages to add.
    if [ $language = Hebrew ]; then edit=alt+U05E2 pages=U05E2; else edit=alt+b pages=s; fi
    keys_in "$main" $edit $pages End Return
    question=$(window_over "$main" "the question of Edit > Pages in $language")
    shot_active pages
    keys Escape
    wait_gone "$question" "the question of Edit > Pages to close on Escape"

    # View > Preview: its bar has the main bar's arrows in the same places.
    if [ $language = Hebrew ]; then view=alt+U05EA preview=U05EA; else view=alt+a preview=v; fi
    keys_in "$main" $view $preview
    # The hint of the first showing, then the window itself.
    dismiss "^$(lng_text $language TxtMsgDlgInformation)\$" Return
    preview=$(wait_window "^$(lng_text $language frmPreview-Caption)\$")
    shot_active preview
    keys Escape
    wait_gone "$preview" "the preview to close on Escape"

    # A new text box, its editor, and the editor's Open dialog (Ctrl+O).
    focus_window "$main" "the main window"
    if [ $language = Hebrew ]; then y=387; else y=375; fi
    insert_at F12 375 $y "the new text box on the cover"
    xdotool mousemove 375 $y click --repeat 2 --delay 80 1
    editor=$(wait_window "^$(lng_text $language frmTextEditor-Caption)\$")
    keys ctrl+o
    chooser=$(window_over "$editor" "the Open dialog of Ctrl+O in $language")
    shot_active open
    close_with "$chooser" Escape "the Open dialog"
    keys_in "$editor" Escape
    wait_gone "$editor" "the text editor to close on Escape"
    # The new box saved (the tip of the save closed), the window closed.
    keys_in "$main" ctrl+s
    dismiss "^$(lng_text $language frmTips-Caption)\$" Escape
    keys_in "$main" alt+F4
    wait_end "after the walk in $language"
done
[ -n "$(user_setting ZTFileDialogSize)" ] || fail "the text editor's Open dialog is not the program's own"
echo "PASSED"
