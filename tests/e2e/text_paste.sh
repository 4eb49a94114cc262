#!/usr/bin/env bash
# Pasting text from another program into the text editor under a window manager (openbox),
# in the English, German and Hebrew interface: xclip owns the clipboard (plain text; HTML
# alone in German), a new text box is double-clicked, Ctrl+V pastes two lines into it, OK,
# the book saved. The saved book is read back with python's zipfile (read_book_texts.py):
# the pasted paragraphs carry the first format template's font, size and alignment, as
# typed text does.
#   text_paste.sh <albumen executable> <work folder>
# Screenshots: <work folder>/shots/{editor,page}-{english,german,hebrew}.png
set -u
program=$(realpath "$1")
work="$2"

if [ "${3:-}" != "--inner" ]; then
    . "$(dirname "$0")/harness.sh"
    need_tools Xvfb openbox xdotool xclip import /usr/bin/python3
    fresh_work "$work"
    inner_on_own_display "$0" "$program" "$work" own-network
    exit $?
fi

. "$(dirname "$0")/harness.sh"
here=$(dirname "$(realpath "$0")")
window_manager
pasted=$(printf 'Grüße aus München\nשלום עולם')
clipboard=""
trap 'kill "$wm" 2>/dev/null; [ -n "$clipboard" ] && kill "$clipboard" 2>/dev/null' EXIT

# offer_clipboard [html]: xclip, another client of the X server, owns the clipboard with the
# text as plain UTF-8 text, or as HTML alone as some programs offer it (xclip stays in the
# foreground, so that it can be ended afterwards).
offer_clipboard() {
    [ -n "$clipboard" ] && kill "$clipboard" 2>/dev/null
    if [ "${1:-}" = html ]; then
        printf '<p><b>Grüße</b> aus München</p><p>שלום עולם</p>' |
            xclip -quiet -selection clipboard -target text/html -i >/dev/null 2>&1 &
    else
        printf '%s' "$pasted" | xclip -quiet -selection clipboard -target UTF8_STRING -i >/dev/null 2>&1 &
    fi
    clipboard=$!
    target=UTF8_STRING
    [ "${1:-}" = html ] && target=text/html
    offered() { xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -qx "$target"; }
    wait_until "xclip to own the clipboard" offered
}
# paste_into_editor <editor window> <shot> <OK's distance from the left edge, or "right">:
# clicks into the empty text, pastes with Ctrl+V, takes the screenshot, presses OK.
paste_into_editor() {
    editor="$1"
    eval "$(xdotool getwindowgeometry --shell "$editor")"
    focus_window "$editor" "the text editor"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
    # The pasted lines drawn: the band of the text's first lines changes with them.
    band="$((WIDTH / 2))x$((HEIGHT / 3))+$X+$((Y + 100))"
    drawn=$(screen_sum "$band")
    keys ctrl+v
    wait_painted "$band" "$drawn" "the pasted text in the text editor"
    import -window root "$work/shots/editor-$2.png"
    if [ "$3" = right ]; then
        xdotool mousemove $((X + WIDTH - 126)) $((Y + 16)) click 1
    else
        xdotool mousemove $((X + $3)) $((Y + 16)) click 1
    fi
    wait_gone "$editor" "the text editor to close on OK"
    focus_window "$main" "the main window"
    import -window root "$work/shots/page-$2.png"
}
# check_pasted <book> <boxes expected>: that many boxes hold the pasted text, each in the
# first template's font and size, centred as the template says, none bold.
check_pasted() {
    /usr/bin/python3 - "$1" "$2" "$pasted" "$here/read_book_texts.py" <<'PY' || fail "the pasted text did not take the paragraph's format"
import json, subprocess, sys
book, count, expected, reader = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
boxes = json.loads(subprocess.run(["/usr/bin/python3", reader, book], capture_output=True, check=True).stdout)
print("text boxes:", json.dumps(boxes, ensure_ascii=False))
pasted = [b for b in boxes if b["text"]]
assert len(pasted) == count, boxes
for box in pasted:
    assert box["text"] == expected, (box["text"], expected)
    assert box["sizes"] == [24.0], box
    assert box["fonts"] == ["Liberation Sans"], box
    assert box["bold"] == [False], box
    assert box["alignments"] == ["center", "center"], box
PY
}
# saved_again <main window> <tip title>: Ctrl+S, the tip closed, the book written anew.
saved_again() {
    before=$(stamp "$book")
    keys_in "$1" ctrl+s
    dismiss "$2" Escape
    wait_written "$book" "$before" "the book saved again"
}

# -- English: a new book, a new box on the second double page ---------------------------------
title='^Edit text'
new_book
keys alt+v c
turn_page 792 987 "the next double page"
insert_at F12 761 369 "the new text box"
offer_clipboard
xdotool mousemove 761 369 click --repeat 2 --delay 80 1
editor=$(wait_window "$title") || exit 1
paste_into_editor "$editor" english right
save_new_book_as Pasted.bri 'Save|Speichern'
exit_program "$main" "after File > Exit"
book="$HOME/Documents/Albumen/Projects/Pasted.bri"
[ -f "$book" ] || fail "no Pasted.bri"
check_pasted "$book" 1

# -- German: the same book, one more box on the second double page, HTML pasted --------------
user_settings common language German dialogs creative_mode 1
title='^Text bearbeiten'
start "$book"
dismiss '^Willkommen$' Return
main=$(wait_window ' - Pasted$')
turn_page 792 987 "the next double page"
insert_at F12 761 369 "the new text box"
offer_clipboard html
xdotool mousemove 761 369 click --repeat 2 --delay 80 1
editor=$(wait_window "$title") || exit 1
paste_into_editor "$editor" german right
saved_again "$main" '^Tipp$'
keys_in "$main" alt+F4
wait_end "after closing the main window"
check_pasted "$book" 2

# -- Hebrew: a box on the cover (the book opens there), the layout right to left --------------
user_settings common language Hebrew dialogs creative_mode 1
title='עריכת טקסט'
start "$book"
dismiss 'ברוכים הבאים' Return
main=$(wait_window ' - Pasted$')
insert_at F12 375 387 "the new text box on the cover"
offer_clipboard
xdotool mousemove 375 387 click --repeat 2 --delay 80 1
editor=$(wait_window "$title") || exit 1
# The right-to-left bar holds OK and Cancel after its buttons.
paste_into_editor "$editor" hebrew 471
saved_again "$main" 'עצה'
keys_in "$main" alt+F4
wait_end "after closing the main window"
check_pasted "$book" 3
echo "PASSED"
