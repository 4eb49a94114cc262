#!/usr/bin/env bash
# A save that meets another program's save of the same book, under a window manager: the
# progress window says that another program or user is saving the book and that it waits,
# goes on painting meanwhile (its animation moves from shot to shot), and offers Cancel;
# Cancel ends the save with a message that says so, and no book is written. Once the other
# save has ended, the same save goes through. Then the same in German, with Save as; and
# a save of a book another copy saved meanwhile asks first (Enter: Save as; Cancel; then
# "Save anyway").
#   save_wait.sh <albumen executable> <work folder>
# Screenshots: <work folder>/shots/{English,German}-waiting-{1..5}.png (the progress window),
# {English,German}-waiting-screen.png, {English,German}-cancelled.png, saved.png,
# German-changed-on-disk.png, German-changed-on-disk-enter.png (the save dialog Enter gave)
set -u
program=$(realpath "$1")
work="$2"

if [ "${3:-}" != "--inner" ]; then
    . "$(dirname "$0")/harness.sh"
    need_tools Xvfb openbox xdotool import convert /usr/bin/python3
    fresh_work "$work"
    inner_on_own_display "$0" "$program" "$work" own-network
    exit $?
fi

. "$(dirname "$0")/harness.sh"
window_manager
holder=
trap 'kill "$wm" ${holder:+"$holder"} 2>/dev/null' EXIT

projects="$HOME/Documents/Albumen/Projects"
mkdir -p "$projects"
book="$projects/Trip.bri"

# hold_lock <book>: another program saving the book holds its lock until release_lock.
hold_lock() {
    rm -f "$work/holding"
    /usr/bin/python3 - "$(dirname "$1")/.$(basename "$1").lock" "$work/holding" <<'PY' &
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o644)
os.write(fd, b"albumen save lock\n")
fcntl.flock(fd, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
while os.path.exists(sys.argv[2]):
    time.sleep(0.1)
os.unlink(sys.argv[1])
PY
    holder=$!
    wait_file "$work/holding" "the other program to hold the lock"
}
release_lock() {
    rm -f "$work/holding"
    wait "$holder"
}
# save_untitled_as <name>: Ctrl+S on a book never saved, the name typed in the save dialog
# (which opens in the projects folder).
save_untitled_as() {
    keys ctrl+s
    wait_window '^Save' >/dev/null
    keys ctrl+a
    xdotool type --delay 20 "$1"
    keys Return
}
# wait_and_cancel <language> <book being saved>: the progress window of the waiting save,
# five shots 0.7 s apart that must not all be alike, then Escape (its Cancel) and the
# message that the save was cancelled.
wait_and_cancel() {
    progress=$(wait_window "^$(lng_text "$1" TxtSavePhotobook)\$")
    # The shots compare the window's pictures over time: they start once it is painted (more
    # than one colour).
    painted() {
        [ "$(import -window "$progress" png:- 2>/dev/null | convert - -format '%k' info:)" -gt 1 ] 2>/dev/null
    }
    wait_until "the waiting save's window to be painted" painted
    i=1
    while [ $i -le 5 ]; do
        import -window "$progress" "$work/shots/$1-waiting-$i.png" \
            || fail "no shot of the waiting save"
        sleep 0.7
        i=$((i + 1))
    done
    import -window root "$work/shots/$1-waiting-screen.png"
    distinct=$(for f in "$work"/shots/"$1"-waiting-[1-5].png; do
        convert "$f" rgba:- | md5sum
    done | sort -u | wc -l)
    echo "$1: distinct pictures of the waiting window: $distinct of 5"
    [ "$distinct" -ge 2 ] || fail "the waiting save's window did not repaint"
    [ -f "$2" ] && fail "the save wrote the book while another save held it"
    xdotool windowfocus --sync "$progress" 2>/dev/null
    keys Escape
    info="^$(lng_text "$1" TxtMsgDlgInformation)\$"
    wait_window "$info" >/dev/null
    import -window root "$work/shots/$1-cancelled.png"
    dismiss "$info" Return
    [ -f "$2" ] && fail "a cancelled save wrote the book"
}

# English: a new book saved as Trip.bri while another program saves Trip.bri.
hold_lock "$book"
new_book
save_untitled_as Trip.bri
wait_and_cancel English "$book"
main=$(wait_window 'Untitled')

# The other save ends: the same save goes through.
release_lock
save_untitled_as Trip.bri
wait_window '^Tip$' >/dev/null
import -window root "$work/shots/saved.png"
dismiss '^Tip$' Escape
main=$(wait_window ' - Trip$')
[ -f "$book" ] || fail "no Trip.bri after the other save ended"
exit_program "$main" "after the book was saved"

# German: the book opened and saved as Reise.bri while another program saves Reise.bri.
user_settings common language German
other="$projects/Reise.bri"
hold_lock "$other"
start "$book"
dismiss "^$(lng_text German frmUpdate-Caption)\$" Return
main=$(wait_window ' - Trip$')
# File > Save as, by the menus' access keys
keys_in "$main" alt+d u
window_over "$main" "the save-as dialog" >/dev/null
keys ctrl+a
xdotool type --delay 20 "Reise.bri"
keys Return
wait_and_cancel German "$other"
main=$(wait_window ' - Trip$')
release_lock

# Another copy of the program saves Trip.bri meanwhile (a book of its own put in place by a
# rename): saving asks first. Cancel leaves their book; "Save anyway" replaces it.
/usr/bin/python3 - "$book" <<'PY' || fail "the other copy's save could not be made"
import os, shutil, sys, zipfile
theirs = sys.argv[1] + ".theirs"
shutil.copyfile(sys.argv[1], theirs)
with zipfile.ZipFile(theirs, "a") as book:
    book.writestr("theirs.txt", "the other copy's change")
os.replace(theirs, sys.argv[1])
PY
theirs=$(md5sum <"$book")
warning="^$(lng_text German TxtMsgDlgWarning)\$"
keys_in "$main" ctrl+s
wait_window "$warning" >/dev/null
import -window root "$work/shots/German-changed-on-disk.png"
# Enter gives the answer that loses nothing: the save dialog for another name
dismiss "$warning" Return
wait_window '^(Speichern unter|Save As)' >/dev/null
sleep 0.5
import -window root "$work/shots/German-changed-on-disk-enter.png"
dismiss '^(Speichern unter|Save As)' Escape
main=$(wait_window ' - Trip$')
[ "$(md5sum <"$book")" = "$theirs" ] || fail "Enter on the question replaced their book"
keys ctrl+s
dismiss "$warning" Escape
main=$(wait_window ' - Trip$')
[ "$(md5sum <"$book")" = "$theirs" ] || fail "the book was replaced though the save was cancelled"
# "Save anyway", the button before the default one
keys ctrl+s
wait_window "$warning" >/dev/null
sleep 0.5
keys shift+Tab space
dismiss "^$(lng_text German frmTips-Caption)$" Escape
main=$(wait_window ' - Trip$')
[ "$(md5sum <"$book")" != "$theirs" ] || fail "Save anyway did not replace the book"
/usr/bin/python3 -c 'import sys, zipfile; sys.exit("theirs.txt" in zipfile.ZipFile(sys.argv[1]).namelist())' \
    "$book" || fail "the saved book still holds the other copy's entry"
# File > Exit by the German menus' access keys (Datei > Beenden)
keys_in "$main" alt+d b
wait_end "after the book was saved"
echo "PASSED"
