#!/bin/bash
# Tries the README's test command as a new user meets it: makes a fresh
# minimal Debian 12 root, clones this checkout's committed HEAD into it, and
# runs `bash scripts/test.sh` there, entered as a container. The machine's own
# packages, and anything not committed, never reach the test.
#
# Needs root and the network to Debian's mirror; installs mmdebstrap when it
# is missing. The root lies on the disk under /var/tmp (it grows to a few
# GB) and is removed at the end, also after a failure or Ctrl+C.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
me=${0##*/}

fail() { echo "$me: $*" >&2; exit 1; }

[ "$(id -u)" = 0 ] || fail "needs root (it makes and enters a Debian root)"
commit=$(git -C "$top" rev-parse --verify HEAD 2>/dev/null) || fail "$top is no git checkout with a commit"

work=$(mktemp -d /var/tmp/zrv-fresh-debian.XXXXXX)
root=$work/root

# Each step runs in namespaces of its own (see inNamespace); this is its
# unshare, whose child is the first process of the step's PID namespace.
running=
stop() {
    [ -n "$running" ] || return 0
    local first
    first=$(cat "/proc/$running/task/$running/children" 2>/dev/null || true)
    # The first process ends everything in the namespace and then itself;
    # unshare waits for that.
    if [ -n "$first" ]; then
        kill -TERM $first 2>/dev/null || true
    else
        kill -KILL "$running" 2>/dev/null || true
    fi
    wait "$running" 2>/dev/null || true
    running=
}
# Everything was mounted in namespaces that are gone by now; should anything
# still be mounted below the work directory, it is unmounted before the
# removal, which never crosses into another file system in any case.
cleanup() {
    stop
    local mounts
    mounts=$(awk -v w="$work/" 'index($5, w) == 1 { print $5 }' /proc/self/mountinfo | sort -r)
    for mount in $mounts; do
        umount -l "$mount" || true
    done
    if awk -v w="$work/" 'index($5, w) == 1 { found = 1 } END { exit !found }' /proc/self/mountinfo; then
        echo "$me: left $work in place: something is still mounted below it" >&2
        return
    fi
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'echo "$me: interrupted" >&2; exit 130' INT
trap 'echo "$me: terminated" >&2; exit 143' TERM HUP

# The first process of each step's PID namespace: on SIGTERM it kills every
# other process of the namespace, so that nothing of the step outlives it and
# its mounts go with the namespace.
first='trap "kill -KILL -1 2>/dev/null; exit 143" TERM
"$@" &
wait $!'

# inNamespace [--log FILE] [unshare option...] <command...>
# Runs the command in its own mount and PID namespaces (and those of the
# options), its output in FILE when given. Started in the background and
# waited for, so that a signal is acted on at once rather than when the
# command ends.
inNamespace() {
    local log=
    if [ "$1" = --log ]; then
        log=$2
        shift 2
    fi
    local options=()
    while [ "${1#--}" != "$1" ]; do
        options+=("$1")
        shift
    done
    if [ -n "$log" ]; then
        unshare --mount --pid --fork --kill-child --propagation private "${options[@]}" \
            bash -c "$first" first "$@" </dev/null >"$log" 2>&1 &
    else
        unshare --mount --pid --fork --kill-child --propagation private "${options[@]}" \
            bash -c "$first" first "$@" </dev/null &
    fi
    running=$!
    local status=0
    wait "$running" || status=$?
    running=
    return "$status"
}

# The line that says why, out of apt's or mmdebstrap's output.
firstError() { grep -m 1 '^E:' "$1" || tail -n 1 "$1"; }

if ! command -v mmdebstrap >/dev/null; then
    export DEBIAN_FRONTEND=noninteractive
    if ! apt-get update -q >"$work/apt.log" 2>&1 ||
        ! apt-get install -y -q --no-install-recommends mmdebstrap >>"$work/apt.log" 2>&1; then
        fail "cannot install mmdebstrap to make a fresh Debian 12 root: $(firstError "$work/apt.log")"
    fi
fi

started=$SECONDS
# mmdebstrap mounts /proc, /dev and /sys into the root while it installs: in a
# mount namespace of its own those mounts never show on the machine. Its
# temporary files lie in the work directory, so that an interrupted run
# leaves none in /tmp.
mkdir "$work/tmp"
if ! inNamespace --log "$work/mmdebstrap.log" \
    env TMPDIR="$work/tmp" mmdebstrap --variant=minbase --mode=root bookworm "$root"; then
    fail "cannot make a fresh Debian 12 root: $(firstError "$work/mmdebstrap.log")"
fi
made=$((SECONDS - started))
echo "$me: fresh Debian 12 root (minbase) made in ${made}s: $root"

# Only what is committed: the clone takes the checkout's HEAD, never its
# working files.
git clone --quiet --no-hardlinks "$top" "$root/root/zrv"
git -C "$root/root/zrv" checkout --quiet --detach "$commit"
echo "$me: cloned $commit into /root/zrv; running bash scripts/test.sh there"

# Entered as a container: the root bound onto itself and made the root of the
# mount namespace, its own /proc, and a /dev holding only the machine's null,
# zero, full, random, urandom, tty and fuse, a private pts instance and shm.
# Its network is the machine's, for apt.
enter='
set -eu
root=$1
mount --bind "$root" "$root"
mount -t proc proc "$root/proc"
mount -t tmpfs -o mode=755 dev "$root/dev"
for node in null zero full random urandom tty fuse; do
    touch "$root/dev/$node"
    mount --bind "/dev/$node" "$root/dev/$node"
done
mkdir "$root/dev/pts" "$root/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$root/dev/pts"
ln -s pts/ptmx "$root/dev/ptmx"
mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
ln -s /proc/self/fd "$root/dev/fd"
ln -s /proc/self/fd/0 "$root/dev/stdin"
ln -s /proc/self/fd/1 "$root/dev/stdout"
ln -s /proc/self/fd/2 "$root/dev/stderr"
cd "$root"
mkdir .machine
pivot_root . .machine
umount -l /.machine
rmdir /.machine
cd /root/zrv
exec env -i HOME=/root TERM="${TERM:-dumb}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash scripts/test.sh
'
started=$SECONDS
status=0
inNamespace --ipc --uts bash -c "$enter" enter "$root" || status=$?
tested=$((SECONDS - started))
if [ "$status" != 0 ]; then
    fail "bash scripts/test.sh failed (status $status) in a fresh Debian 12 root after ${tested}s"
fi
size=$(du -s --block-size=1M --one-file-system "$root" | cut -f 1)
echo "$me: bash scripts/test.sh passed in a fresh Debian 12 root" \
    "(root made in ${made}s, test.sh ${tested}s, root grew to ${size} MB)"
