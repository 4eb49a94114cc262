#!/usr/bin/env bash
# A step that fails inside a command substitution, as w=$(wait_window ...) does, fails the
# scenario: the script must not go on to its end and pass.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/shots"
cat >"$work/scenario.sh" <<SCRIPT
source "$(dirname "$0")/harness.sh"
work="$work"
pid=
w=\$(fail "a window that never came")
echo "went on after the failed step"
exit 0
SCRIPT
output=$(bash "$work/scenario.sh" 2>&1)
status=$?
if [ $status -eq 0 ] || grep -q "went on" <<<"$output"; then
    echo "FAILED: the scenario went on after a failed step (status $status): $output" >&2
    exit 1
fi
echo "PASSED: the failed step ended the scenario with status $status"
