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
report="$work/report.jsonl"
# shot <name>: the screen as it is now. Every step waits for its state before; the pause lets
# the X server draw what the program has just painted, which nothing announces.
shot() {
    step=$((step + 1))
    sleep 0.6
    import -window root "$work/shots/$(printf %02d $step)-$1.png"
}
active() { active_window; }
lines() { report_lines; }
# leave <window>: Escape until the window given is active again (a window on top closes, its
# drop-down first). How many layers there are shows only as they close: a menu, a drop-down
# or a picker popup takes no window focus, so one Escape goes first even where the window
# given is active: a popup left open would take the next click only to close. The server
# keeps the order of keys and clicks, so that click comes after the popup has closed.
# Another Escape comes only when the last has had a second and a half to close its layer; a
# layer that never closes reaches the limit.
leave() {
    local target=$1 pressed
    keys Escape
    pressed=$(now)
    left() {
        [ "$(active)" = "$target" ] && return 0
        if [ $(( $(now) - pressed )) -ge 1500 ]; then
            keys Escape
            pressed=$(now)
        fi
        return 1
    }
    wait_until "the windows over $target to close on Escape" left
}
# wait_over <window> <name>: waits for a window of its own on top of the window given, and for
# the program's look at it; its screenshot.
wait_over() {
    local under=$1
    over() { local a; a=$(active); [ -n "$a" ] && [ "$a" != "$under" ]; }
    wait_until "a window for $2 over $under" over
    wait_look
    shot "$2"
    dropdowns
}
# wait_look [line]: waits until the report holds the program's look at the active window (after
# the line given): it looks once the window's layout has settled.
wait_look() {
    local since=${1:-0}
    looked() {
        local title
        [ -s "$report" ] || return 1
        title=$(xdotool getwindowname "$(active)" 2>/dev/null) || return 1
        # One JSON line a finding.
        tail -n +$((since + 1)) "$report" | grep -F '"kind":"window"' | grep -qF "\"window\":\"$title\""
    }
    wait_until "the program's look at the window \"$(xdotool getwindowname "$(active)" 2>/dev/null)\"" looked
}
# look_seen <line>: wait_look that answers whether the look came within the limit (the
# limit of the environment given) rather than failing.
look_seen() {
    local limit=$(( ${ALBUMEN_E2E_WAIT_LIMIT:-60} * slowness ))
    (wait_limit=$limit; fail() { exit 1; }; wait_look "$1") 2>/dev/null
}
# wait_form <form>: waits for the window of that form (its title as the report saw it), shown
# and with the keys; prints it.
wait_form() {
    local form=$1 w=""
    found() {
        local title
        [ -s "$report" ] || return 1
        title=$(grep -F "\"form\":\"$form\"" "$report" | grep -F '"kind":"window"' | tail -1 |
            grep -o '"window":"[^"]*"' | sed 's/^"window":"//; s/"$//')
        [ -n "$title" ] || return 1
        for candidate in $(xdotool search --onlyvisible --name . 2>/dev/null); do
            [ "$(xdotool getwindowname "$candidate" 2>/dev/null)" = "$title" ] && w=$candidate
        done
        [ -n "$w" ]
    }
    wait_until "the window $form" found
    focus_window "$w" "the window $form"
    echo "$w"
}
# wait_other <name>: waits for a window on top of the main window; its screenshot.
wait_other() { wait_over "$main" "$1"; }
# visit <name> <keys...>: the keys, given in the main window, open a window of their own;
# its screenshot.
visit() {
    name=$1
    shift
    keys_in "$main" "$@"
    wait_over "$main" "$name"
}
# pages <name> <count> <key or @widget or @tab>: the key (or a click on the widget, or on the
# next tab of the window's tab bar: tab1, tab2...) turns the page of the window on top, count
# times; each page, once the program has looked at it, its screenshot and drop-down lists.
pages() {
    n=1
    while [ $n -le "$2" ]; do
        before=$(lines)
        case "$3" in
        @tab) press "tab$n" ;;
        @*) press "${3#@}" ;;
        *) keys "$3" ;;
        esac
        # A tab of the page already shown turns nothing and brings no look: ten seconds,
        # which a quiet machine's look (half a second) never needs, and the shot is taken.
        ALBUMEN_E2E_WAIT_LIMIT=10 look_seen "$before" || echo "no look after turning to $1-$n"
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
    local until_ms=$(( $(now) + wait_limit * 1000 ))
    while :; do
        at=$(report_place "$1" "$(xdotool getactivewindow getwindowname 2>/dev/null)")
        [ -n "$at" ] && break
        [ "$(now)" -lt "$until_ms" ] ||
            fail "waited $wait_limit s for $1 in the window \"$(xdotool getactivewindow getwindowname)\""
        sleep 0.2
    done
    echo "$at"
}
# report_place <name> <title>: the last place the report gives the widget of that name (or a
# path ending in it) in the window of that title, else in a menu or list (no title), else
# anywhere, as "x y". A step asks for it often: grep, which starts at once on a busy machine.
report_place() {
    local lines
    lines=$(grep -E "\"widget\":\"([^\"]*/)?$1\"" "$report" 2>/dev/null) || return 0
    { grep -F "\"window\":\"$2\"" <<<"$lines" || grep -F '"window":""' <<<"$lines" ||
        echo "$lines"; } | tail -1 | grep -o '"x":-\?[0-9]*,"y":-\?[0-9]*' | sed 's/"x":\(.*\),"y":/\1 /'
}
# press <name>: a click on the widget or menu entry of that name where the report last saw it.
press() {
    at=$(place_of "$1") || exit 1
    xdotool mousemove $at click 1
    # A pointer left over a menu would open its submenus by itself; over the entry of a
    # submenu about to be chosen from ("stay") it keeps that submenu open, which leaving the
    # way a right-to-left submenu does not open would close.
    [ "${2:-}" = stay ] || xdotool mousemove 1279 1023
}
# choose <menu> <entry...>: the menu bar's menu opened with a click, the entries clicked in
# turn (a submenu's entry opens it), each once the program has looked at the menu it is in:
# the report keeps an entry's place from the menu's first showing.
choose() {
    focus_window "$main" "the main window"
    while [ $# -gt 1 ]; do
        opened "$1" press "$1" stay
        shift
    done
    press "$1"
}
# opened <what> <command...>: the command opens a menu, list or window; waits for the
# program's look at it.
opened() {
    local before what=$1
    before=$(lines)
    shift
    "$@"
    # A menu or list has no title; its keys come in the order of their names.
    reported_since "$before" '"kind":"window".*"window":""' "the program's look at what $what opened"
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
        # A list that shows is looked at within half a second of a quiet machine; nothing
        # tells that a click opened none, so a box is given ten seconds (of the build's pace).
        i=0
        until tail -n +$((before + 1)) "$work/report.jsonl" | grep '"kind":"window"' |
            grep -q '"window":""'; do
            i=$((i + 1))
            [ $i -lt $((100 * slowness)) ] || break
            sleep 0.1
        done
        if [ $i -lt $((100 * slowness)) ]; then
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
# it before their OK goes), then its go-on button (btOK or OK) clicked, or Enter. Each
# answer waits for its question to close and for the next window over the main window.
until_form() {
    for attempt in 1 2 3 4 5 6 7 8; do
        over() { local a; a=$(active); [ -n "$a" ] && [ "$a" != "$main" ]; }
        wait_until "a window over the main window before $1" over
        question=$(active)
        wait_look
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
        # An answer given before the program's look at the question was whole (Enter where
        # its go-on button was not yet reported) leaves it open: it is answered again from
        # the report as it stands then, within the attempts.
        local until_ms=$(( $(now) + 15000 ))
        while shown "$question" && [ "$(now)" -lt "$until_ms" ]; do
            sleep 0.25
        done
    done
    fail "no window $1 after the questions before it"
}
# type_into <name> <text>: the text typed into the field of that name.
type_into() {
    press "$1"
    xdotool type --delay 20 "$2"
}

start
# The welcome window and the tip come first, each in the interface language; the splash
# between them takes no keys.
welcome=$(wait_form frmUpdate)
wait_look
shot welcome
keys Return
wait_gone "$welcome" "the welcome window to close on Return"
tip=$(wait_form frmTips)
wait_look
shot tip
keys Escape
wait_gone "$tip" "the tip to close on Escape"
# The assistant: a new photo book of the first product, its format page, created.
assistant=$(wait_form frmAssistant)
wait_look
shot assistant
keys space Home
before=$(lines)
press btNextPrev
wait_look "$before"
shot assistant-format
keys Home
press btOK
wait_gone "$assistant" "the assistant to close on Create"
# The question whether to fill the new book at once.
question=$(wait_window "^$(lng_text "$language" TxtMsgDlgConfirm)\$")
shot question
keys Escape
wait_gone "$question" "the question whether to fill the book to close"
# The main window is the one left, its title that of the new book in the language.
main_left() { local a; a=$(active); [ -n "$a" ] && [ "$a" != "$question" ] && shown "$a"; }
wait_until "the main window after the question" main_left
main=$(active)
shot main

# Each menu of the menu bar (Object shows in creative mode only).
for name in File Edit Order View Window Help; do
    opened "the menu $name" choose mnu$name
    shot menu-$name
    keys Escape
done

# The settings and their pages (File > Settings, just above Exit).
choose mnuFile mnuFileSettings
wait_other settings
pages settings 3 @tab
leave "$main"

# The book saved: the save dialog, then the tip after saving.
book="$HOME/Documents/Albumen/Projects/Trip.bri"
visit save ctrl+s
saving=$(active)
press fileNameEdit
keys ctrl+a
xdotool type --delay 20 "Trip.bri"
keys Return
wait_gone "$saving" "the save dialog to close on Return"
wait_file "$book" "the saved book"
wait_over "$main" saved-tip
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
opened "Edit > Pages" choose mnuEdit mnuEditPages
shot menu-pages
# A submenu opened by the pointer leaves the keys with its parent menu: the page count is
# chosen in the navigation bar's box, which asks the same question.
keys Escape Escape
opened "the page count's box" press cbPages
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
# The new box lies at 65 x 45 mm on the cover, marked "Double-click to enter text".
cover=300x200+220+273
drawn=$(screen_sum $cover)
keys_in "$main" F12
wait_painted $cover "$drawn" "the new text box on the cover"
xdotool mousemove 370 373 click --repeat 2 --delay 80 1
wait_other text-editor
editor=$(active)
# Find and Replace look for something typed into the text.
type_into EditorView "Sommer am Meer"
for window in find:ctrl+f replace:ctrl+h; do
    keys_in "$editor" "${window#*:}"
    wait_over "$editor" "text-${window%%:*}"
    leave "$editor"
done
opened "the text editor's Edit menu" press mnuEdit
press mnuEditFormatTemplates
wait_over "$editor" text-template-editor
leave "$editor"
# Escape closes the editor, after the question whether to keep the text (yes).
keys Escape
answered() { ! shown "$editor" || { local a; a=$(active); [ -n "$a" ] && [ "$a" != "$editor" ] && [ "$a" != "$main" ]; }; }
wait_until "the text editor to close or ask on Escape" answered
shown "$editor" && keys Return
wait_gone "$editor" "the text editor to close"
focus_window "$main" "the main window after the text editor"

# Auto fill to its end puts photos on the pages; the main window's drop-downs.
choose mnuEdit mnuEditAutoFill
wait_other autofill-again
autofill=$(active)
for n in 1 2 3; do
    shown "$autofill" || break
    before=$(lines)
    press btNext
    turned() {
        ! shown "$autofill" || { [ "$(active)" = "$autofill" ] &&
            tail -n +$((before + 1)) "$report" | grep -q '"kind":"window"'; }
    }
    wait_until "auto fill's next page or its end" turned
done
wait_gone "$autofill" "auto fill to end"
focus_window "$main" "the main window after auto fill"
wait_look
shot filled
dropdowns
saved=$(stamp "$book")
keys_in "$main" ctrl+s
wait_written "$book" "$saved" "the filled book saved"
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
opened "the title's list" press cbITitle
keys Home Return
opened "the country's list" press cbICountry
keys Home Down Return
shot order-address
pages order 2 @btNext
press chkbChecked
pages order-terms 1 @btNext
press chkbAGB
press btNext
# The builder's message when the order file is ready, then the last page.
wait_over "$wizard" order-built
built=$(active)
keys Return
wait_gone "$built" "the order file's message to close on Return"
back() { [ "$(active)" = "$wizard" ]; }
wait_until "the order wizard to come back after the order file" back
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
spread=1000x640+140+230
drawn=$(screen_sum $spread)
case "$language" in
Hebrew) press tbPrev ;;
*) press tbNext ;;
esac
wait_painted $spread "$drawn" "the first inner pages"
shot photo-page
# answer_or_menu <line>: after a key or click, the window it opened has the keys, or the
# program opened the Help menu clicked after it: it reads them in order, so the menu shows
# only when the key or click before opened nothing (a modal window blocks the menu).
answer_or_menu() {
    local since=$1
    settled() {
        local a
        a=$(active)
        { [ -n "$a" ] && [ "$a" != "$main" ]; } ||
            tail -n +$((since + 1)) "$report" | grep '"kind":"window"' | grep -q '"window":""'
    }
    press mnuHelp
    wait_until "a window or the Help menu after the key" settled
}
for at in ${ALBUMEN_TOUR_PHOTO_AT:-835:560 450:560 835:420 450:420 835:700 450:700 710:560 960:560 330:560 570:560 745:420 920:420 745:670 920:670 330:420 570:420 330:670 570:670}; do
    focus_window "$main" "the main window"
    xdotool mousemove ${at%:*} ${at#*:} click 1
    before=$(lines)
    keys ctrl+Return
    answer_or_menu "$before"
    if [ "$(active)" = "$main" ]; then
        keys Escape
        continue
    fi
    wait_look "$before"
    tail -n +$((before + 1)) "$report" | grep -q '"form":"frmImageEdit"' && break
    leave "$main"
done
[ "$(active)" != "$main" ] || fail "no photo found on the first inner pages"
shot image-editor
dropdowns
pages image-editor 5 @tab
leave "$main"

# A new calendar (File > New): the assistant starts at its product page, the calendar is the
# last product; its list takes the keys (End, Home), the buttons their access keys of the
# language. A question to save the book before is answered No; the question whether to fill
# the calendar, which comes last, is declined.
# A book left unchanged since its last save is not written again: the save is waited for
# only a few seconds, and the calendar's question to save the book before covers the rest.
saved=$(stamp "$book")
keys_in "$main" ctrl+s
until_ms=$(( $(now) + 5000 ))
while [ "$(stamp "$book")" = "$saved" ] && [ "$(now)" -lt "$until_ms" ]; do
    sleep 0.25
done
focus_window "$main" "the main window"
choose mnuFile mnuFileNew
wait_other calendar-assistant
calendar_assistant=$(active)
before=$(lines)
keys End "alt+$next_key"
wait_look "$before"
shot calendar-assistant-format
keys Home "alt+$create_key"
wait_gone "$calendar_assistant" "the calendar's assistant to close on Create"
confirm="^$(lng_text "$language" TxtMsgDlgConfirm)\$"
for attempt in 1 2 3; do
    before=$(lines)
    question=$(wait_window "$confirm")
    wait_look
    shot calendar-question-$attempt
    if tail -n +$((before + 1)) "$report" | /usr/bin/python3 -c '
import json, sys
title = sys.argv[1]
sys.exit(0 if any(r["window"] == title and r["widget"] == "No"
                  for r in map(json.loads, sys.stdin)) else 1)' "$(xdotool getwindowname "$question")"
    then
        press No
        wait_gone "$question" "the question to save the book to close on No"
    else
        keys Escape
        wait_gone "$question" "the question whether to fill the calendar to close"
        break
    fi
done
focus_window "$main" "the main window with the calendar"
shot calendar
# Its first month; the month's calendar, clicked below the page's middle, is selected and
# the calendar tab shows, with its drop-downs and those of the backgrounds.
drawn=$(screen_sum $spread)
case "$language" in
Hebrew) press tbPrev ;;
*) press tbNext ;;
esac
wait_painted $spread "$drawn" "the calendar's first month"
for at in 637:720 637:680 637:760 637:640; do
    before=$(lines)
    xdotool mousemove ${at%:*} ${at#*:} click 1
    answer_or_menu "$before"
    keys Escape
    tail -n +$((before + 1)) "$report" | grep -q '/btCalEdit"' && break
done
xdotool mousemove 1279 1023
tail -n +$((before + 1)) "$report" | grep -q '/btCalEdit"' ||
    fail "the calendar tab did not show"
shot calendar-tab
dropdowns
# The style picker opens under its button and takes no focus.
before=$(lines)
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
before=$(lines)
press btAdd
wait_look "$before"
before=$(lines)
# The picker reads left to right in every language: its arrow is at its right end.
at=$(place_of DatePicker) || exit 1
xdotool mousemove $((${at% *} + 24)) ${at#* } click 1
reported_since "$before" '"kind":"window"' "calendar of the day's picker"
shot calendar-dates-picker
keys Escape
[ "$(active)" = "$dates" ] || fail "the special dates closed with the day's calendar"
keys Return
xdotool type --delay 20 "Oma 80"
before=$(lines)
press btAdd
wait_look "$before"
shot calendar-dates-row
leave "$main"

echo "PASSED"
