# Sourced by the test scripts that drive a program on a virtual X server inside
# the test world. The script defines fail() before it calls these.

# Polls a condition for up to thirty seconds: on a busy machine an X server
# or a program can take many seconds to answer.
waitFor() {
    local deadline=$((SECONDS + 30))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# startXvfb <display> <width>x<height> <log file>: starts the X server into
# $xvfb, points DISPLAY and Qt's platform (the world's default is offscreen)
# at it and waits until it answers.
startXvfb() {
    Xvfb "$1" -screen 0 "$2x24" -nolisten tcp -noreset >"$3" 2>&1 &
    xvfb=$!
    export DISPLAY=$1 QT_QPA_PLATFORM=xcb
    waitFor xdpyinfo >/dev/null 2>&1 || fail "X server did not start"
}

# writeTouchConfig <deviceType> <stabilityRange> <APPath>: an uncalibrated
# /etc/zrvtsc.conf whose translations lie in the package directory.
writeTouchConfig() {
    cat >/etc/zrvtsc.conf <<CONF
Calibrated=0
a1=0
b1=0
c1=0
a2=0
b2=0
c2=0
delta=0
deviceType=$1
dataformat=0
stabilityRange=$2
APPath=$3
CalPChk=0
LeavebyBack=0
XYSwap=0
CONF
}

findWindow() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
hasWindow() { [ -n "$(findWindow "$1")" ]; }
