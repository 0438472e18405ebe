#!/bin/bash
# Runs a command in a private test world, so that the programs keep their fixed
# paths (/etc/zrvtsc.conf, /dev/ttyS0, /tmp/ZRVCmdAck, ...) while the machine's
# own files, devices, semaphores and X displays are never touched:
#   - own mount, System V IPC, network and process namespaces;
#   - /etc: a throw-away overlay of the real /etc;
#   - /tmp: empty but for the project's own tree when it lies under /tmp;
#     /tmp/.world holds the world's scratch space;
#   - /dev: only null, zero, full, random, urandom, tty, fuse, a private pts
#     instance and shm; no serial, PS/2 or hiddev nodes until a test adds them;
#   - /proc/bus/input/devices: an empty input device list that a test rewrites;
#   - Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
# Exits 77 (ctest: skipped) when it cannot build the world (not root, no
# namespaces), 1 with the reason when the root directory is no mount point or
# /dev/null, /dev/tty or /dev/fuse is no character device in it.
set -eu

# The second start, in the new namespaces, is their first process: a runner
# started from inside a world, where the variable is set, builds one of its own.
if [ -z "${ZRV_IN_WORLD:-}" ] || [ $$ != 1 ]; then
    if [ "$(id -u)" != 0 ]; then
        echo "test world needs root"
        exit 77
    fi
    if ! reason=$(unshare --mount --ipc --net --pid --fork --mount-proc --propagation private true 2>&1); then
        # The world's mounts are made private from the root down, so that none
        # of them reaches the machine; a plain chroot's root directory is no
        # mount point and cannot be made private. Bound onto itself from in
        # here, it would be bound on the machine too whenever the mount it lies
        # on is shared, as the root usually is. Recursively: chroot guides
        # mount /proc and /dev into the root first, and a plain bind would
        # leave them out.
        if ! cut -d ' ' -f 5 /proc/self/mountinfo | grep -qx /; then
            echo "test world needs / to be a mount point, which in a plain chroot it is not: bind the" \
                "chroot's directory onto itself before entering it (mount --rbind ROOT ROOT)" >&2
            exit 1
        fi
        echo "test world needs namespaces (${reason:-unshare failed})"
        exit 77
    fi
    # A private process namespace: when the test ends or is killed, every
    # simulator and X server it started goes with it.
    exec env ZRV_IN_WORLD=1 unshare --mount --ipc --net --pid --fork --mount-proc --kill-child \
        --propagation private "$0" "$@"
fi

# A checkout or build under /tmp (a clone made there for CI) stays visible at
# its path: its top directory below /tmp is bound back into the empty /tmp,
# reached through a descriptor opened on the old /tmp before it is covered.
command=$(command -v "${1:-}" || true)
keep=()
for path in "$(cd "$(dirname "$0")/../.." && pwd -P)" "$(pwd -P)" "$(readlink -f "$command" || true)"; do
    case "$path" in
    /tmp/?*) rel=${path#/tmp/}; keep+=("${rel%%/*}") ;;
    esac
done
exec 3</tmp
mount -t tmpfs -o mode=1777 zrvtmp /tmp
for top in ${keep[@]+"${keep[@]}"}; do
    if [ ! -e "/tmp/$top" ]; then
        mkdir "/tmp/$top"
        mount --no-canonicalize --bind "/proc/self/fd/3/$top" "/tmp/$top"
    fi
done
exec 3<&-
world=/tmp/.world
# Tests act as other users on files below it, whatever the caller's umask.
mkdir -m 755 "$world"
mkdir -p "$world/etc-upper" "$world/etc-work" "$world/realdev"

mount -t overlay zrvetc -o "lowerdir=/etc,upperdir=$world/etc-upper,workdir=$world/etc-work" /etc
rm -f /etc/zrvtsc.conf /etc/zrv4172.conf /etc/rc.local /etc/X11/xorg.conf

# Recursively: in many containers and CI runners /dev's nodes are themselves
# bind mounts onto empty files, which a plain bind leaves out.
mount --rbind /dev "$world/realdev"
mount -t tmpfs -o mode=755 zrvdev /dev
# The test programs and scripts refuse to start where this is missing
# (refuseoutside.cpp, refuse-outside.sh): only the world's own /dev has it.
touch /dev/.zrv-test-world
for node in null zero full random urandom tty fuse; do
    if [ -e "$world/realdev/$node" ]; then
        touch "/dev/$node"
        mount --bind "$world/realdev/$node" "/dev/$node"
    fi
done
# Every redirection needs null, the terminal tests tty and the hiddev
# simulation fuse: without them the tests would fail one by one with errors
# that do not name the cause.
unusable=0
for node in null tty fuse; do
    if [ ! -c "/dev/$node" ]; then
        outside=$(stat -c %F "$world/realdev/$node" 2>/dev/null || echo missing)
        echo "test world: /dev/$node is not a character device in the world (outside it: $outside)" >&2
        unusable=1
    fi
done
[ "$unusable" = 0 ] || exit 1
umount -l "$world/realdev"
mkdir /dev/pts /dev/shm
mount -t devpts -o newinstance,ptmxmode=0666,mode=620 zrvpts /dev/pts
ln -s pts/ptmx /dev/ptmx
mount -t tmpfs -o mode=1777 zrvshm /dev/shm
ln -s /proc/self/fd /dev/fd
ln -s /proc/self/fd/0 /dev/stdin
ln -s /proc/self/fd/1 /dev/stdout
ln -s /proc/self/fd/2 /dev/stderr

mount -t tmpfs -o mode=755 zrvinput /proc/bus/input
: > /proc/bus/input/devices

ip link set lo up 2>/dev/null || true
export XDG_RUNTIME_DIR=$world/runtime
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
# A test started by hand runs as under ctest. The machine's display is out of
# reach here in any case (its socket lies in the machine's /tmp and network);
# a test that starts an X server of its own points Qt at it (xvfb.sh).
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

exec "$@"
