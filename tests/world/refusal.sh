#!/bin/bash
# Starts each test program and script of the world as if by hand outside it,
# and checks that each refuses: one line that says how to run it, a failing
# status other than 77 (which ctest counts as skipped), and /etc and /tmp left
# as they were. "Outside" is a mount namespace of its own whose fresh /dev
# lacks the world's mark, within the world all the same: a program that did
# not refuse touches only the world's files.
#   refusal.sh <program or script>...
. "$(dirname "$0")/refuse-outside.sh"
set -eu

fail() { echo "FAIL: $*"; exit 1; }

# What such a program truncates, deletes or leaves behind on a machine.
printf '#!/bin/sh\nexit 0\n' >/etc/rc.local
mkdir -p /etc/X11
printf 'Section "ServerLayout"\nEndSection\n' >/etc/X11/xorg.conf
printf 'Calibrated=1\n' >/etc/zrvtsc.conf
# Each entry's type, size, mode, and times of its last write and change.
state() { find /etc /tmp -xdev -printf '%p %y %s %m %T@ %C@\n' | sort; }
before=$(state)

# All at once: a start costs a program's loading and the sanitizers' set-up,
# seconds for them all one after another on a busy machine. Each keeps what
# it printed and its status in the world's /dev/shm, which is neither
# watched nor seen by a program outside the world.
results=/dev/shm/refusal
mkdir "$results"
number=0
for program in "$@"; do
    number=$((number + 1))
    (
        status=0
        unshare --mount sh -c 'mount -t tmpfs outside /dev && exec "$0"' "$program" \
            >"$results/$number.out" 2>&1 </dev/null || status=$?
        echo "$status" >"$results/$number.status"
    ) &
done
wait

number=0
for program in "$@"; do
    number=$((number + 1))
    status=$(cat "$results/$number.status")
    printed=$(cat "$results/$number.out")
    [ "$status" != 0 ] && [ "$status" != 77 ] || fail "$program ended with $status outside the world"
    [ "$(printf '%s\n' "$printed" | wc -l)" = 1 ] || fail "$program printed more than one line: $printed"
    case $printed in
    *"run-in-world.sh "*"/${program##*/}"*) ;;
    *) fail "$program does not say how to run it: $printed" ;;
    esac
done
after=$(state)
[ "$after" = "$before" ] ||
    fail "a program changed /etc or /tmp (start each alone to tell which): $(diff <(echo "$before") <(echo "$after"))"
echo "$# programs refused outside the world"
