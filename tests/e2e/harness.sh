# Helpers of the scripts that play a person at the program under Xvfb with xdotool. The
# script sets `work` (its folder, with shots/) and `pid` (the program it started).

fail() {
    echo "FAILED: $*"
    import -window root "$work/shots/failure.png" 2>/dev/null
    kill "$pid" 2>/dev/null
    exit 1
}
now() { date +%s%3N; }
# The newest visible window whose title matches, focused.
wait_window() {
    w=$(timeout 30 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | tail -1)
    [ -n "$w" ] || fail "no window \"$1\""
    xdotool windowfocus --sync "$w" 2>/dev/null || xdotool windowfocus "$w"
    sleep 0.4
    echo "$w"
}
keys() {
    for k in "$@"; do
        xdotool key --clearmodifiers "$k"
        sleep 0.3
    done
}
# The welcome window of the start-up: Enter is its start button. Pressed again while the
# window stays, in case the key came before the window had the focus.
pass_welcome() {
    w=$(wait_window '^Welcome$')
    for attempt in 1 2 3; do
        keys Return
        i=0
        while [ $i -lt 25 ]; do
            xdotool search --onlyvisible --name '^Welcome$' >/dev/null 2>&1 || return 0
            i=$((i + 1))
            sleep 0.2
        done
        xdotool windowfocus --sync "$w" 2>/dev/null
    done
    fail "the welcome window did not close on Enter"
}
# Waits for the program to end (20 seconds at most); the words say when it should have.
wait_end() {
    i=0
    while kill -0 "$pid" 2>/dev/null; do
        i=$((i + 1))
        [ $i -lt 100 ] || fail "the program did not end${1:+ $1}"
        sleep 0.2
    done
}
