#!/bin/bash
# Starts each test program, simulator and script of the world as if by hand
# outside it, and checks that each refuses: one line that names the runner
# and the program to run through it, a failing status other than 77 (which
# ctest counts as skipped), and /etc and /tmp left as they were. A script is
# also started with `sh`, as a person may. "Outside" is a mount namespace of
# its own whose fresh /dev lacks the world's mark, within the world all the
# same: a program that did not refuse touches only the world's files.
#   refusal.sh <program or script>...
. "$(dirname "$0")/refuse-outside.sh"
set -eu

fail() { echo "FAIL: $*"; exit 1; }

runner=$(dirname "$0")/run-in-world.sh

# What such a program truncates, deletes or leaves behind on a machine: the
# driver's fifos among them, which the simulator would take over.
printf '#!/bin/sh\nexit 0\n' >/etc/rc.local
mkdir -p /etc/X11
printf 'Section "ServerLayout"\nEndSection\n' >/etc/X11/xorg.conf
printf 'Calibrated=1\n' >/etc/zrvtsc.conf
mkfifo /tmp/ZRVCmdAck /tmp/Calibrating
# Each entry's type, size, mode, and times of its last write and change.
state() { find /etc /tmp -xdev -printf '%p %y %s %m %T@ %C@\n' | sort; }
before=$(state)

# All at once: a start costs a program's loading and the sanitizers' set-up,
# seconds for them all one after another on a busy machine. Each keeps what
# it printed and its status in the world's /dev/shm, which is neither
# watched nor seen by a program outside the world.
results=/dev/shm/refusal
mkdir "$results"
started=0

# start <command...>: started outside the world in the background. A program
# that does not refuse is stopped after a while: the simulators otherwise run
# until they are told to end.
start() {
    started=$((started + 1))
    (
        status=0
        unshare --mount sh -c 'mount -t tmpfs outside /dev && exec "$@"' outside \
            timeout 20 "$@" >"$results/$started.out" 2>&1 </dev/null || status=$?
        echo "$status" >"$results/$started.status"
    ) &
}

for program in "$@"; do
    start "$program"
    if [ "$(head -c 2 "$program")" = '#!' ]; then
        start sh "$program"
    fi
done
wait

# refused <program> <command...>: the command, the next one started, refused
# as the program should.
checked=0
refused() {
    local program=$1 status printed
    shift
    checked=$((checked + 1))
    status=$(cat "$results/$checked.status")
    printed=$(cat "$results/$checked.out")
    [ "$status" != 0 ] && [ "$status" != 77 ] && [ "$status" != 124 ] ||
        fail "$* ended with $status outside the world: $printed"
    [ "$(printf '%s\n' "$printed" | wc -l)" = 1 ] || fail "$* printed more than one line: $printed"
    case $printed in
    "${program##*/} runs only inside the test world: "*" or as "*) ;;
    *) fail "$* does not say how to run it: $printed" ;;
    esac
    # The command it advises, read as the shell reads it: the runner that
    # exists, then the program itself.
    local advice=${printed#*" or as "}
    case $advice in
    *'$'* | *'`'*) fail "$* advises a command that expands: $printed" ;;
    esac
    eval "set -- $advice"
    [ $# = 2 ] && [ "$1" -ef "$runner" ] && [ "$2" -ef "$program" ] ||
        fail "$program does not name the runner and itself: $printed"
}

for program in "$@"; do
    refused "$program" "$program"
    if [ "$(head -c 2 "$program")" = '#!' ]; then
        refused "$program" sh "$program"
    fi
done
after=$(state)
[ "$after" = "$before" ] ||
    fail "a program changed /etc or /tmp (start each alone to tell which): $(diff <(echo "$before") <(echo "$after"))"
echo "$# programs refused outside the world"
