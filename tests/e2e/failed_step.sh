#!/usr/bin/env bash
# A step that fails inside a command substitution, as w=$(wait_window ...) does, fails the
# scenario: the script must not go on to its end and pass. The scenario is played as ctest
# plays the real ones: started by its path (its first line names the shell), with the
# program and a work folder, and run again on a display of its own for its steps. It is
# played under every first line the scenarios beside it have, and under /bin/sh, which must
# not let a failed step through either.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/harness.sh"
need_tools Xvfb
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

shells=$( (head -qn1 "$here"/*.sh; echo '#!/bin/sh') | grep '^#!' | sort -u)
failures=0
n=0
while read -r shebang; do
    n=$((n + 1))
    scenario="$root/scenario$n.sh"
    cat >"$scenario" <<SCRIPT
$shebang
set -u
program="\$1"
work="\$2"
if [ "\${3:-}" != "--inner" ]; then
    . "$here/harness.sh"
    inner_on_own_display "\$0" "\$program" "\$work"
    exit \$?
fi
. "$here/harness.sh"
pid=
w=\$(fail "a window that never came")
echo "went on after the failed step"
exit 0
SCRIPT
    chmod +x "$scenario"
    mkdir -p "$root/work$n/shots"
    output=$("$scenario" /bin/true "$root/work$n" 2>&1)
    status=$?
    if [ $status -eq 0 ] || grep -q "went on" <<<"$output"; then
        echo "FAILED: under $shebang the scenario went on after a failed step (status $status): $output" >&2
        failures=$((failures + 1))
    else
        echo "under $shebang the failed step ended the scenario with status $status"
    fi
done <<<"$shells"
[ $failures -eq 0 ] || exit 1
echo "PASSED"
