#!/usr/bin/env bash
# Two users' scenarios one after the other on one machine: the display lock files the first
# leaves behind (under its umask, or readable by nobody else) never keep the second from a
# free display.
program="$1"
work="$2"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/harness.sh"
need_tools Xvfb xdotool flock setpriv
[ "$(id -u)" -eq 0 ] || { echo "SKIP: only root can play a second user"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
chmod 755 "$work"
# A lock folder of the scenario's own, so the files made here disturb no other test.
locks="$work/displays"
mkdir -m 1777 "$locks"
other=4242

# This user's earlier run at -j5: five numbers taken side by side, their files made under
# a umask that closes them to others, and one another user made readable by nobody else.
for i in 1 2 3 4 5; do
    mkdir -p "$work/first$i"
    (umask 022 && x_displays="$locks" on_own_display "$work/first$i" \
        sh -c 'sleep 2; xdotool getdisplaygeometry' >"$work/first$i/out") &
done
wait
for i in 1 2 3 4 5; do
    grep -Eq '^[0-9]+ [0-9]+$' "$work/first$i/out" || fail "run $i of the first user had no display"
done
chmod 644 "$locks"/20[1-4]
chmod 600 "$locks/200" && chown "$((other + 1)):$((other + 1))" "$locks/200"
echo "lock files left by the first user: $(ls -l "$locks" | tail -n +2 | awk '{print $1, $3, $9}' | tr '\n' ';')"

# The second user, with a home and work folder of its own and the harness copied where it can
# read it.
second="$work/second"
mkdir -p "$second"
cp "$here/harness.sh" "$second/"
chown -R "$other:$other" "$second"
setpriv --reuid="$other" --regid="$other" --clear-groups env HOME="$second" \
    TMPDIR="$second" bash -c '
        . "$1/harness.sh"
        x_displays="$2" on_own_display "$1" xdotool getdisplaygeometry' _ "$second" "$locks" \
    >"$second/out" 2>"$second/errors"
code=$?
[ $code -eq 0 ] && grep -Eq '^[0-9]+ [0-9]+$' "$second/out" \
    || fail "the second user had no display ($code): $(cat "$second/errors")"
echo "PASSED: the second user took $(cat "$second/display" 2>/dev/null | sed 's/^/:/')"
