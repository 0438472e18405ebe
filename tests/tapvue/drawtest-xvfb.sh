#!/bin/bash
# Runs the draw test of the built tapvue on a virtual X server inside the test
# world, as a user would: DrawTest from the panel, the position display on, a
# stroke and a tap with the pointer, then Exit back to the panel. Checks the
# screen's pixels and, given a file name, leaves a screenshot there.
#   drawtest-xvfb.sh <path of tapvue in the package directory> [screenshot.png]
. "$(dirname "$0")/../world/refuse-outside.sh"
set -eu
tapvue=$1
screenshot=${2:-}
package=$(cd "$(dirname "$tapvue")" && pwd)
work=$(mktemp -d)
display=:8

fail() { echo "FAIL: $*"; [ -f "$work/tapvue.out" ] && cat "$work/tapvue.out"; exit 1; }

. "$(dirname "$0")/../world/xvfb.sh"

writeTouchConfig 0 3 "$package"

trap 'kill ${xvfb:-} 2>/dev/null || true; kill ${app:-} 2>/dev/null || true' EXIT
startXvfb $display 1024x768 "$work/xvfb.log"

LANG=en_US.UTF-8 "$tapvue" >"$work/tapvue.out" 2>&1 &
app=$!

waitFor hasWindow '^Touch Screen Utility$' || fail "no panel"
panel=$(findWindow '^Touch Screen Utility$')

# The draw test is the one visible window of the program that covers the screen.
drawTestWindow() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        if [ "$WIDTH" = 1024 ] && [ "$HEIGHT" = 768 ]; then echo "$id"; return; fi
    done
}
hasDrawTest() { [ -n "$(drawTestWindow)" ]; }
hasNoDrawTest() { [ -z "$(drawTestWindow)" ]; }

# Alt+D is the DrawTest button's shortcut ("&Draw Test").
xdotool windowfocus "$panel" 2>/dev/null || true
xdotool key alt+d
waitFor hasDrawTest || fail "DrawTest opened no full-screen window"
drawTest=$(drawTestWindow)
echo "draw test window $drawTest"

# Alt+P is the position button's shortcut ("Show &Position").
xdotool windowfocus "$drawTest" 2>/dev/null || true
xdotool key alt+p

# The canvas starts below the button row; find its first grid row: the black
# line at canvas y = 0, the first black pixel down the column x = 64.
pixel() { convert x:root -crop "1x1+$1+$2" -depth 8 txt:- | tail -1 | grep -o '#[0-9A-F]\{6\}'; }
shot="$work/screen.png"
import -window root "$shot"
canvasTop=$(convert "$shot" -crop 1x200+64+0 -depth 8 txt:- |
    awk -F'[,:]' '/#000000/ {print $2; exit}')
[ -n "$canvasTop" ] || fail "no grid line under the button row"
echo "canvas starts at screen y $canvasTop"

# A wave across the canvas, and a tap further down. The stroke is one xdotool
# chain, a move every 10 ms: a program and an awk for each of its 61 moves
# took seconds on a busy machine.
y0=$((canvasTop + 250))
read -r -a wave < <(awk -v y0="$y0" \
    'BEGIN { for (s = 0; s <= 60; s++) printf "mousemove %d %d sleep 0.01 ", 150 + s * 10, y0 + int(80 * sin(s / 6)); print "" }')
xdotool mousemove 150 "$y0" mousedown 1 "${wave[@]}" mouseup 1
tapX=420 tapY=$((canvasTop + 470))
xdotool mousemove "$tapX" "$tapY" click 1

isRed() { [ "$(pixel "$1" "$2")" = "#FF0000" ]; }
waitFor isRed 150 "$y0" || fail "no red stroke at the press point"
waitFor isRed 750 $((y0 + $(awk 'BEGIN { printf "%d", 80 * sin(10) }'))) || fail "no red stroke at the release point"
# The tap's coordinates, in canvas coordinates, in red just right of and below it.
hasText() {
    local red
    red=$(convert x:root -crop "100x20+$((tapX + 2))+$((tapY + 2))" -depth 8 txt:- | grep -c '#FF0000' || true)
    [ "$red" -gt 20 ]
}
waitFor hasText || fail "no coordinate text beside the tap"

if [ -n "$screenshot" ]; then
    import -window root "$screenshot"
    echo "screenshot in $screenshot"
fi

# Alt+E is Exit: back to the panel, which stays.
xdotool windowfocus "$drawTest" 2>/dev/null || true
xdotool key alt+e
waitFor hasNoDrawTest || fail "Exit did not end the draw test"
kill -0 "$app" 2>/dev/null || fail "tapvue ended with the draw test"
hasWindow '^Touch Screen Utility$' || fail "the panel went away"
echo "PASS"
