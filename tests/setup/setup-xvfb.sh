#!/bin/bash
# Runs the built setup on a virtual X server inside the test world, from a copy
# of the package directory with the shipped default settings, and clicks
# through it as a user does: PS2, Install, OK, twice; then, started from other
# directories, Install or Uninstall, OK on the refusal, Exit; then USB,
# Uninstall, the action button, OK; under the locales of root shells
# (en_GB.UTF-8, C.UTF-8). Checks the files each run leaves (the second install
# does not touch the X configuration) and that each run ends with 0.
#   setup-xvfb.sh <setup in the package directory> <tests/setup directory> [screenshot.png]
set -eu
setup=$1
tests=$2
screenshot=${3:-}
display=:8

fail() { echo "FAIL: $*"; exit 1; }

. "$(dirname "$0")/../world/xvfb.sh"

# The machine's /usr and /var/log stay untouched: the world gets its own.
mkdir -p /tmp/.world/usr-upper /tmp/.world/usr-work
mount -t overlay zrvusr -o lowerdir=/usr,upperdir=/tmp/.world/usr-upper,workdir=/tmp/.world/usr-work /usr
mount -t tmpfs -o mode=755 zrvlog /var/log
cp "$tests/data/Xorg.0.log" /var/log/Xorg.0.log
mkdir -p /usr/lib/xorg/modules/input /etc/pm/sleep.d /etc/udev/rules.d /etc/X11
cp "$tests/data/xorg-one-layout.usb-mouse-epc.expected" /etc/X11/xorg.conf
cp "$tests/data/rc-markers.local" /etc/rc.local

package=/tmp/.world/xvfb-package
rm -rf "$package"
mkdir -p "$package"
cp -a "$(dirname "$setup")/." "$package/"
cp -a "$tests/package/." "$package/"
cd "$package"

trap 'kill ${xvfb:-} 2>/dev/null || true; kill ${app:-} 2>/dev/null || true' EXIT
startXvfb $display 800x600 /tmp/.world/xvfb.log

# "-h" prints the usage and ends before any window.
usage=$(./setup -h) || fail "setup -h ended with $?"
[ "$usage" = "$(printf -- '-f filename: setup setting file name\n-h : help')" ] || fail "usage: $usage"

# The translated title; outside the package directory no translation loads.
title='^Touch Screen Setup$'
windows() { xdotool search --onlyvisible --name "$title" 2>/dev/null || true; }
windowCount() { windows | wc -l; }
hasWindows() { [ "$(windowCount)" = "$1" ]; }
isGone() { ! kill -0 "$app" 2>/dev/null; }

# Clicks at a window position (the window is 350 by 250 at the top left:
# there is no window manager) until check holds, as a user clicks again when
# a busy machine let the first click pass unseen.
clickUntil() {
    local position=$1
    shift
    for _ in 1 2 3; do
        xdotool mousemove --window "$window" ${position/,/ } click 1
        if waitFor "$@"; then return 0; fi
    done
    return 1
}

# Closes the information box beside the window with Return until check
# holds, as a user presses again when a busy machine let the key pass unseen.
closeBoxUntil() {
    local box
    box=$(windows | grep -v "^$window\$")
    for _ in 1 2 3; do
        xdotool windowfocus "$box" 2>/dev/null || true
        xdotool key Return
        if waitFor "$@"; then return 0; fi
    done
    return 1
}

printed() { grep -qx "$1" /tmp/.world/setup.out; }

# Starts setup, chooses the interface (position, code it prints) and the mode
# (a position, or empty for Install), presses the action button and closes
# the information box with Return.
runSetup() {
    local interface=$1 mode=$2 code=$3 lang=$4
    # Line-buffered, so that each click's line can be waited for. stdbuf
    # preloads its library ahead of a sanitizer's runtime, which the sanitizer
    # build must then be told to accept.
    LANG=$lang ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
        stdbuf -oL ./setup >/tmp/.world/setup.out 2>&1 &
    app=$!
    waitFor hasWindows 1 || { cat /tmp/.world/setup.out; fail "no window titled 'Touch Screen Setup'"; }
    window=$(windows)
    if [ -n "$screenshot" ]; then
        sleep 0.5 # let the window finish painting
        import -window root -crop 350x250+0+0 "$screenshot"
        screenshot=
    fi
    clickUntil "$interface" printed "device interface=$code" || fail "interface button not taken"
    # X delivers the clicks in order: the mode is set before the action runs.
    [ -z "$mode" ] || xdotool mousemove --window "$window" ${mode/,/ } click 1
    # The information box carries the window's title too.
    clickUntil "$action" hasWindows 2 || fail "no information box after the action button"
    closeBoxUntil isGone || fail "setup did not end after the box"
    status=0
    wait $app || status=$?
    [ "$status" = 0 ] || fail "setup ended with status $status"
}

# Runs setup as program from dir, which is not the package directory, and
# presses the action button in the mode given (a position, or empty for
# Install): setup refuses in a box, stays open until Exit and changes nothing
# in the install directory, /etc, the module directory or dir.
runRefused() {
    local dir=$1 program=$2 mode=$3
    local before
    before=$(snapshot "$dir")
    title='^Setup$'
    (cd "$dir" && LANG=en_GB.UTF-8 ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
        exec stdbuf -oL "$program" >/tmp/.world/setup.out 2>&1) &
    app=$!
    waitFor hasWindows 1 || { cat /tmp/.world/setup.out; fail "no window titled 'Setup' from $dir"; }
    window=$(windows)
    [ -z "$mode" ] || xdotool mousemove --window "$window" ${mode/,/ } click 1
    clickUntil "$action" hasWindows 2 || fail "no box after the action button from $dir"
    closeBoxUntil hasWindows 1 || fail "the refusal box stayed open"
    printed "setup must be started in its package directory: $dir does not hold this program" \
        || { cat /tmp/.world/setup.out; fail "no refusal line from $dir"; }
    clickUntil "$exit" isGone || fail "setup did not end on Exit"
    status=0
    wait $app || status=$?
    [ "$status" = 0 ] || fail "setup ended with status $status"
    [ "$(snapshot "$dir")" = "$before" ] || fail "a refused run from $dir changed files"
    title='^Touch Screen Setup$'
}

# Names, kinds, inodes, sizes, modification times and link targets: a file
# written or replaced shows.
snapshot() {
    find /etc /usr/local/ZRV /usr/lib/xorg/modules/input "$1" -printf '%p %y %i %s %T@ %l\n' | sort
}

usb=25,168
ps2=25,194
uninstall=182,88
exit=206,188
action=293,188

# The locales of root shells: English words (the window is found by its
# translated title).
runSetup $ps2 "" 2 en_GB.UTF-8
cmp /etc/zrvtsc.conf "$tests/data/zrvtsc.ps2.expected" || fail "/etc/zrvtsc.conf"
cmp /etc/X11/xorg.conf "$tests/data/xorg-one-layout.ps2-mouse.expected" || fail "xorg.conf"
cmp /etc/rc.local "$tests/data/rc-markers.expected" || fail "/etc/rc.local"
cmp /etc/zrv4172.conf "$package/zrv4172.conf" || fail "/etc/zrv4172.conf"
cmp /usr/lib/xorg/modules/input/zrvtouch_drv.so "$package/zrvtouch_drv.so.x7_3" || fail "module"
cmp /etc/pm/sleep.d/80-touch.sh "$package/80-touch.sh" || fail "power-manager script"
[ -x /etc/pm/sleep.d/80-touch.sh ] || fail "power-manager script not executable"
cmp /etc/udev/rules.d/60-zrvts.rules "$package/60-zrvts.rules" || fail "udev rules"
expected=$(cd "$package" && { ls -p | grep -v -e / -e '^setup$'; echo translation/; ls translation | sed 's|^|translation/|'; } | sort)
installed=$(cd /usr/local/ZRV && { ls -p | grep -v /; echo translation/; ls translation | sed 's|^|translation/|'; } | sort)
[ "$installed" = "$expected" ] || fail "install directory: $installed"
for file in $(cd "$package" && ls -p | grep -v -e / -e '^setup$'); do
    cmp "/usr/local/ZRV/$file" "$package/$file" || fail "installed $file"
done

# The same install again: the X configuration ends as it was and is not
# written, so the X input driver's semaphore key (its inode) stays.
xorgBefore=$(stat -c '%i %y' /etc/X11/xorg.conf)
runSetup $ps2 "" 2 en_GB.UTF-8
[ "$(stat -c '%i %y' /etc/X11/xorg.conf)" = "$xorgBefore" ] || fail "second install wrote xorg.conf"
cmp /etc/X11/xorg.conf "$tests/data/xorg-one-layout.ps2-mouse.expected" || fail "xorg.conf after the second install"
cmp /etc/zrvtsc.conf "$tests/data/zrvtsc.ps2.expected" || fail "/etc/zrvtsc.conf after the second install"

# Started elsewhere, plainly or through a link named setup in a private
# directory: refused, whatever the mode.
mkdir -p /tmp/.world/elsewhere /tmp/.world/linkhome
echo "the user's own" >/tmp/.world/elsewhere/notes.txt
echo "the user's own" >/tmp/.world/linkhome/notes.txt
ln -s "$package/setup" /tmp/.world/linkhome/setup
runRefused /tmp/.world/elsewhere "$package/setup" ""
runRefused /tmp/.world/elsewhere "$package/setup" $uninstall
runRefused /tmp/.world/linkhome ./setup ""
runRefused /tmp/.world/linkhome ./setup $uninstall

runSetup $usb $uninstall 0 C.UTF-8
cmp /etc/X11/xorg.conf "$tests/data/xorg-one-layout.conf" || fail "xorg.conf after uninstall"
for path in /usr/local/ZRV /etc/zrvtsc.conf /etc/zrv4172.conf /usr/lib/xorg/modules/input/zrvtouch_drv.so \
            /etc/pm/sleep.d/80-touch.sh /etc/udev/rules.d/60-zrvts.rules; do
    [ ! -e "$path" ] || fail "$path left after uninstall"
done
echo "setup output:"
cat /tmp/.world/setup.out
echo "PASS"
