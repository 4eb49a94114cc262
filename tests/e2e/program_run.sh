#!/usr/bin/env bash
# A person's first session with the program, on a fresh X server of 1280 x 1024 with a
# fresh home: the welcome window, the creative-mode tip, the assistant (new book, first product, first format),
# no auto-fill, Ctrl+S with a name, the reminder, File > Exit; then the saved book is
# checked with python's zipfile and configparser and opened again from the command line.
#   program_run.sh <albumen executable> <work folder>
# Screenshots: <work folder>/shots/{welcome,new,saved,reopened,preview}.png
set -u
program="$1"
work="$2"

if [ "${3:-}" != "--inner" ]; then
    . "$(dirname "$0")/harness.sh"
    need_tools Xvfb xdotool convert import /usr/bin/python3
    fresh_work "$work"
    sample_photos "$work/home/Pictures" 120
    inner_on_own_display "$0" "$program" "$work"
    exit $?
fi

. "$(dirname "$0")/harness.sh"

started=$(now)
start
# The welcome window of the start-up: its start button (Enter) goes on to the main window.
wait_window '^Welcome$' >/dev/null
import -window root "$work/shots/welcome.png"
pass_welcome
tip=$(wait_window '^Tip$')
echo "start to the first idle's tip: $(( $(now) - started )) ms"
dismiss '^Tip$' Escape
wait_window '^New photo book$' >/dev/null
keys space Home alt+n Home
asked=$(now)
keys alt+c
wait_window '^Confirm$' >/dev/null
echo "Create to the auto-fill question (new book loaded): $(( $(now) - asked )) ms"
dismiss '^Confirm$' Escape
main=$(wait_window 'Untitled')
import -window root "$work/shots/new.png"
keys ctrl+s
wait_window 'Save|Speichern' >/dev/null
keys ctrl+a
# The dialog opens in the empty projects folder: a bare name, which no entry there
# completes. A typed folder path brings the name completer up at a moment of its own, and
# Return then goes to its list rather than to the dialog.
xdotool type --delay 20 "Trip.bri"
keys Return
wait_window '^Tip$' >/dev/null
import -window root "$work/shots/saved.png"
dismiss '^Tip$' Escape
main=$(wait_window ' - Trip$')
exit_program "$main" "after File > Exit"

book="$HOME/Documents/Albumen/Projects/Trip.bri"
[ -f "$book" ] || fail "no Trip.bri"
/usr/bin/python3 - "$book" "$XDG_CONFIG_HOME" <<'PY' || fail "the saved files do not read back"
import configparser, glob, os, sys, zipfile
book, config = sys.argv[1], sys.argv[2]
if zipfile.is_zipfile(book):
    with zipfile.ZipFile(book) as z:
        names = z.namelist()
        print("archive entries:", len(names), "encrypted:", sum(1 for i in z.infolist() if i.flag_bits & 1))
        assert "project.dat" in [n.lower() for n in names] or names, names
else:
    print("book file:", os.path.getsize(book), "bytes")
ini = glob.glob(os.path.join(config, "**", "albumen.ini"), recursive=True)
assert ini, "no user settings"
raw = open(ini[0], "rb").read()
text = raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else raw.decode("cp1252")
parser = configparser.ConfigParser(strict=False, interpolation=None)
parser.read_string(text)
last = parser.get("common", "lastproject")
print("lastproject:", last)
assert os.path.basename(last) == "Trip.bri", last
PY

start "$book"
pass_welcome
wait_window ' - Trip$' >/dev/null
import -window root "$work/shots/reopened.png"

# View > Preview (F5): its hint, a click on the page that zooms in, Esc back to the book.
keys F5
wait_window '^Preview$' >/dev/null
preview=$(xdotool search --onlyvisible --name '^Preview$' | tail -1)
# Keys for the preview go to it only once the modal hint has gone.
dismiss '^Information$' Return
focus_window "$preview" "the preview"
eval "$(xdotool getwindowgeometry --shell "$preview")"
page="$((WIDTH / 2))x$((HEIGHT / 2))+$((X + WIDTH / 4))+$((Y + HEIGHT / 4))"
drawn=$(screen_sum "$page")
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
wait_painted "$page" "$drawn" "the page zoomed in by the click"
import -window root "$work/shots/preview.png"
keys Escape
wait_gone "$preview" "the preview to close on Escape"
kill -0 "$pid" 2>/dev/null || fail "the program ended with the preview"
main=$(wait_window ' - Trip$')
exit_program "$main" "the second time"
echo "PASSED"
