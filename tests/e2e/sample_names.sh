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

# click_in <window> <x> <x in Hebrew> <y>: a click at the window's point; in Hebrew, whose
# layout is turned round, x counts from the window's right edge.
click_in() {
    x=$2
    if [ $language = Hebrew ]; then
        eval "$(xdotool getwindowgeometry --shell "$1")"
        x=$((WIDTH - $3))
    fi
    xdotool mousemove --window "$1" $x $4 click 1
    sleep 1.5
}

# shot_active <name>: a screenshot of the active window.
shot_active() {
    import -window "$(xdotool getactivewindow)" "$work/shots/$language-$1.png"
}

# -- English: a new book, saved as Names.bri ----------------------------------------------------
new_book
keys ctrl+s
wait_window '^Save' >/dev/null
keys ctrl+a
xdotool type --delay 20 "Names.bri"
keys Return
dismiss '^Tip$' Escape
main=$(wait_window ' - Names$')
exit_program "$main" "after File > Exit"
book="$HOME/Documents/Albumen/Projects/Names.bri"
[ -f "$book" ] || fail "no Names.bri"

for language in German Hebrew; do
    user_settings common language $language dialogs creative_mode 1
    export ALBUMEN_WINDOW_REPORT="$work/report-$language.jsonl"
    export ALBUMEN_WINDOW_SHOTS="$work/shots/windows-$language"
    start "$book"
    dismiss "^$(lng_text $language frmUpdate-Caption)\$" Return
    main=$(wait_window ' - Names$')
    sleep 1

    # A new photo frame (F11) double-clicked: its editor, a photo opened into it (Ctrl+O), the
    # page of the masks and frames (the last tab), the drop-down of their categories.
    keys F11
    sleep 1.5
    xdotool mousemove 379 391 click --repeat 2 --delay 80 1
    editor=$(wait_window "^$(lng_text $language frmImageEdit-Caption)")
    sleep 1
    keys ctrl+o
    sleep 1.5
    xdotool getactivewindow | grep -qx "$editor" && fail "Ctrl+O opened no dialog in $language"
    keys ctrl+a
    xdotool type --delay 20 "$HOME/Pictures/photo1.jpg"
    keys Return
    sleep 3
    xdotool windowfocus --sync "$editor" 2>/dev/null
    # the tab of the masks and frames along the window's bottom
    click_in "$editor" 470 470 776
    # the kinds of masks and frames: the drop-down, then the first kind two rows below the
    # box (past "no mask or frame" and a line)
    click_in "$editor" 105 186 808
    import -window root "$work/shots/$language-masklist.png"
    click_in "$editor" 105 186 835
    shot_active masks
    # the first tab and back, so that the report looks at the filled row
    click_in "$editor" 30 128 776
    click_in "$editor" 470 470 776
    # Cancel, and the question whether to give up the changes: yes
    keys Escape
    sleep 1
    xdotool getactivewindow | grep -qx "$editor" || keys Return
    sleep 1.5
    xdotool search --onlyvisible --name "^$(lng_text $language frmImageEdit-Caption)" >/dev/null &&
        fail "the photo editor did not close in $language"

    # A new text box, its editor, the drop-down of the format templates.
    xdotool windowfocus --sync "$main" 2>/dev/null
    keys F12
    sleep 1.5
    if [ $language = Hebrew ]; then xdotool mousemove 375 387; else xdotool mousemove 375 375; fi
    xdotool click --repeat 2 --delay 80 1
    editor=$(wait_window "^$(lng_text $language frmTextEditor-Caption)\$")
    sleep 1
    # the format templates' box, at the left in both directions
    xdotool mousemove --window "$editor" 70 62 click 1
    sleep 1.5
    import -window root "$work/shots/$language-formats.png"
    keys Escape
    sleep 0.5
    keys Escape
    sleep 1
    xdotool getactivewindow | grep -qx "$editor" && keys Escape
    sleep 1
    xdotool windowfocus --sync "$main" 2>/dev/null
    keys alt+F4
    sleep 1
    # the question whether to save the new box
    xdotool getactivewindow | grep -qx "$main" || keys Escape
    sleep 1
    kill -0 "$pid" 2>/dev/null && { xdotool windowfocus --sync "$main" 2>/dev/null; keys alt+F4; }
    sleep 1
    kill "$pid" 2>/dev/null
    wait_end "after the walk in $language"
done
exit 0
