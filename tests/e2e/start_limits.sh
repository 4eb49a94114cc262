#!/usr/bin/env bash
# Starts under an address-space limit (prlimit --as) and, where the scenario runs as root,
# under a limit on the processes of a user of its own (prlimit --nproc): each start either
# opens its main window, where a book is made and saved, or says why it cannot (in its message
# window, or on stderr where no window can be shown) and ends with a code other than 0. A
# start that shows no main window and says nothing, waiting for ever, fails the scenario, as
# does a crash. 420 MB must open the main window. Skips (code 77) without Xvfb, xdotool,
# ImageMagick or prlimit.
#   start_limits.sh <albumen executable> <work folder>
# Screenshots: <work folder>/shots/<limit>-{main,saved,message}.png
set -u
program=$(realpath "$1")
work="$2"

if [ "${3:-}" != "--inner" ]; then
    . "$(dirname "$0")/harness.sh"
    # AddressSanitizer maps terabytes of address space for its shadow memory as the program
    # starts, which no limit of a few hundred MB leaves room for.
    if [ -n "${ALBUMEN_E2E_SANITIZED:-}" ]; then
        echo "SKIP: a build with AddressSanitizer cannot start under an address-space limit"
        exit 77
    fi
    need_tools Xvfb xdotool import prlimit /usr/bin/python3
    fresh_work "$work"
    export LC_ALL=C.UTF-8
    inner_on_own_display "$0" "$program" "$work" own-network
    exit $?
fi

. "$(dirname "$0")/harness.sh"

# limited <what> <prlimit option> <command...>: the program under the limit, in the
# background, its process id in `pid` (prlimit and setpriv become the program), its stderr
# in $work/<what>.err.
limited() {
    local what=$1 option=$2
    shift 2
    "$@" prlimit "$option" "$program" 2>"$work/$what.err" &
    pid=$!
}
# await <what> <title pattern...>: waits for a visible window whose title matches one of the
# patterns, or for the program's end; prints the pattern, or "ended".
await() {
    local what=$1 found=""
    shift
    seen() {
        local p
        for p in "$@"; do
            [ -n "$(newest_window "$p")" ] && found=$p && return 0
        done
        kill -0 "$pid" 2>/dev/null || { found=ended; return 0; }
        return 1
    }
    wait_until "$what" seen "$@"
    echo "$found"
}
# says_why <what> <outcome>: the start ended, or shows the message window: the message names
# the threads it needs; Enter ends the program, with a code other than 0.
says_why() {
    local what=$1 code
    if [ "$2" = '^Error$' ]; then
        reported_since 0 'needs [0-9]* threads at the same time' "the message of $what"
        import -window root "$work/shots/$what-message.png"
        dismiss '^Error$' Return
        wait_end "after the message of $what"
    fi
    wait "$pid" 2>/dev/null
    code=$?
    [ "$code" -ne 0 ] || fail "$what ended with 0 without its main window"
    # A crash also ends with a code other than 0: only the program's own word counts.
    if [ "$2" = ended ]; then
        grep -q 'cannot start: it needs [0-9]* threads' "$work/$what.err" ||
            fail "$what ended with $code without saying why: $(tail -c 600 "$work/$what.err")"
    fi
    echo "$what: said why it cannot start ($([ "$2" = ended ] && echo on stderr || echo in its message window)), ended with $code"
}
# works <what>: the main window of the started program: a book made with the assistant,
# saved, read back whole, and the program left by File > Exit.
works() {
    local what=$1 book code
    wait_window '^New photo book$' >/dev/null
    keys space Home alt+n Home alt+c
    dismiss '^Confirm$' Escape
    main=$(wait_window 'Untitled')
    import -window root "$work/shots/$what-main.png"
    keys ctrl+s
    wait_window 'Save' >/dev/null
    keys ctrl+a
    xdotool type --delay 20 "Limit $what.bri"
    keys Return
    # The order reminder after the first save of a fresh home.
    dismiss '^Tip$' Escape
    main=$(wait_window " - Limit $what\$")
    import -window root "$work/shots/$what-saved.png"
    book="$HOME/Documents/Albumen/Projects/Limit $what.bri"
    # The archive's entries are encrypted: its directory is read whole and names the book.
    /usr/bin/python3 -c 'import sys, zipfile; assert "project.dat" in zipfile.ZipFile(sys.argv[1]).namelist()' "$book" ||
        fail "$what saved no whole book at $book"
    exit_program "$main" "after File > Exit under $what"
    wait "$pid" 2>/dev/null
    code=$?
    [ "$code" -eq 0 ] || fail "$what: File > Exit ended with $code"
    echo "$what: main window, a book made and saved ($(stat -c %s "$book") bytes)"
}
# try_start <what> <prlimit option> [command...]: a start under the limit with a fresh home
# and settings of its own, followed to its main window or to its word why not.
try_start() {
    local what=$1 option=$2 outcome base="$work/$1"
    shift 2
    mkdir -p "$base/home" "$base/config" "$base/data" "$base/cache" "$base/runtime" "$base/tmp"
    chmod 700 "$base/runtime"
    export HOME="$base/home" XDG_CONFIG_HOME="$base/config" XDG_DATA_HOME="$base/data"
    export XDG_CACHE_HOME="$base/cache" XDG_RUNTIME_DIR="$base/runtime" TMPDIR="$base/tmp"
    export ALBUMEN_WINDOW_REPORT="$base/report.jsonl"
    [ -z "${owner:-}" ] || chown -R "$owner:$owner" "$base"
    limited "$what" "$option" "$@"
    while :; do
        outcome=$(await "the next window or the end under $what" \
            '^Welcome$' '^Tip$' '^New photo book$' '^Error$')
        case $outcome in
        '^Welcome$') pass_welcome ;;
        '^Tip$') dismiss '^Tip$' Escape ;;
        *) break ;;
        esac
    done
    if [ "$outcome" = '^New photo book$' ]; then
        works "$what"
        outcome=works
    else
        says_why "$what" "$outcome"
    fi
    eval "outcome_$what=\$outcome"
}

for limit in 420000000 300000000 200000000; do
    try_start "as$((limit / 1000000))mb" "--as=$limit"
done
[ "$outcome_as420mb" = works ] || fail "no main window under an address-space limit of 420 MB"

# A user's process limit counts every thread of the user's: a user of the scenario's own,
# with no other process, makes the count exact. Only root can start as another user.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
    owner=$((60000 + $$ % 5000))
    while pgrep -U "$owner" >/dev/null; do owner=$((owner + 1)); done
    chmod 755 "$work"
    for processes in 2 6 64; do
        try_start "nproc$processes" "--nproc=$processes" \
            setpriv --reuid="$owner" --regid="$owner" --clear-groups
    done
    [ "$outcome_nproc2" = ended ] || fail "two processes: no word on stderr ($outcome_nproc2)"
    [ "$outcome_nproc6" = '^Error$' ] || fail "six processes: no message window ($outcome_nproc6)"
    [ "$outcome_nproc64" = works ] || fail "64 processes: no main window ($outcome_nproc64)"
else
    echo "the process limits are not tried: only root can start the program as a user of its own"
fi
echo "PASSED"
