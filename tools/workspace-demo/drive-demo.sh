#!/bin/sh
# Drives the workspace demo under Xvfb with xdotool and saves screenshots into the folder
# given (default: the current one): select a photo, drag it, resize it from its corner,
# Ctrl-drag another photo onto a third one, undo the swap.
# usage: drive-demo.sh path/to/workspace_demo [output-folder]
set -e
demo=$1
out=${2:-.}
display=:${DEMO_DISPLAY:-97}
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $app $xvfb 2>/dev/null' EXIT
export DISPLAY=$display QT_QPA_PLATFORM=xcb
sleep 1
"$demo" >/dev/null 2>&1 &
app=$!
sleep 3
xdotool search --sync --name "Albumen workspace demo" windowmove 0 0 windowfocus
sleep 1
shot() { import -window root "$out/$1.png"; }
drag() { # x1 y1 x2 y2 [modifier]
  [ -n "$5" ] && xdotool keydown "$5"
  xdotool mousemove "$1" "$2" mousedown 1
  i=1
  while [ $i -le 10 ]; do
    xdotool mousemove $(( $1 + ($3 - $1) * i / 10 )) $(( $2 + ($4 - $2) * i / 10 ))
    sleep 0.05
    i=$((i + 1))
  done
  xdotool mouseup 1
  [ -n "$5" ] && xdotool keyup "$5"
  sleep 0.5
}
shot 1-start
# the sample page's four frames: top left, top right, bottom left, bottom right
xdotool mousemove 376 238 click 1
sleep 0.5
shot 2-selected
drag 376 238 436 300
shot 3-moved
drag 627 428 667 468
shot 4-resized
drag 823 546 823 238 ctrl
shot 5-swapped
xdotool key ctrl+z
sleep 1
shot 6-undone
