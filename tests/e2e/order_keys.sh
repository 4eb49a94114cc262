#!/usr/bin/env bash
# The order wizard from the keyboard, under a window manager (openbox): a new book is saved
# and ordered (F8); on the address page the fields are typed, Austria is chosen in the
# country box, and with the focus still there Alt+R (a letter no control owns) changes
# nothing, while Alt+N clicks Next. The wizard is walked to its last page by access keys
# alone; the address it saved names Austria, and the order file is written. Skips (code 77)
# without Xvfb, openbox, xdotool or ImageMagick.
#   order_keys.sh <albumen executable> <work folder>
# Screenshots: <work folder>/shots/{address,product,summary,terms,done}.png
set -u
program=$(realpath "$1")
work="$2"

if [ "${3:-}" != "--inner" ]; then
    . "$(dirname "$0")/harness.sh"
    need_tools Xvfb openbox xdotool import /usr/bin/python3
    fresh_work "$work"
    inner_on_own_display "$0" "$program" "$work" own-network
    exit $?
fi

. "$(dirname "$0")/harness.sh"
window_manager

# The [order] key of the user settings, or nothing.
order_setting() {
    /usr/bin/python3 - "$XDG_CONFIG_HOME" "$1" <<'PY'
import configparser, glob, os, sys
config, key = sys.argv[1], sys.argv[2]
for ini in glob.glob(os.path.join(config, "**", "albumen.ini"), recursive=True):
    raw = open(ini, "rb").read()
    text = raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else raw.decode("cp1252")
    parser = configparser.ConfigParser(strict=False, interpolation=None)
    parser.read_string(text)
    if parser.has_option("order", key):
        print(parser.get("order", key))
PY
}
# click <window> <x> <y>: a click at a point of the window's client area.
click() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
}

new_book

# Order > Order (F8): the book is saved first.
keys F8
dismiss '^Confirm$' Return
answer_save_dialog Trip.bri 'Save'
# The new book's empty frames and pages: the check says so, and the order goes on.
# Each question is answered once it has the keys, and has closed before the next is looked for.
i=0
until_ms=$(( $(now) + wait_limit * 1000 ))
until xdotool search --onlyvisible --name '^Order your photo book$' >/dev/null 2>&1; do
    [ "$(now)" -lt "$until_ms" ] || fail "waited $wait_limit s for the order wizard"
    top=$(active_window)
    title=$(xdotool getwindowname "$top" 2>/dev/null)
    case "$title" in
    Warning*|Confirm*|Information*)
        i=$((i + 1))
        echo "before the wizard: \"$title\""
        import -window root "$work/shots/before-wizard-$i.png"
        keys Return
        wait_gone "$top" "the question \"$title\" before the wizard to close on Return"
        ;;
    *) sleep 0.1 ;;
    esac
done
wizard=$(wait_window '^Order your photo book$')

# The address page, its fields by their place in the window (the invoice group starts at
# 173, 8; its rows are 26 pixels apart from 20 on, the boxes at 134 within it).
field() { click "$wizard" "$1" $((8 + $2 + 11)); }
field 360 72
xdotool type --delay 20 "Berg"
field 360 98
xdotool type --delay 20 "Anna"
field 360 124
xdotool type --delay 20 "Hauptstr. 1"
field 330 150
xdotool type --delay 20 "1010"
field 450 150
xdotool type --delay 20 "Wien"
field 360 202
xdotool type --delay 20 "anna.berg@example.com"
# The blanks of a phone number are left out as it is typed.
field 360 228
xdotool type --delay 20 "01 2345"
# The title: the list opens, its first entry.
field 360 20
keys Home Return
# The country: the list opens, the second entry is Austria.
field 434 176
keys Home Down Return
import -window root "$work/shots/address.png"
# The focus stays in the country box: Alt with a letter no control owns leaves it alone,
# Alt+N goes on.
page=$(window_area "$wizard")
drawn=$(screen_sum "$page")
keys alt+r
keys alt+n
wait_painted "$page" "$drawn" "the wizard's product page"
import -window root "$work/shots/product.png"
drawn=$(screen_sum "$page")
keys alt+n
wait_painted "$page" "$drawn" "the wizard's summary page"
import -window root "$work/shots/summary.png"
# The data are confirmed by the box's letter; Next saves the address.
keys alt+c alt+n
saved_address() { [ -n "$(order_setting country)" ]; }
wait_until "Next on the summary to save the address" saved_address
country=$(order_setting country)
[ "$country" = "1" ] || fail "the order carries country $country, not Austria (1)"
import -window root "$work/shots/terms.png"
keys alt+a alt+n
# The builder's message when the order file is ready.
dismiss '^Information$' Return
wait_window '^Order your photo book$' >/dev/null
import -window root "$work/shots/done.png"
ls "$HOME"/Documents/Albumen/Orders/*Trip.zto >/dev/null 2>&1 || fail "no order file: $(ls -R "$HOME/Documents" 2>&1)"
keys Escape
exit_program "$main" "after the order"
echo "PASSED"
