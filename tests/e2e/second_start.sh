#!/usr/bin/env bash
# Start-up under a real X server: the splash with its build line, the start with and without
# the splash in milliseconds, and a second start handing its book over to the running
# program (also while a modal window is open there, for a name in other scripts, and to a
# program running in another network namespace). Skips
# (code 77) without Xvfb, xdotool or ImageMagick.
#   second_start.sh <albumen executable> <work folder>
# Screenshots: <work folder>/shots/{splash,handed-over,greek}.png
set -u
program=$(realpath "$1")
work="$2"

if [ "${3:-}" != "--inner" ]; then
    . "$(dirname "$0")/harness.sh"
    need_tools Xvfb xdotool convert import /usr/bin/python3
    fresh_work "$work"
    export LC_ALL=C.UTF-8
    # Both starts share one network namespace of their own where the system allows it.
    inner_on_own_display "$0" "$program" "$work" own-network
    exit $?
fi

. "$(dirname "$0")/harness.sh"
# The main window (the one that is maximised, 1280 wide) and its name.
main_window() {
    for w in $(xdotool search --onlyvisible --name 'Albumen Photo Book' 2>/dev/null); do
        if xdotool getwindowgeometry "$w" | grep -q 'Geometry: 1280x'; then
            echo "$w"
            return
        fi
    done
}
main_title() {
    w=$(main_window)
    [ -n "$w" ] && xdotool getwindowname "$w"
}
# File > Exit in the main window.
quit_program() {
    w=$(main_window)
    [ -n "$w" ] || fail "no main window to close"
    exit_program "$w"
}
# Runs a command and prints "<exit code> <milliseconds> <milliseconds of CPU time>": the CPU
# time of all its threads, which the machine's load leaves as it is, where the time on the
# wall grows with the load (and with the load of the running copy that answers it). The
# command is stopped (code 124) only at a step's limit, as a guard against a start that
# hangs; its end is a state, waited for.
timed_run() {
    /usr/bin/python3 - "$wait_limit" "$@" <<'PY'
import os, signal, subprocess, sys, time
limit = int(sys.argv[1])
start = time.monotonic()
child = subprocess.Popen(sys.argv[2:])
while True:
    pid, status, usage = os.wait4(child.pid, os.WNOHANG)
    if pid:
        code = os.waitstatus_to_exitcode(status)
        code = 128 - code if code < 0 else code
        break
    if time.monotonic() - start > limit:
        child.send_signal(signal.SIGKILL)
        _, _, usage = os.wait4(child.pid, 0)
        code = 124
        break
    time.sleep(0.005)
cpu = int((usage.ru_utime + usage.ru_stime) * 1000)
print(code, int((time.monotonic() - start) * 1000), cpu)
PY
}
# A second start: it hands its arguments over and ends by itself (one that kept a window of
# its own would be stopped at the step's limit), with 0, after less than one and a half seconds
# of CPU time (of the build's pace; 0.5 to 0.7 s on a build as shipped).
second_start() {
    result=$(timed_run "$program" "$@")
    set -- ${result:-127 0 0} "$@"
    code=$1 took=$2 cpu=$3
    shift 3
    [ "$code" -eq 0 ] || fail "the second start ended with $code"
    [ "$cpu" -lt $((1500 * slowness)) ] ||
        fail "the second start took $cpu ms of CPU time ($took ms on the wall)"
    echo "second start with '$*': ended with 0 after $cpu ms of CPU time ($took ms on the wall)"
}
wait_title() {
    local title=$1
    titled() { main_title | grep -q -- "$title"; }
    wait_until "the main window's title \"$1\"" titled
}

# --- the splash, its build line, and the time to the first idle with and without it
printf '[autostart]\r\nsplash=0\r\nupdatecheck=0\r\n' >"$work/nosplash.INI"
"$program" &
pid=$!
# The welcome window comes first, with no splash yet; its start button (Enter) goes on to
# the splash.
wait_window '^Welcome$' >/dev/null
for w in $(xdotool search --onlyvisible --name 'Albumen Photo Book' 2>/dev/null); do
    xdotool getwindowgeometry "$w" | grep -q 'Geometry: 500x320' && fail "a splash before the welcome window"
done
t0=$(now)
pass_welcome
splash=""
# A busy machine may take a while to start the program; the splash then stays 3000 ms.
while [ -z "$splash" ] && [ $(( $(now) - t0 )) -lt $((wait_limit * 1000)) ]; do
    for w in $(xdotool search --onlyvisible --name 'Albumen Photo Book' 2>/dev/null); do
        xdotool getwindowgeometry "$w" | grep -q 'Geometry: 500x320' && splash=$w
    done
    sleep 0.05
done
[ -n "$splash" ] || fail "no splash window of 500 x 320"
eval "$(xdotool getwindowgeometry --shell "$splash")"
# The build line "Build: 1" at (8, 302) of the picture; the strip beside it stays plain. A
# window just mapped on a loaded machine may not be painted yet: looked at again while the
# splash stays (it holds three seconds).
painted=""
i=0
while [ -z "$painted" ] && [ $i -lt 50 ]; do
    sleep 0.2
    import -window root "$work/shots/splash.png"
    ink=$(convert "$work/shots/splash.png" -crop "60x12+$((X + 8))+$((Y + 302))" -colorspace Gray -format '%[fx:minima]' info:)
    plain=$(convert "$work/shots/splash.png" -crop "60x12+$((X + 300))+$((Y + 302))" -colorspace Gray -format '%[fx:minima]' info:)
    awk -v a="$ink" -v b="$plain" 'BEGIN { exit !(a < 0.5 && b > 0.7) }' && painted=1
    xdotool getwindowname "$splash" >/dev/null 2>&1 || break
    i=$((i + 1))
done
echo "splash at $X,$Y: darkest grey under the build line $ink, beside it $plain"
[ -n "$painted" ] || fail "no build line at its place"
wait_window '^Tip$' >/dev/null
echo "Enter on the welcome window to the first idle with the splash: $(( $(now) - t0 )) ms (the splash holds 3000 ms)"
dismiss '^Tip$' Escape
dismiss '^New photo book$' Escape
wait_title 'Albumen Photo Book'
quit_program

t0=$(now)
"$program" "$work/nosplash.INI" &
pid=$!
# An autostart ini (upper-case ".INI") with splash=0: no splash window on the way.
until xdotool search --onlyvisible --name '^New photo book$' >/dev/null 2>&1; do
    for w in $(xdotool search --onlyvisible --name 'Albumen Photo Book' 2>/dev/null); do
        xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: 500x320' &&
            fail "a splash although the autostart ini switched it off"
    done
    [ $(( $(now) - t0 )) -lt $((wait_limit * 1000)) ] || fail "waited $wait_limit s for the assistant"
    sleep 0.05
done
wait_window '^New photo book$' >/dev/null
echo "start to the first idle without the splash: $(( $(now) - t0 )) ms"

# --- a book to hand over: made with the assistant and saved
keys space Home alt+n Home alt+c
dismiss '^Confirm$' Escape
wait_window 'Untitled' >/dev/null
keys ctrl+s
wait_window 'Save|Speichern' >/dev/null
keys ctrl+a
# The dialog opens in the empty projects folder: a bare name, which no entry there
# completes. A typed folder path brings the name completer up at a moment of its own, and
# Return then goes to its list rather than to the dialog.
xdotool type --delay 20 "Trip.bri"
keys Return
# The order reminder tip after the first save of a fresh home (modal: the title follows).
dismiss '^Tip$' Escape
wait_title ' - Trip'
quit_program
book="$HOME/Documents/Albumen/Projects/Trip.bri"
[ -f "$book" ] || fail "no Trip.bri"
greek="$HOME/Ferien Åland – Ελλάδα.bri"
cp "$book" "$greek"
printf 'not a photo' >"$HOME/photo.jpg"

# --- the first instance shows the assistant (modal) when the book comes
"$program" "$work/nosplash.INI" &
pid=$!
wait_window '^New photo book$' >/dev/null
cd "$(dirname "$book")" && second_start Trip.bri
# The book must not open under the modal window: nothing can be waited for that must not
# come, so the title is looked at a second after the hand-over.
sleep 1
main_title | grep -q ' - Trip' && fail "the book opened under the modal assistant"
dismiss '^New photo book$' Escape
wait_title ' - Trip'
import -window root "$work/shots/handed-over.png"
echo "handed over while the assistant was open: opened after it closed"

second_start "$greek"
wait_title ' - Ferien Åland – Ελλάδα'
import -window root "$work/shots/greek.png"
echo "handed over: $(main_title)"

second_start "$HOME/photo.jpg"
# A book that must not change: looked at a second after the hand-over.
sleep 1
main_title | grep -q ' - Ferien Åland – Ελλάδα' || fail "another argument changed the book"
echo "a non-book argument only activates"

quit_program

# --- the running copy in a network namespace of its own (a sandboxed start sharing the
# home and the temporary folder, where the abstract socket of this namespace cannot be seen):
# starts from here find it and hand over, and its book's working copy and its temporary
# folder keep every file.
# The copy's run folders: the book's working copy (its files and their checksums) and the
# temporary folder of the run.
run_files() {
    (cd "$XDG_DATA_HOME/Albumen/Program/tmp" && find . -type f -exec md5sum {} + | sort)
    (cd "$TMPDIR/albumen-$(id -u)" && find . -maxdepth 1 -type d -name 'Albumen-*' | sort)
}
unshare -n true 2>/dev/null || fail "no network namespace of its own can be had"
unshare -n "$program" "$work/nosplash.INI" &
pid=$!
dismiss '^New photo book$' Escape
second_start "$book"
wait_title ' - Trip'
run_folders() { run_files | grep -q '/run-[0-9]*/' && run_files | grep -q '^\./Albumen-[0-9]*$'; }
wait_until "a working copy of the book in a run folder and a temporary folder of the run" run_folders
before=$(run_files)
second_start "$HOME/photo.jpg"
# A book and files that must not change: looked at a second after the hand-over.
sleep 1
main_title | grep -q ' - Trip' || fail "the book changed"
[ "$(run_files)" = "$before" ] || fail "the running copy's files changed: $(run_files)"
second_start "$greek"
wait_title ' - Ferien Åland – Ελλάδα'
import -window root "$work/shots/other-namespace.png"
echo "handed over to a copy in another network namespace: $(main_title); $(echo "$before" | wc -l) files and folders of its run kept"
quit_program

# --- a crash report left by a run that ended in a fatal error is offered before the main
# window; sent (to the sample edition's placeholder host, which cannot be reached here) or
# not, it is gone afterwards and the start goes on.
pending="$XDG_DATA_HOME/Albumen/Program/crashreports/20261212-120000-000-4242"
mkdir -p "$pending"
printf 'Albumen crash report\nKind: signal\nClass: SIGSEGV\nMessage: fault address 0x0\nBacktrace:\n' \
    >"$pending/eurekalog.elf"
printf 'Load: \t/somewhere/Trip.bri\n' >"$pending/debug.log"
t0=$(now)
"$program" "$work/nosplash.INI" &
pid=$!
wait_window '^Error$' >/dev/null
xdotool search --onlyvisible --name '^New photo book$' >/dev/null 2>&1 && fail "the main window came first"
import -window root "$work/shots/pending-report.png"
dismiss '^Error$' Return
wait_window '^New photo book$' >/dev/null
echo "pending report offered, sent without a reachable server, start went on: $(( $(now) - t0 )) ms"
[ -d "$pending" ] && fail "the pending report is still there"
dismiss '^New photo book$' Escape
quit_program
echo "PASSED"
