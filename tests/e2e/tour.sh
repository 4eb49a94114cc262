#!/usr/bin/env bash
# A tour of the program's windows in one interface language, under a window manager
# (openbox), from the keyboard like a person: the start-up windows, the assistant's pages, the
# main window and each of its menus, the settings and their pages, the open, save and folder
# dialogs, auto-fill with its pages, pages added and removed, the pre-order check, the order
# wizard with its pages, the CD and send dialogs, the support and about windows, the text
# editor with its find, replace and format-template windows, the image editor with its tabs
# and drop-downs, a new calendar (File > New) with its calendar tab, style picker, style
# editor and special dates. The program looks at every window it shows (ALBUMEN_WINDOW_REPORT) and
# window_report_check.py judges the report: no cut or elided caption, no item in a row too
# low, no access key twice in a window, no two labels of a page alike, no boxes of one form
# column starting at different places, no "$ERROR", no text of the language file's English
# block where the language has its own, no English unit word where the language writes the
# unit its own way. Skips (code 77)
# without Xvfb, openbox, xdotool or ImageMagick.
#   tour.sh <albumen executable> <work folder> <language>
# Screenshots: <work folder>/shots/<n>-<step>.png (the screen) and shots/windows/ (each window
# as the program drew it).
set -u
program=$(realpath "$1")
work="$2"
language="$3"
edition=$(dirname "$program")
here=$(dirname "$(realpath "$0")")

if [ "${4:-}" != "--inner" ]; then
    . "$here/harness.sh"
    need_tools Xvfb openbox xdotool import /usr/bin/python3
    fresh_work "$work"
    sample_photos "$work/home/Pictures" 120
    # The interface language is the user's setting from the first start on.
    mkdir -p "$XDG_CONFIG_HOME/Albumen/Program"
    sed "s/^language=.*/language=$language/" "$edition/albumen.ini" \
        >"$XDG_CONFIG_HOME/Albumen/Program/albumen.ini"
    export LC_ALL=C.UTF-8
    export ALBUMEN_WINDOW_REPORT="$work/report.jsonl" ALBUMEN_WINDOW_SHOTS="$work/shots/windows"
    export QT_QPA_PLATFORM=xcb
    # A CD writer that writes into a file: the CD dialog and its commands show.
    # Its name is the drive's name in the dialog's box: short and of one length wherever the
    # build lies, as a real drive's is.
    disc=$(mktemp -d /tmp/albumen-cd.XXXXXX)
    trap 'rm -rf "$disc"' EXIT
    export ALBUMEN_BURN_PSEUDO_DRIVES="$disc/disc.iso"
    if unshare -n true 2>/dev/null; then
        on_own_display "$work" unshare -n "$here/tour.sh" "$program" "$work" "$language" --inner
    else
        on_own_display "$work" "$here/tour.sh" "$program" "$work" "$language" --inner
    fi
    code=$?
    [ $code -eq 0 ] || exit $code
    /usr/bin/python3 "$here/window_report_check.py" "$work/report.jsonl" \
        "$edition/albumen.lng,$edition/albumen.albumen-sample.lng" \
        "$language" --expect frmUpdate frmTips frmAssistant frmMain frmSettings frmAutoFill \
        frmOrder frmUpload frmEmergency frmPreview frmStyleEditor frmDateEdit ZTLibBrowser
    exit $?
fi

. "$here/harness.sh"
window_manager

# access_key <key>: the access key ("&") of the text of the key in the tour's language, in
# the edition's own language file, as xdotool names it.
access_key() {
    /usr/bin/python3 - "$edition/albumen.albumen-sample.lng" "$language" "$1" <<'PY'
import sys
data, language, key = open(sys.argv[1], "rb").read(), sys.argv[2].upper(), sys.argv[3]
codepage = {"HEBREW": "cp1255"}.get(language, "cp1252")
block = data.split(b"$" + language.encode() + b"\r\n", 1)[1].split(b"\r\n$", 1)[0]
for line in block.decode(codepage).split("\r\n"):
    if line.startswith(key + "="):
        text = line.split("=", 1)[1].replace("&&", "")
        key = text[text.index("&") + 1].lower()
        print(key if key.isascii() else "U%04X" % ord(key))
        break
PY
}
# The assistant's Next and Create; a key beyond ASCII gets a key of its own in the map.
next_key=$(access_key TxtNext)
create_key=$(access_key btOK-Caption)
[ -n "$next_key" ] && [ -n "$create_key" ] || fail "no access keys for the assistant"
keys_for "" $(printf '%s\n' "$next_key" "$create_key" | grep '^U')

step=0
# shot <name>: the screen as it is now.
shot() {
    step=$((step + 1))
    sleep 0.6
    import -window root "$work/shots/$(printf %02d $step)-$1.png"
}
active() { xdotool getactivewindow 2>/dev/null; }
# leave <window>: Escape until the window given is active again (a window on top closes, its
# drop-down first).
leave() {
    for attempt in 1 2 3 4 5 6; do
        # A menu or drop-down takes no window focus: one Escape more than the windows need.
        keys Escape
        [ "$(active)" = "$1" ] && return 0
        sleep 0.4
    done
    [ "$(active)" = "$1" ] || fail "the windows over $1 did not close on Escape"
}
# wait_over <window> <name>: waits for a window of its own on top of the window given;
# its screenshot.
wait_over() {
    i=0
    while [ "$(active)" = "$1" ] || [ -z "$(active)" ]; do
        i=$((i + 1))
        [ $i -lt 50 ] || fail "no window for $2"
        sleep 0.2
    done
    shot "$2"
    dropdowns
}
# wait_other <name>: waits for a window on top of the main window; its screenshot.
wait_other() { wait_over "$main" "$1"; }
# visit <name> <keys...>: the keys, given in the main window, open a window of their own;
# its screenshot.
visit() {
    name=$1
    shift
    xdotool windowfocus --sync "$main" 2>/dev/null
    keys "$@"
    wait_over "$main" "$name"
}
# pages <name> <count> <key or @widget or @tab>: the key (or a click on the widget, or on the
# next tab of the window's tab bar: tab1, tab2...) turns the page of the window on top, count
# times; each page's screenshot and drop-down lists.
pages() {
    n=1
    while [ $n -le "$2" ]; do
        case "$3" in
        @tab) press "tab$n" ;;
        @*) press "${3#@}" ;;
        *) keys "$3" ;;
        esac
        shot "$1-$n"
        dropdowns
        n=$((n + 1))
    done
}

# place_of <name>: where the program's report last saw the widget or menu entry of that name
# (its object name), as "x y": its caption differs from language to language. Windows share
# names (two menu bars have an mnuEdit): the active window's own comes first, then a menu's
# or list's (they have no title), then any.
place_of() {
    i=0
    while :; do
        at=$(/usr/bin/python3 - "$work/report.jsonl" "$1" \
            "$(xdotool getactivewindow getwindowname 2>/dev/null)" <<'PY'
import json, sys
report, name, title = sys.argv[1:4]
found = {}
for line in open(report, encoding="utf-8"):
    r = json.loads(line)
    if r["widget"] == name or r["widget"].endswith("/" + name):
        rank = 0 if r["window"] == title else 1 if r["window"] == "" else 2
        found[rank] = f'{r["x"]} {r["y"]}'
print(found[min(found)] if found else "")
PY
)
        [ -n "$at" ] && break
        i=$((i + 1))
        [ $i -lt 20 ] || fail "no $1 in the window \"$(xdotool getactivewindow getwindowname)\""
        sleep 0.3
    done
    echo "$at"
}
# press <name>: a click on the widget or menu entry of that name where the report last saw it.
press() {
    at=$(place_of "$1") || exit 1
    xdotool mousemove $at click 1
    sleep 0.5
    # A pointer left over a menu would open its submenus by itself; over the entry of a
    # submenu about to be chosen from ("stay") it keeps that submenu open, which leaving the
    # way a right-to-left submenu does not open would close.
    [ "${2:-}" = stay ] || xdotool mousemove 1279 1023
}
# choose <menu> <entry...>: the menu bar's menu opened with a click, the entries clicked in
# turn (a submenu's entry opens it).
choose() {
    xdotool windowfocus --sync "$main" 2>/dev/null
    while [ $# -gt 1 ]; do
        press "$1" stay
        shift
    done
    press "$1"
}
# dropdowns: the list of every combo box of the active window that the report saw since the
# last call in a window of that title, opened with a click on its arrow and closed with
# Escape; the program looks at each list as it shows it. The report sees only what a window
# shows: a box of another tab is not there. A box whose list does not show (a click that
# opens nothing) is left alone, since Escape would close its window.
dropdowns() {
    window=$(active)
    /usr/bin/python3 - "$work/report.jsonl" "$work/dropdowns.json" \
        "$(xdotool getwindowname "$window")" >"$work/dropdowns" <<'PY'
import json, os, sys
report, state, title = sys.argv[1:4]
seen = json.load(open(state)) if os.path.exists(state) else {}
boxes, n = {}, 0
for n, line in enumerate(open(report, encoding="utf-8"), 1):
    r = json.loads(line)
    if n > seen.get(title, 0) and r["kind"] == "dropdown" and r["window"] == title:
        boxes[r["widget"]] = f'{r["x"]} {r["y"]} {r["widget"]}'
seen[title] = n
json.dump(seen, open(state, "w"))
print("\n".join(boxes.values()))
PY
    while read -r x y box; do
        [ -n "$box" ] || continue
        before=$(wc -l <"$work/report.jsonl")
        xdotool mousemove "$x" "$y" click 1
        i=0
        until tail -n +$((before + 1)) "$work/report.jsonl" | grep -q '"kind":"window"'; do
            i=$((i + 1))
            [ $i -lt 12 ] || break
            sleep 0.2
        done
        if [ $i -lt 12 ]; then
            keys Escape
        else
            echo "no list shown for $box"
        fi
        [ "$(active)" = "$window" ] || fail "the window closed with the list of $box"
    done <"$work/dropdowns"
    xdotool mousemove 1279 1023
}
# until_form <form> <name>: the questions before the window of that form (its title as the
# report saw it) answered, until it is active: a question's check box ticked (some ask for
# it before their OK goes), then its go-on button (btOK or OK) clicked, or Enter.
until_form() {
    for attempt in 1 2 3 4 5 6 7 8; do
        answer=$(/usr/bin/python3 - "$work/report.jsonl" "$1" \
            "$(xdotool getactivewindow getwindowname 2>/dev/null)" <<'PY'
import json, sys
report, form, title = sys.argv[1:4]
there, names = False, set()
for line in open(report, encoding="utf-8"):
    r = json.loads(line)
    if r["window"] != title:
        continue
    there = there or (r["kind"] == "window" and r["form"] == form)
    names.add(r["widget"])
steps = [n for n in ("Checkbox1", "btOK", "OK") if n in names]
print("" if there else " ".join(steps if set(steps) - {"Checkbox1"} else steps + ["Return"]))
PY
)
        [ -n "$answer" ] || return 0
        shot "$2-$attempt"
        for reply in $answer; do
            if [ "$reply" = Return ]; then
                keys Return
            else
                press "$reply"
            fi
        done
        sleep 1
    done
    fail "no window $1 after the questions before it"
}
# reported_since <line> <pattern> <what>: waits (5 seconds at most) for a line of the report
# after the line given that holds the pattern: a window that takes no focus has shown.
reported_since() {
    i=0
    until tail -n +$(($1 + 1)) "$work/report.jsonl" | grep -q "$2"; do
        i=$((i + 1))
        [ $i -lt 25 ] || fail "no $3"
        sleep 0.2
    done
}
# type_into <name> <text>: the text typed into the field of that name.
type_into() {
    press "$1"
    xdotool type --delay 20 "$2"
}

start
# The welcome window and the tip come first, each in the interface language.
i=0
until xdotool search --onlyvisible --name . >/dev/null 2>&1 && [ -n "$(active)" ]; do
    i=$((i + 1))
    [ $i -lt 100 ] || fail "no window after the start"
    sleep 0.2
done
sleep 2
shot welcome
keys Return
sleep 2
shot tip
keys Escape
sleep 2
# The assistant: a new photo book of the first product, its format page, created.
shot assistant
keys space Home
press btNextPrev
shot assistant-format
keys Home
press btOK
sleep 2
# The question whether to fill the new book at once.
shot question
keys Escape
sleep 1.5
main=$(active)
shot main

# Each menu of the menu bar.
for name in File Edit Object Order View Window Help; do
    choose mnu$name
    shot menu-$name
    keys Escape
done

# The settings and their pages (File > Settings, just above Exit).
choose mnuFile mnuFileSettings
wait_other settings
pages settings 3 @tab
leave "$main"

# The book saved: the save dialog, then the tip after saving.
visit save ctrl+s
press fileNameEdit
keys ctrl+a
xdotool type --delay 20 "Trip.bri"
keys Return
sleep 1.5
shot saved-tip
leave "$main"
visit open ctrl+o
leave "$main"
choose mnuFile mnuFileSaveAs
wait_other save-as
leave "$main"
choose mnuFile mnuFileBackup
wait_other backup
leave "$main"

# Edit: auto fill (the last item) and its pages; the pages submenu's last page count, whose
# question says how many pages go or come.
choose mnuEdit mnuEditAutoFill
wait_other autofill
pages autofill 2 @btNext
leave "$main"
choose mnuEdit mnuEditPages
shot menu-pages
# A submenu opened by the pointer leaves the keys with its parent menu: the page count is
# chosen in the navigation bar's box, which asks the same question.
keys Escape Escape
press cbPages
keys End Return
wait_other pages-question
leave "$main"

# Order: the check of the empty book and the send dialog.
choose mnuOrder mnuOrderCheck
wait_other check
leave "$main"
choose mnuOrder mnuOrderUpload
wait_other send
leave "$main"

# Help: about and support.
choose mnuHelp mnuHelpInfo
wait_other about
leave "$main"
choose mnuHelp mnuHelpEmergency
wait_other support
leave "$main"

# View: the preview (F5).
visit preview F5
leave "$main"

# The text editor: creative mode, a new text box (F12) edited (Ctrl+Enter); its Find and
# Replace windows, its format templates in their drop-down and in their editor.
choose mnuView mnuViewCreativeMode
sleep 1
xdotool windowfocus --sync "$main" 2>/dev/null
keys F12
sleep 1.5
# The new box lies at 65 x 45 mm on the cover, marked "Double-click to enter text".
xdotool mousemove 370 373 click --repeat 2 --delay 80 1
wait_other text-editor
editor=$(active)
# Find and Replace look for something typed into the text.
type_into EditorView "Sommer am Meer"
sleep 0.5
for window in find:ctrl+f replace:ctrl+h; do
    xdotool windowfocus --sync "$editor" 2>/dev/null
    keys "${window#*:}"
    wait_over "$editor" "text-${window%%:*}"
    leave "$editor"
done
press mnuEdit
press mnuEditFormatTemplates
wait_over "$editor" text-template-editor
leave "$editor"
keys Escape
sleep 1
[ "$(active)" = "$main" ] || keys Return
sleep 1

# Auto fill to its end puts photos on the pages; the main window's drop-downs.
choose mnuEdit mnuEditAutoFill
wait_other autofill-again
for n in 1 2 3; do
    [ "$(active)" = "$main" ] && break
    press btNext
    sleep 1
done
i=0
while [ "$(active)" != "$main" ]; do
    i=$((i + 1))
    [ $i -lt 100 ] || fail "auto fill did not end"
    sleep 0.3
done
sleep 1
shot filled
dropdowns
xdotool windowfocus --sync "$main" 2>/dev/null
keys ctrl+s
sleep 1.5
leave "$main"

# The filled book's check; the order wizard (F8) after the questions before it, to its last
# page: the address typed, Austria chosen, the data confirmed and the terms accepted, the
# order file written (no network: the program runs in a network namespace of its own). The
# CD dialog from the wizard's last page and from the menu, for a writer that is a file.
choose mnuOrder mnuOrderCheck
wait_other check-filled
leave "$main"
visit order F8
until_form frmOrder order-question
dropdowns
wizard=$(active)
type_into editILastName "Berg"
type_into editIFirstName "Anna"
type_into editIStreet "Hauptstr. 1"
type_into editIZipCode "1010"
type_into editICity "Wien"
type_into editIEmail "anna.berg@example.com"
type_into editIPhone "01 2345"
press cbITitle
keys Home Return
press cbICountry
keys Home Down Return
shot order-address
pages order 2 @btNext
press chkbChecked
pages order-terms 1 @btNext
press chkbAGB
press btNext
# The builder's message when the order file is ready, then the last page.
wait_over "$wizard" order-built
keys Return
sleep 1
[ "$(active)" = "$wizard" ] || fail "the order wizard did not come back after the order file"
shot order-last
press sbtCDBurn
wait_over "$wizard" order-cd
leave "$wizard"
leave "$main"
choose mnuOrder mnuOrderCDBurn
wait_other cd
leave "$main"

# The library's template manager.
press tbManage
wait_other template-manager
leave "$main"

# The image editor: a photo of the first inner pages, clicked and edited (Ctrl+Enter), shows
# every tab and its drop-downs. Auto fill lays the pages out as it likes: places over both
# pages are tried until one holds a photo (a text box there opens the text editor, which
# closes again).
# The navigation bar keeps its buttons' places in a right-to-left language and turns their
# directions: the one that goes on to the next pages there is its left one (tbPrev).
case "$language" in
Hebrew) press tbPrev ;;
*) press tbNext ;;
esac
sleep 1
shot photo-page
for at in ${ALBUMEN_TOUR_PHOTO_AT:-835:560 450:560 835:420 450:420 835:700 450:700 710:560 960:560 330:560 570:560 745:420 920:420 745:670 920:670 330:420 570:420 330:670 570:670}; do
    xdotool mousemove ${at%:*} ${at#*:} click 1
    sleep 0.8
    before=$(wc -l <"$work/report.jsonl")
    xdotool windowfocus --sync "$main" 2>/dev/null
    keys ctrl+Return
    i=0
    while [ "$(active)" = "$main" ] && [ $i -lt 10 ]; do
        i=$((i + 1))
        sleep 0.2
    done
    [ "$(active)" = "$main" ] && continue
    sleep 0.6
    tail -n +$((before + 1)) "$work/report.jsonl" | grep -q '"form":"frmImageEdit"' && break
    leave "$main"
done
[ "$(active)" != "$main" ] || fail "no photo found on the first inner pages"
shot image-editor
dropdowns
sleep 2
pages image-editor 5 @tab
leave "$main"
sleep 1

# A new calendar (File > New): the assistant starts at its product page, the calendar is the
# last product; its list takes the keys (End, Home), the buttons their access keys of the
# language. A question to save the book before, or to fill the calendar, is declined.
xdotool windowfocus --sync "$main" 2>/dev/null
keys ctrl+s
sleep 1.5
choose mnuFile mnuFileNew
wait_other calendar-assistant
keys End "alt+$next_key"
sleep 1
shot calendar-assistant-format
keys Home "alt+$create_key"
for attempt in 1 2 3 4 5 6; do
    sleep 1.5
    [ "$(active)" = "$main" ] && break
    shot calendar-question-$attempt
    if /usr/bin/python3 - "$work/report.jsonl" "$(xdotool getactivewindow getwindowname)" <<'PY'
import json, sys
report, title = sys.argv[1:3]
sys.exit(0 if any(r["window"] == title and r["widget"] == "No"
                  for r in map(json.loads, open(report, encoding="utf-8"))) else 1)
PY
    then
        press No
    else
        keys Escape
    fi
done
[ "$(active)" = "$main" ] || fail "no calendar after the assistant"
shot calendar
# Its first month; the month's calendar, clicked below the page's middle, is selected and
# the calendar tab shows, with its drop-downs and those of the backgrounds.
case "$language" in
Hebrew) press tbPrev ;;
*) press tbNext ;;
esac
sleep 1.5
for at in 637:720 637:680 637:760 637:640; do
    before=$(wc -l <"$work/report.jsonl")
    xdotool mousemove ${at%:*} ${at#*:} click 1
    sleep 1
    tail -n +$((before + 1)) "$work/report.jsonl" | grep -q '/btCalEdit"' && break
done
xdotool mousemove 1279 1023
tail -n +$((before + 1)) "$work/report.jsonl" | grep -q '/btCalEdit"' ||
    fail "the calendar tab did not show"
shot calendar-tab
dropdowns
# The style picker opens under its button and takes no focus.
before=$(wc -l <"$work/report.jsonl")
press sbtCalStyle
reported_since "$before" '"form":"ZTLibBrowser"' "calendar style picker"
shot calendar-styles
leave "$main"
# The style editor with its preview.
press btCalEdit
wait_other calendar-style-editor
leave "$main"
# The special dates: a day added (today) and named; its picker's calendar shows
# the months; a second day added so that the first one's row shows whole.
press btCalDate
wait_other calendar-dates
dates=$(active)
press btAdd
sleep 0.8
before=$(wc -l <"$work/report.jsonl")
# The picker reads left to right in every language: its arrow is at its right end.
at=$(place_of DatePicker) || exit 1
xdotool mousemove $((${at% *} + 24)) ${at#* } click 1
reported_since "$before" '"kind":"window"' "calendar of the day's picker"
shot calendar-dates-picker
keys Escape
[ "$(active)" = "$dates" ] || fail "the special dates closed with the day's calendar"
keys Return
sleep 0.8
xdotool type --delay 20 "Oma 80"
press btAdd
sleep 0.8
shot calendar-dates-row
leave "$main"

echo "PASSED"
