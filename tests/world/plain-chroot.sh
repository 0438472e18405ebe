#!/bin/bash
# In a chroot whose root directory is no mount point (a debootstrap root
# entered with a plain chroot) the runner cannot make the world's mounts
# private: it fails with one line that names the mend. The mend, followed as
# it is written, builds the world there whatever the order of the mounts: after
# /proc and /dev were mounted into the root, as chroot guides do, and before.
. "$(dirname "$0")/refuse-outside.sh"
set -eu

fail() { echo "FAIL: $*"; exit 1; }

# What the runner needs in the root: itself, the programs and their libraries
# (read-only: they are the machine's), /dev's nodes, /proc and an /etc to lay
# its overlay on.
makeRoot() {
    root=$1
    mkdir "$root" "$root/usr" "$root/dev" "$root/proc" "$root/etc" "$root/tmp"
    cp "$(dirname "$0")/run-in-world.sh" "$root/"
    for dir in bin sbin lib lib64; do
        if [ -L "/$dir" ]; then
            cp -P "/$dir" "$root/$dir"
        elif [ -d "/$dir" ]; then
            mkdir "$root/$dir"
        fi
    done
}
mountSystem() {
    mount --bind -o ro /usr "$root/usr"
    for dir in bin sbin lib lib64; do
        if [ ! -L "/$dir" ] && [ -d "/$dir" ]; then
            mount --bind -o ro "/$dir" "$root/$dir"
        fi
    done
    mount --rbind /dev "$root/dev"
    mount -t proc proc "$root/proc"
}
# The mend as the line writes it, with ROOT replaced by the root.
mend() {
    local words
    read -r -a words <<<"${advice//ROOT/$root}"
    "${words[@]}"
}

makeRoot /tmp/.world/chroot
mountSystem
status=0
printed=$(chroot "$root" /run-in-world.sh true 2>&1) || status=$?
[ "$status" = 1 ] || fail "in a plain chroot the runner ended with $status: $printed"
[ "$(printf '%s\n' "$printed" | wc -l)" = 1 ] || fail "more than one line: $printed"
case $printed in
*"(mount "*" ROOT ROOT)"*) ;;
*) fail "the line does not say how to mend it: $printed" ;;
esac
advice=${printed##*(}
advice=${advice%%)*}
echo "plain chroot: $printed"

mend
chroot "$root" /run-in-world.sh true ||
    fail "the world was not built after \"$advice\" on a root with /proc and /dev mounted"
echo "mended after /proc and /dev were mounted: the world is built"

makeRoot /tmp/.world/chroot-mended-first
mend
mountSystem
chroot "$root" /run-in-world.sh true ||
    fail "the world was not built after \"$advice\" and then /proc and /dev mounted"
echo "mended before /proc and /dev were mounted: the world is built"
