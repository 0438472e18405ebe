#!/bin/bash
# Starts the built tapvue on a virtual X server inside the test world and
# checks what a user meets: the panel with its English title, the "Identify
# Widget" box for a Ctrl+right click, and Exit ending the program with 0.
#   tapvue-xvfb.sh <path of tapvue in the package directory> [screenshot.png]
set -eu
tapvue=$1
screenshot=${2:-}
package=$(cd "$(dirname "$tapvue")" && pwd)
work=$(mktemp -d)
display=:7

fail() { echo "FAIL: $*"; exit 1; }

# Polls a condition for up to ten seconds.
waitFor() {
    for _ in $(seq 100); do
        if "$@"; then return 0; fi
        sleep 0.1
    done
    return 1
}

cat > /etc/zrvtsc.conf <<CONF
Calibrated=0
a1=0
b1=0
c1=0
a2=0
b2=0
c2=0
delta=0
deviceType=0
dataformat=0
stabilityRange=3
APPath=$package
CalPChk=0
LeavebyBack=0
XYSwap=0
CONF

Xvfb $display -screen 0 800x600x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; kill ${app:-} 2>/dev/null || true' EXIT
export DISPLAY=$display
waitFor xdpyinfo >/dev/null 2>&1 || fail "X server did not start"

LANG=en_US.UTF-8 "$tapvue" >"$work/tapvue.out" 2>&1 &
app=$!

findWindow() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
hasWindow() { [ -n "$(findWindow "$1")" ]; }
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
