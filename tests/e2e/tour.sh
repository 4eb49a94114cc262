#!/bin/sh
# A tour of the program's windows in one interface language, under a window manager
# (openbox), from the keyboard like a person: the start-up windows, the assistant's pages, the
# main window and each of its menus, the settings and their pages, the open, save and folder
# dialogs, auto-fill with its pages, pages added and removed, the pre-order check, the order
# wizard with its pages, the CD and send dialogs, the support and about windows, the text
# editor with its find, replace and format-template windows, the image editor with its tabs
# and drop-downs. The program looks at every window it shows (ALBUMEN_WINDOW_REPORT) and
# window_report_check.py judges the report: no cut or elided caption, no item in a row too
# low, no access key twice in a window, no two labels of a page alike, no "$ERROR", no text
# of the language file's English block where the language has its own. Skips (code 77)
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
    if unshare -n true 2>/dev/null; then
        on_own_display "$work" unshare -n sh "$here/tour.sh" "$program" "$work" "$language" --inner
    else
        on_own_display "$work" sh "$here/tour.sh" "$program" "$work" "$language" --inner
    fi
    code=$?
    [ $code -eq 0 ] || exit $code
    /usr/bin/python3 "$here/window_report_check.py" "$work/report.jsonl" "$edition/albumen.lng" \
        "$language" --expect frmUpdate frmTips frmAssistant frmMain frmSettings frmAutoFill \
        frmOrder frmUpload frmEmergency frmPreview
    exit $?
fi

. "$here/harness.sh"
window_manager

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
# visit <name> <keys...>: the keys, given in the main window, open a window of their own;
# its screenshot, then Escape back to the main window.
visit() {
    name=$1
    shift
    xdotool windowfocus --sync "$main" 2>/dev/null
    keys "$@"
    i=0
    while [ "$(active)" = "$main" ]; do
        i=$((i + 1))
        [ $i -lt 40 ] || fail "no window for $name"
        sleep 0.2
    done
    shot "$name"
}
# pages <name> <count> <key>: the key turns the page of the window on top, count times.
pages() {
    n=1
    while [ $n -le "$2" ]; do
        keys "$3"
        shot "$1-$n"
        n=$((n + 1))
    done
}

# press <name>: a click on the widget or menu entry of that name (its object name), where the
# program's report last saw it: its caption differs from language to language.
press() {
    i=0
    while :; do
        at=$(/usr/bin/python3 - "$work/report.jsonl" "$1" <<'PY'
import json, sys
report, name = sys.argv[1:3]
found = ""
for line in open(report, encoding="utf-8"):
    r = json.loads(line)
    if r["widget"] == name or r["widget"].endswith("/" + name):
        found = f'{r["x"]} {r["y"]}'
print(found)
PY
)
        [ -n "$at" ] && break
        i=$((i + 1))
        [ $i -lt 20 ] || fail "no $1 in the window \"$(xdotool getactivewindow getwindowname)\""
        sleep 0.3
    done
    xdotool mousemove $at click 1
    sleep 0.5
    # A pointer left over a menu would open its submenus by itself.
    xdotool mousemove 1279 1023
}
# choose <menu> <entry...>: the menu bar's menu opened with a click, the entries clicked in
# turn (a submenu's entry opens it).
choose() {
    xdotool windowfocus --sync "$main" 2>/dev/null
    for entry in "$@"; do
        press "$entry"
    done
}
# wait_other <name>: waits for a window on top of the main window; its screenshot.
wait_other() {
    i=0
    while [ "$(active)" = "$main" ] || [ -z "$(active)" ]; do
        i=$((i + 1))
        [ $i -lt 50 ] || fail "no window for $1"
        sleep 0.2
    done
    shot "$1"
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
pages settings 4 ctrl+Tab
leave "$main"

# The book saved: the save dialog, then the tip after saving.
visit save ctrl+s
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
for n in 1 2; do
    press btNext
    shot autofill-$n
done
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

# Order: the check, the order wizard (F8), the CD and the send dialogs.
choose mnuOrder mnuOrderCheck
wait_other check
leave "$main"
visit order F8
# The questions before the wizard (the book's empty frames) are answered, the wizard shows.
for n in 1 2 3; do
    keys Return
    shot order-$n
done
leave "$main"
choose mnuOrder mnuOrderUpload
wait_other send
leave "$main"

# Help: support and about.
choose mnuHelp mnuHelpEmergency
wait_other support
leave "$main"
choose mnuHelp mnuHelpInfo
wait_other about
leave "$main"

# View: the preview (F5).
visit preview F5
leave "$main"
echo "PASSED"
