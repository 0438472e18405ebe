#!/bin/bash
# Installs the dependencies, builds the package directory and starts tapvue
# from it. Without a display it runs under a virtual X server. Ctrl+C ends
# tapvue and the X server, and nothing of the run stays in /tmp.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
top=$PWD
cd build/package
if [ ! -e /etc/zrvtsc.conf ]; then
    echo "Nothing is installed yet (no /etc/zrvtsc.conf): tapvue shows its translation keys and"
    echo "looks for a USB controller. To install the package, put the files that come from elsewhere"
    echo "(README.md: What the package does not contain) beside setup in build/package, and run"
    echo "./setup there."
fi

# Without one Qt makes /tmp/runtime-root and leaves it behind.
XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/tapvue-runtime.XXXXXX")
export XDG_RUNTIME_DIR
# The X server makes its socket directory when the machine has none yet.
hadSocketDir=$([ -d /tmp/.X11-unix ] && echo yes || true)

# tapvue, and the X server with it, run in a process group of their own, so
# that on Ctrl+C or a kill the script ends all of them before it cleans up.
group=
stop() {
    if [ -n "$group" ]; then
        kill -TERM -- "-$group" 2>/dev/null || true
        wait "$group" 2>/dev/null || true
    fi
    rm -rf "$XDG_RUNTIME_DIR"
    [ -n "$hadSocketDir" ] || rmdir /tmp/.X11-unix 2>/dev/null || true
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
inGroup() {
    setsid "$@" &
    group=$!
    wait "$group"
}

if [ -n "${DISPLAY:-}" ]; then
    inGroup ./tapvue
    exit
fi
# A fixed Xauthority file: the command to look at the screen is the same on
# every run.
echo "No DISPLAY: tapvue runs on a virtual X server that nobody can see; Ctrl+C ends it."
inGroup xvfb-run -a -f "$top/build/Xauthority" sh -c '
    echo "To look at it from another shell:" \
        "XAUTHORITY=$XAUTHORITY import -display $DISPLAY -window root tapvue.png"
    exec ./tapvue'
