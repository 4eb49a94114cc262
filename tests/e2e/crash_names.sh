#!/usr/bin/env bash
# A fatal signal while the program waits for the user: the crash report it leaves names the
# program's own functions in its backtrace (support reads these reports without the
# program's debug files), not bare offsets. Skips (code 77) without Xvfb or xdotool.
#   crash_names.sh <albumen executable> <work folder>
set -u
program=$(realpath "$1")
work="$2"

if [ "${3:-}" != "--inner" ]; then
    . "$(dirname "$0")/harness.sh"
    need_tools Xvfb xdotool
    fresh_work "$work"
    inner_on_own_display "$0" "$program" "$work" own-network
    exit $?
fi

. "$(dirname "$0")/harness.sh"

start 2>"$work/stderr.txt"
# Any window of the program: it is then in its event loop, where a person's crash comes.
wait_window . >/dev/null
kill -SEGV "$pid"
wait_end "after SIGSEGV"
reports=$(grep -rl "Backtrace:" "$XDG_DATA_HOME" "$work/stderr.txt" 2>/dev/null)
[ -n "$reports" ] || fail "no crash report with a backtrace (stderr: $(head -c 400 "$work/stderr.txt"))"
echo "reports: $reports"
# "albumen(_ZN7albumen12ProgramEntryEiPPc+0x80f)[0x...]" rather than "albumen(+0x1a2b3c)[0x...]".
grep -h "albumen(" $reports | head -8
grep -qE "albumen\(_ZN7albumen[0-9]+[A-Za-z_]" $reports ||
    fail "the backtrace names none of the program's functions"
echo "PASSED"
