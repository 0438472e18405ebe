#!/bin/bash
# Starts the built tapvue on a virtual X server inside the test world, with a
# simulated controller on a serial port behind the simulated X input driver,
# and checks what the scan did: the controller found before the panel shows,
# the stability range and touch enable written, "dataformat=" rewritten, and
# one more scan for a press of Rescan. Exit then ends the program with 0.
#   tapvue-scan-xvfb.sh <tapvue in the package directory> <zrvsim> [screenshot.png]
. "$(dirname "$0")/../world/refuse-outside.sh"
set -eu
tapvue=$1
zrvsim=$2
screenshot=${3:-}
package=$(cd "$(dirname "$tapvue")" && pwd)
work=$(mktemp -d)
display=:8

fail() {
    echo "FAIL: $*"
    echo "--- tapvue output:"; cat "$work/tapvue.out" 2>/dev/null || true
    echo "--- simulation log:"; cat "$work/sim.log" 2>/dev/null || true
    exit 1
}

. "$(dirname "$0")/../world/xvfb.sh"

# The key files of the semaphores through which the driver is asked to relay.
printf '#!/bin/sh\nexit 0\n' > /etc/rc.local
mkdir -p /etc/X11
printf 'Section "ServerLayout"\nEndSection\n' > /etc/X11/xorg.conf

writeTouchConfig 1 5 "$package"

"$zrvsim" --log "$work/sim.log" --serial /dev/ttyS0 > "$work/sim.out" 2>&1 &
sim=$!
trap 'kill ${xvfb:-} $sim ${app:-} 2>/dev/null || true' EXIT
simReady() { grep -q ready "$work/sim.out"; }
waitFor simReady || fail "simulation did not start"
startXvfb $display 800x600 "$work/xvfb.log"

LANG=en_US.UTF-8 "$tapvue" > "$work/tapvue.out" 2>&1 &
app=$!

waitFor hasWindow '^Touch Screen Utility$' || fail "no panel window"
panel=$(findWindow '^Touch Screen Utility$')

# The first scan ran before the panel showed.
grep -q "No device existed" "$work/tapvue.out" && fail "the scan found no controller"
# A write reaches the log a moment after tapvue has sent it.
rangeWritten() { grep -q "/dev/ttyS0 register 51 05" "$work/sim.log"; }
waitFor rangeWritten || fail "stability range not written"
touchEnabledTwice() { [ "$(grep -c '/dev/ttyS0 register 3f 00' "$work/sim.log")" = 2 ]; }
waitFor touchEnabledTwice || fail "touch enable not written by both the search and the scan"
grep -qx "dataformat=1" /etc/zrvtsc.conf || fail "dataformat not rewritten"
[ "$(grep -c -v '^dataformat=' /etc/zrvtsc.conf)" = 14 ] || fail "other lines of the configuration changed"

if [ -n "$screenshot" ]; then
    sleep 0.5 # let the panel finish painting before the picture is taken
    import -window root -crop "$(xwininfo -id "$panel" | awk '/Width:/{w=$2} /Height:/{h=$2} /Absolute upper-left X:/{x=$4} /Absolute upper-left Y:/{y=$4} END{print w "x" h "+" x "+" y}')" "$screenshot"
fi

# Alt+R is the Rescan button's shortcut: one more firmware query per press.
queries() { grep -c "/dev/ttyS0 get 02" "$work/sim.log"; }
before=$(queries)
xdotool windowfocus "$panel" 2>/dev/null || true
xdotool key alt+r
rescanned() { [ "$(grep -c '/dev/ttyS0 register 51 05' "$work/sim.log")" = 2 ]; }
waitFor rescanned || fail "Rescan did not scan again"
[ "$(queries)" -gt "$before" ] || fail "Rescan asked no firmware"

xdotool key alt+e
isGone() { ! kill -0 "$app" 2>/dev/null; }
waitFor isGone || fail "Exit did not end tapvue"
status=0
wait $app || status=$?
[ "$status" = 0 ] || fail "tapvue ended with status $status"
echo "tapvue output:"
cat "$work/tapvue.out"
echo "PASS"
