#!/bin/sh
# Starts the built program the way a person does, in a fresh home and on an off-screen
# screen of 1280 x 1024, and lets it close its main window by itself after a moment.
#   start_program.sh <albumen executable> <work folder>
set -e
program="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work/home" "$work/config" "$work/data" "$work/cache" "$work/runtime" "$work/tmp"
chmod 700 "$work/runtime"
cat >"$work/screen.json" <<JSON
{ "screens": [ { "name": "screen", "x": 0, "y": 0, "width": 1280, "height": 1024,
  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] }
JSON
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
# The program's temporary folder is one per user and title, and the copy that made it deletes
# it when it ends: copies that other tests run at the same time must not share it.
export TMPDIR="$work/tmp"
export QT_QPA_PLATFORM="offscreen:configfile=$work/screen.json"
export ALBUMEN_CLOSE_AFTER_MS=1500
# Its own network namespace where it can have one: the single-instance socket is machine-wide
# otherwise, and another copy of the program running on this machine would take the start.
if unshare -n true 2>/dev/null; then
    exec unshare -n timeout 60 "$program"
fi
exec timeout 60 "$program"
