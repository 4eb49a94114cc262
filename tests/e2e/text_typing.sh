#!/usr/bin/env bash
# Typing into the text editor like a person, under a window manager (openbox), in the English
# and in the Hebrew interface: a new book, creative mode, a new text box (F12) double-clicked,
# a click into the text, Latin with
# umlauts, Return, Hebrew and a dead key typed with xdotool, OK, the book saved. The saved
# book is read back with python's zipfile (read_book_texts.py): the box holds the typed
# paragraphs in the size of the first format template.
#   text_typing.sh <albumen executable> <work folder>
# Screenshots: <work folder>/shots/{editor-english,editor-hebrew,page-english,page-hebrew}.png
set -u
program=$(realpath "$1")
work="$2"

if [ "${3:-}" != "--inner" ]; then
    . "$(dirname "$0")/harness.sh"
    need_tools Xvfb openbox xdotool xmodmap import /usr/bin/python3
    fresh_work "$work"
    inner_on_own_display "$0" "$program" "$work" own-network
    exit $?
fi

. "$(dirname "$0")/harness.sh"
here=$(dirname "$(realpath "$0")")
window_manager
keys_for "Grüße aus München שלום" dead_acute

# Clicks into the text of the open editor window, types the lines given (Return between
# them), then a dead acute and "e"; takes the screenshot named; presses OK, given by its
# distance from the window's left edge ("right" for the English bar, whose right end holds it).
type_into_editor() {
    editor="$1"
    shot="$2"
    side="$3"
    shift 3
    eval "$(xdotool getwindowgeometry --shell "$editor")"
    focus_window "$editor" "the text editor"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
    # Every character has its own key (keys_for), so xdotool types without touching the map.
    for line in "$@"; do
        xdotool type --delay 60 -- "$line"
        keys Return
    done
    # The last letter drawn: the band of the text's first lines changes with it.
    band="$((WIDTH / 2))x$((HEIGHT / 3))+$X+$((Y + 100))"
    drawn=$(screen_sum "$band")
    xdotool key dead_acute e
    wait_painted "$band" "$drawn" "the accented letter in the text editor"
    import -window root "$work/shots/$shot.png"
    if [ "$side" = right ]; then
        xdotool mousemove $((X + WIDTH - 126)) $((Y + 16)) click 1
    else
        xdotool mousemove $((X + side)) $((Y + 16)) click 1
    fi
    wait_gone "$editor" "the text editor to close on OK"
}
# The book's text boxes as JSON.
texts() { /usr/bin/python3 "$here/read_book_texts.py" "$1"; }
# check_box <book> <expected text>: the book holds one text box with that text, all of it in
# the first template's size (24 pt) and none bold.
check_box() {
    /usr/bin/python3 - "$1" "$2" "$here/read_book_texts.py" <<'PY' || fail "the saved text box is not what was typed"
import json, subprocess, sys
book, expected, reader = sys.argv[1], sys.argv[2], sys.argv[3]
boxes = json.loads(subprocess.run(["/usr/bin/python3", reader, book], capture_output=True, check=True).stdout)
print("text boxes:", json.dumps(boxes, ensure_ascii=False))
typed = [b for b in boxes if b["text"]]
assert len(typed) == 1, boxes
box = typed[0]
assert box["kind"] == "rtf", box
assert box["text"] == expected, (box["text"], expected)
assert box["sizes"] == [24.0], box["sizes"]
assert box["bold"] == [False], box["bold"]
PY
}

# -- English: a new book, the text box double-clicked ----------------------------------------
title='^Edit text'
new_book
# View > Creative mode; the next double page; Object > Text > standard text box (F12).
keys alt+v c
turn_page 792 987 "the next double page"
insert_at F12 761 369 "the new text box"
import -window root "$work/shots/inserted.png"
# The new box sits in the right page's frame, marked "Double-click to enter text".
xdotool mousemove 761 369 click --repeat 2 --delay 80 1
editor=$(wait_window "$title") || exit 1
type_into_editor "$editor" editor-english right "Grüße aus München" "שלום"
main=$(wait_window 'Untitled')
import -window root "$work/shots/page-english.png"
save_new_book_as Typed.bri 'Save|Speichern'
exit_program "$main" "after File > Exit"
book="$HOME/Documents/Albumen/Projects/Typed.bri"
[ -f "$book" ] || fail "no Typed.bri"
check_box "$book" "$(printf 'Grüße aus München\nשלום\né')"

# -- Hebrew: the same book, a new box on the cover, opened from the keyboard -----------------
user_settings common language Hebrew dialogs creative_mode 1
title='עריכת טקסט'
before=$(stamp "$book")
start "$book"
dismiss 'ברוכים הבאים' Return
main=$(wait_window ' - Typed$')
# A new box on the cover (the book opens there), double-clicked.
insert_at F12 375 387 "the new text box on the cover"
import -window root "$work/shots/inserted-hebrew.png"
# The new box on the cover, the panels exchanged by the right-to-left layout.
xdotool mousemove 375 387 click --repeat 2 --delay 80 1
editor=$(wait_window "$title") || exit 1
# The right-to-left bar holds OK and Cancel after its buttons.
type_into_editor "$editor" editor-hebrew 471 "שלום" "Grüße aus München"
import -window root "$work/shots/page-hebrew.png"
keys_in "$main" ctrl+s
dismiss 'עצה' Escape
wait_written "$book" "$before" "the book saved again"
keys_in "$main" alt+F4
wait_end "after closing the main window"
/usr/bin/python3 - "$book" "$here/read_book_texts.py" <<'PY' || fail "the saved text boxes are not what was typed"
import json, subprocess, sys
book, reader = sys.argv[1], sys.argv[2]
boxes = json.loads(subprocess.run(["/usr/bin/python3", reader, book], capture_output=True, check=True).stdout)
print("text boxes:", json.dumps(boxes, ensure_ascii=False))
texts = sorted(b["text"] for b in boxes if b["text"])
assert texts == sorted(["Grüße aus München\nשלום\né", "שלום\nGrüße aus München\né"]), texts
assert all(b["sizes"] == [24.0] for b in boxes if b["text"]), boxes
PY
echo "PASSED"
