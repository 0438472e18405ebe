#!/bin/bash
# Starts the built tapvue on a virtual X server inside the test world and
# checks what a user meets: the panel with its English title, the "Identify
# Widget" box for a Ctrl+right click, and Exit ending the program with 0.
#   tapvue-xvfb.sh <path of tapvue in the package directory> [screenshot.png]
. "$(dirname "$0")/../world/refuse-outside.sh"
set -eu
tapvue=$1
screenshot=${2:-}
package=$(cd "$(dirname "$tapvue")" && pwd)
work=$(mktemp -d)
display=:7

fail() { echo "FAIL: $*"; exit 1; }

. "$(dirname "$0")/../world/xvfb.sh"

writeTouchConfig 0 3 "$package"

trap 'kill ${xvfb:-} 2>/dev/null || true; kill ${app:-} 2>/dev/null || true' EXIT
startXvfb $display 800x600 "$work/xvfb.log"

LANG=en_US.UTF-8 "$tapvue" >"$work/tapvue.out" 2>&1 &
app=$!

hasNoWindow() { [ -z "$(findWindow "$1")" ]; }
waitFor hasWindow '^Touch Screen Utility$' || fail "no window titled 'Touch Screen Utility'"
panel=$(findWindow '^Touch Screen Utility$')
echo "panel window $panel: $(xdotool getwindowname "$panel")"
grep -q "Can't load translation file" "$work/tapvue.out" && fail "translation not loaded"

if [ -n "$screenshot" ]; then
    sleep 0.5 # let the panel finish painting before the picture is taken
    import -window root -crop "$(xwininfo -id "$panel" | awk '/Width:/{w=$2} /Height:/{h=$2} /Absolute upper-left X:/{x=$4} /Absolute upper-left Y:/{y=$4} END{print w "x" h "+" x "+" y}')" "$screenshot"
fi

# Ctrl+right click inside the device list.
eval "$(xdotool getwindowgeometry --shell "$panel")"
xdotool mousemove $((X + 30)) $((Y + 30))
xdotool keydown ctrl click 3 keyup ctrl
waitFor hasWindow '^Identify Widget$' || fail "no 'Identify Widget' box"
box=$(findWindow '^Identify Widget$')
echo "identify box $box"
xdotool windowfocus "$box" 2>/dev/null || true
xdotool key Return
waitFor hasNoWindow '^Identify Widget$' || fail "the box did not close"

# Alt+E is the Exit button's shortcut.
xdotool windowfocus "$panel" 2>/dev/null || true
xdotool key alt+e
isGone() { ! kill -0 "$app" 2>/dev/null; }
waitFor isGone || fail "Exit did not end tapvue"
status=0
wait $app || status=$?
[ "$status" = 0 ] || fail "tapvue ended with status $status"
echo "tapvue output:"
cat "$work/tapvue.out"
echo "PASS"
