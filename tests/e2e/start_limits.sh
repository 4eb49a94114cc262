#!/usr/bin/env bash
# Starts under an address-space limit (prlimit --as) and, where the scenario runs as root,
# under a limit on the processes of a user of its own, who has no other process (prlimit
# --nproc): each start either opens its main window, where a new book is filled from a
# folder of photos by the auto-fill window, saved, read back and left by File > Exit with
# code 0, or says why it cannot (its threads message in its message window, or on stderr
# where no window can be shown) and ends with code 6. A start that waits (no window, no word
# and no end within the harness's limit of a step), a frozen auto-fill, a crash or any other
# end fails the scenario. 420 and 320 MB and 16 or 64 processes must open the main window; one
# process can show no window and must say so on stderr.
# By default a few limits of each band; with "every" as third argument every process limit
# from 1 to 16 and every address-space limit from 420 MB down to 200 MB in steps of 10 MB.
# Each start plays on a display of its own, ALBUMEN_START_LIMITS_DISPLAYS of them at once
# (default: two, or half the processors for every limit). Skips (code 77) without Xvfb,
# xdotool, ImageMagick or prlimit.
#   start_limits.sh <albumen executable> <work folder> [every]
# Per limit: <work folder>/<limit>/{log,outcome,<limit>.err,report.jsonl} and shots/<limit>-
# {main,filled,saved,message}.png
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
    need_tools Xvfb xdotool convert import prlimit /usr/bin/python3
    fresh_work "$work"
    export LC_ALL=C.UTF-8
    limits="as420 as320 as270 as200"
    # Only root can start the program as a user of its own, whose processes the limit counts.
    as_other_user=no
    if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
        as_other_user=yes
        # One process: not even the probe of the threads runs. Four: the threads message
        # itself waited for ever for a thread it could not have. Five and nine: the message
        # window's fewest and the most that still cannot open the main window. Sixty-four:
        # room to spare for the main window and the auto-fill's workers on any machine.
        limits="$limits nproc1 nproc4 nproc5 nproc9 nproc64"
    fi
    displays=${ALBUMEN_START_LIMITS_DISPLAYS:-2}
    if [ "${3:-}" = every ]; then
        limits=$(seq -f 'as%g' 420 -10 200)
        [ $as_other_user = no ] || limits="$(seq -f 'nproc%g' 1 16) $limits"
        displays=${ALBUMEN_START_LIMITS_DISPLAYS:-$(($(nproc) / 2 > 1 ? $(nproc) / 2 : 1))}
    fi
    [ $as_other_user = yes ] ||
        echo "the process limits are not tried: only root can start the program as a user of its own"
    # A folder of photos for the auto-fill: nine, more than the thumbnail makers of a small
    # machine, so that they queue.
    sample_photos "$work/photos" 120
    for i in 4 5 6 7 8 9; do cp "$work/photos/photo$((i % 3 + 1)).jpg" "$work/photos/photo$i.jpg"; done
    chmod -R a+rX "$work"

    # play <limit>: one start on a display of its own, in a network namespace of its own
    # where the system allows it (the single-instance socket is machine-wide otherwise).
    play() {
        local limit=$1 started
        mkdir -p "$work/$limit/shots"
        started=$(now)
        if unshare -n true 2>/dev/null; then
            QT_QPA_PLATFORM=xcb on_own_display "$work/$limit" unshare -n "$0" "$program" \
                "$work/$limit" --inner "$limit" >"$work/$limit/log" 2>&1
        else
            QT_QPA_PLATFORM=xcb on_own_display "$work/$limit" "$0" "$program" "$work/$limit" \
                --inner "$limit" >"$work/$limit/log" 2>&1
        fi
        echo "$(($(now) - started))" >"$work/$limit/ms"
    }
    for limit in $limits; do
        while [ "$(jobs -rp | wc -l)" -ge "$displays" ]; do wait -n; done
        play "$limit" &
    done
    wait

    failed=0
    for limit in $limits; do
        outcome=$(cat "$work/$limit/outcome" 2>/dev/null)
        printf '%-9s %6s ms  %s\n' "$limit" "$(cat "$work/$limit/ms" 2>/dev/null)" \
            "${outcome:-FAILED: $(grep -m1 FAILED "$work/$limit/log" | cut -c9-)}"
        [ -n "$outcome" ] || failed=$((failed + 1))
    done
    expect() {
        [ ! -e "$work/$1/ms" ] || grep -q "^$2" "$work/$1/outcome" 2>/dev/null ||
            { echo "FAILED: under $1 $3" >&2 && failed=$((failed + 1)); }
    }
    expect as420 works "the main window must open"
    expect as320 works "the main window must open and the book be filled"
    expect nproc16 works "the main window must open"
    expect nproc64 works "the main window must open"
    expect nproc1 "said why on stderr" "no window can be shown: the threads message belongs on stderr"
    [ "$failed" -eq 0 ] || { echo "FAILED: $failed of the starts (their logs in $work/<limit>/log)" >&2; exit 1; }
    echo "PASSED"
    exit 0
fi

. "$(dirname "$0")/harness.sh"
limit=$4
base=$work
mkdir -p "$base/home/Pictures" "$base/config" "$base/data" "$base/cache" "$base/runtime" "$base/tmp"
cp "$work/../photos/"* "$base/home/Pictures/"
chmod 700 "$base/runtime"
export HOME="$base/home" XDG_CONFIG_HOME="$base/config" XDG_DATA_HOME="$base/data"
export XDG_CACHE_HOME="$base/cache" XDG_RUNTIME_DIR="$base/runtime" TMPDIR="$base/tmp"
export ALBUMEN_WINDOW_REPORT="$base/report.jsonl"
photos=$(ls "$HOME/Pictures" | wc -l)

# A user's process limit counts every thread of the user's: a user of the start's own, with
# no other process, makes the count exact. The id is held by a lock (a file per id beside
# the displays' locks) for as long as the start runs, so that starts played at the same time,
# by this scenario or another, never share one.
own_user() {
    local locks id
    locks=$(display_lock_folder)
    for ((id = 70000; id < 80000; id++)); do
        (umask 0 && : >>"$locks/user-$id") 2>/dev/null
        [ -f "$locks/user-$id" ] && [ -r "$locks/user-$id" ] || continue
        exec {user_lock}<"$locks/user-$id"
        if flock -n "$user_lock" && ! pgrep -U "$id" >/dev/null; then
            owner=$id
            return 0
        fi
        exec {user_lock}<&-
    done
    fail "no user id from 70000 to 79999 is free"
}
case $limit in
as*)
    option="--as=$((${limit#as} * 1000000))"
    as_user=()
    ;;
nproc*)
    option="--nproc=${limit#nproc}"
    own_user
    chown -R "$owner:$owner" "$base"
    chmod 755 "$base"
    as_user=(setpriv --reuid="$owner" --regid="$owner" --clear-groups)
    ;;
esac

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
# says_why <outcome>: the start ended, or shows the message window: the message names the
# threads it needs; Enter ends the program. Either way it ends with 6.
says_why() {
    local code
    if [ "$1" = '^Error$' ]; then
        reported_since 0 'needs [0-9]* threads at the same time' "the threads message under $limit"
        import -window root "$work/shots/$limit-message.png"
        dismiss '^Error$' Return
        wait_end "after the message under $limit"
    fi
    wait "$pid" 2>/dev/null
    code=$?
    # A crash also ends with a code other than 0: only the program's own word counts.
    if [ "$1" = ended ]; then
        grep -q 'cannot start: it needs [0-9]* threads' "$work/$limit.err" ||
            fail "$limit: the program ended with $code without saying why: $(tail -c 600 "$work/$limit.err")"
    fi
    [ "$code" -eq 6 ] || fail "$limit: the program said why it cannot start, and ended with $code, not 6"
    echo "said why $([ "$1" = ended ] && echo on stderr || echo in its message window), ended with 6" >"$work/outcome"
}
# next_page <window> <widget>: Return (the default button, Next) turns the auto-fill window
# to the page whose heading is the widget, once the program has looked at it.
next_page() {
    local before
    before=$(report_lines)
    keys_in "$1" Return
    reported_since "$before" "\"widget\":\"Notebook/QWidget/$2\"" "the auto-fill page of $2 under $limit"
}
# works: the main window: a new book filled from the folder of photos by the auto-fill
# window, saved, read back, and the program left by File > Exit.
works() {
    local fill book code placed
    wait_window '^New photo book$' >/dev/null
    keys space Home alt+n Home alt+c
    # The question whether to fill the new book: OK.
    dismiss '^Confirm$' Return
    fill=$(wait_window '^Auto fill$')
    next_page "$fill" labInfo11
    next_page "$fill" labInfo21
    keys_in "$fill" Return
    # The window closes once the book is filled; a message over it (no photo found, an
    # error) fails the start at once.
    filled() {
        local a
        shown "$fill" || return 0
        a=$(newest_window '^(Error|Warning|Information)$')
        [ -z "$a" ] || fail "$limit: the auto-fill said: $(grep '"kind":"text"' "$ALBUMEN_WINDOW_REPORT" |
            grep -v '"form":"frmAutoFill"' | tail -3 | tr '\n' ' ')"
        return 1
    }
    wait_until "the auto-fill under $limit to fill the book" filled
    main=$(wait_window 'Untitled')
    import -window root "$work/shots/$limit-filled.png"
    # The book is filled under the progress window for a moment after the auto-fill window
    # closed, and a command given then is refused: Ctrl+S again every second and a half
    # until the Save dialog opens, to the main window, which the closing progress window may
    # have left without the keys.
    local asked=0
    save_asked() {
        [ -n "$(newest_window '^Save')" ] && return 0
        if [ $(($(now) - asked)) -ge 1500 ]; then
            give_keys "$main"
            keys ctrl+s
            asked=$(now)
        fi
        return 1
    }
    wait_until "the Save dialog under $limit" save_asked
    answer_save_dialog "Limit $limit.bri"
    main=$(wait_window " - Limit $limit\$")
    import -window root "$work/shots/$limit-saved.png"
    book="$HOME/Documents/Albumen/Projects/Limit $limit.bri"
    # Every photo of the folder is in the saved book: its description names each source.
    placed=$(/usr/bin/python3 - "$book" <<'PY'
import re, sys, zipfile
password = "vq518\u00e47;:nuw9tb6062m\u00e4\u00f6".encode("latin-1")
description = zipfile.ZipFile(sys.argv[1]).read("project.dat", pwd=password)
print(len(set(re.findall(rb"(?m)^source=.*/Pictures/(photo\d+\.jpg)\r?$", description))))
PY
    ) || fail "$limit: no whole book saved at $book"
    [ "$placed" -eq "$photos" ] || fail "$limit: the saved book holds $placed of the $photos photos"
    exit_program "$main" "after File > Exit under $limit"
    wait "$pid" 2>/dev/null
    code=$?
    [ "$code" -eq 0 ] || fail "$limit: File > Exit ended with $code"
    echo "works: main window, a book filled with $placed photos, saved ($(stat -c %s "$book") bytes), File > Exit" >"$work/outcome"
}

"${as_user[@]}" prlimit "$option" "$program" 2>"$work/$limit.err" &
pid=$!
while :; do
    outcome=$(await "the next window or the end under $limit" \
        '^Welcome$' '^Tip$' '^New photo book$' '^Error$')
    case $outcome in
    '^Welcome$') pass_welcome ;;
    '^Tip$') dismiss '^Tip$' Escape ;;
    *) break ;;
    esac
done
if [ "$outcome" = '^New photo book$' ]; then
    works
else
    says_why "$outcome"
fi
cat "$work/outcome"
