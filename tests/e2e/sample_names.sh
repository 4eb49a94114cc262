#!/usr/bin/env bash
# The sample edition's own names in German and in Hebrew under a window manager (openbox): the
# image editor's masks and frames (their box and the drop-down of their categories) and the
# text editor's format templates (their drop-down), the book made in English. The program
# reports each window it shows (ALBUMEN_WINDOW_REPORT) and the report must hold no English
# name where the edition names the thing in the language. Skips (code 77) without Xvfb,
# openbox, xdotool or ImageMagick.
#   sample_names.sh <albumen executable> <work folder>
# Screenshots: <work folder>/shots/<language>-{masks,masklist,formats}.png
set -u
program=$(realpath "$1")
work="$2"
here=$(dirname "$(realpath "$0")")

if [ "${3:-}" != "--inner" ]; then
    . "$here/harness.sh"
    need_tools Xvfb openbox xdotool xmodmap import convert /usr/bin/python3
    fresh_work "$work"
    sample_photos "$work/home/Pictures" 160
    export LC_ALL=C.UTF-8
    inner_on_own_display "$0" "$program" "$work" own-network || exit $?
    for language in German Hebrew; do
        # What the two editors and their drop-downs showed; the windows passed on the way
        # there are the tour's.
        /usr/bin/python3 - "$work/report-$language.jsonl" >"$work/editors-$language.jsonl" <<'PY'
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    if json.loads(line)["form"] in ("frmImageEdit", "frmTextEditor", ""):
        print(line, end="")
PY
        /usr/bin/python3 "$here/window_report_check.py" "$work/editors-$language.jsonl" \
            "$(dirname "$program")/albumen.lng" $language --expect frmImageEdit frmTextEditor ||
            exit 1
        grep -q TTemplateBox "$work/editors-$language.jsonl" ||
            { echo "FAILED: the masks of the photo editor were not looked at in $language"; exit 1; }
    done
    echo "PASSED"
    exit 0
fi

. "$here/harness.sh"
window_manager

# click_in <window> <x> <x in Hebrew> <y> [look]: a click at the window's point; in Hebrew,
# whose layout is turned round, x counts from the window's right edge. With look, waits for
# the program's look at what the click showed (a tab page, a drop-down list); without, for
# the window's picture to change (a list closed on its entry).
click_in() {
    local x=$2 before drawn area
    eval "$(xdotool getwindowgeometry --shell "$1")"
    if [ $language = Hebrew ]; then
        x=$((WIDTH - $3))
    fi
    area=$(window_area "$1")
    xdotool mousemove --window "$1" $x $4
    before=$(report_lines)
    drawn=$(screen_sum "$area")
    xdotool click 1
    if [ "${5:-}" = look ]; then
        reported_since "$before" '"kind":"window"' "the program's look after a click at $x, $4"
    else
        wait_painted "$area" "$drawn" "the window's answer to a click at $x, $4"
    fi
}

# shot_active <name>: a screenshot of the active window.
shot_active() {
    import -window "$(xdotool getactivewindow)" "$work/shots/$language-$1.png"
}

# -- English: a new book, saved as Names.bri ----------------------------------------------------
new_book
save_new_book_as Names.bri
exit_program "$main" "after File > Exit"
book="$HOME/Documents/Albumen/Projects/Names.bri"
[ -f "$book" ] || fail "no Names.bri"

for language in German Hebrew; do
    # The photo editor opens at the tab it was closed on, which the last language's walk
    # leaves at the masks: each walk starts it at its first tab, whose click then shows a page.
    user_settings common language $language dialogs creative_mode 1 imageeditor activetab 0
    export ALBUMEN_WINDOW_REPORT="$work/report-$language.jsonl"
    export ALBUMEN_WINDOW_SHOTS="$work/shots/windows-$language"
    start "$book"
    dismiss "^$(lng_text $language frmUpdate-Caption)\$" Return
    main=$(wait_window ' - Names$')

    # A new photo frame (F11) double-clicked: its editor, a photo opened into it (Ctrl+O), the
    # page of the masks and frames (the last tab), the drop-down of their categories.
    insert_at F11 379 391 "the new photo frame"
    xdotool mousemove 379 391 click --repeat 2 --delay 80 1
    editor=$(wait_window "^$(lng_text $language frmImageEdit-Caption)")
    keys ctrl+o
    chooser=$(window_over "$editor" "the Open dialog of Ctrl+O in $language")
    keys ctrl+a
    xdotool type --delay 20 "$HOME/Pictures/photo1.jpg"
    keys Return
    wait_gone "$chooser" "the Open dialog to close on Return"
    focus_window "$editor" "the photo editor"
    # the tab of the masks and frames along the window's bottom
    click_in "$editor" 470 470 776 look
    # the kinds of masks and frames: the drop-down, then the first kind two rows below the
    # box (past "no mask or frame" and a line)
    click_in "$editor" 105 186 808 look
    import -window root "$work/shots/$language-masklist.png"
    click_in "$editor" 105 186 835
    shot_active masks
    # the first tab and back, so that the report looks at the filled row
    click_in "$editor" 30 128 776 look
    click_in "$editor" 470 470 776 look
    # Cancel, and the question whether to give up the changes: yes
    close_asking "$editor" "$main" Escape Return "the photo editor in $language"

    # A new text box, its editor, the drop-down of the format templates.
    focus_window "$main" "the main window"
    if [ $language = Hebrew ]; then y=387; else y=375; fi
    insert_at F12 375 $y "the new text box on the cover"
    xdotool mousemove 375 $y click --repeat 2 --delay 80 1
    editor=$(wait_window "^$(lng_text $language frmTextEditor-Caption)\$")
    # the format templates' box, at the left in both directions
    before=$(report_lines)
    xdotool mousemove --window "$editor" 70 62 click 1
    reported_since "$before" '"kind":"window"' "the program's look at the format templates' list in $language"
    import -window root "$work/shots/$language-formats.png"
    keys Escape
    # The report holds what the walk came for; the book is not kept.
    kill "$pid" 2>/dev/null
    wait_end "after the walk in $language"
done
exit 0
