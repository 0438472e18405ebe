#!/bin/bash
# Runs the built setup on a virtual X server inside the test world, from a copy
# of the package directory with the shipped default settings, and clicks
# through it as a user does: PS2, Install, OK, twice; then, started from other
# directories, Install or Uninstall, OK on the refusal, Exit; then USB,
# Uninstall, the action button, OK; under the locales of root shells
# (en_GB.UTF-8, C.UTF-8). Checks the files each run leaves (the second install
# does not touch the X configuration) and that each run ends with 0.
# Then, with Install= pointing elsewhere: into directories that are not the
# package's (the X input modules, /etc/X11, another user's home), install
# refuses and changes nothing, and uninstall takes out only the package's
# names; over an install cut short, beside the user's own files and through a
# path with "..", install and uninstall do their whole work and no more. The
# machine ends as it began.
#   setup-xvfb.sh <setup in the package directory> <tests/setup directory> [screenshot.png]
set -eu
setup=$1
tests=$2
screenshot=${3:-}
display=:8

fail() { echo "FAIL: $*"; exit 1; }

. "$(dirname "$0")/../world/xvfb.sh"

# The machine's /usr, /var/log and /home stay untouched: the world gets its own.
mkdir -p /tmp/.world/usr-upper /tmp/.world/usr-work
mount -t overlay zrvusr -o lowerdir=/usr,upperdir=/tmp/.world/usr-upper,workdir=/tmp/.world/usr-work /usr
mount -t tmpfs -o mode=755 zrvlog /var/log
mount -t tmpfs -o mode=755 zrvhome /home
cp "$tests/data/Xorg.0.log" /var/log/Xorg.0.log
mkdir -p /usr/lib/xorg/modules/input /etc/pm/sleep.d /etc/udev/rules.d /etc/X11
cp "$tests/data/xorg-one-layout.usb-mouse-epc.expected" /etc/X11/xorg.conf
cp "$tests/data/rc-markers.local" /etc/rc.local

# What lies beside the package's files on a machine with X: the X server's own
# input modules (mouse_drv.so bears a name the package ships too) and its
# configuration directory's other entries.
for module in evdev_drv.so libinput_drv.so mouse_drv.so; do
    echo "the X server's own $module" >"/usr/lib/xorg/modules/input/$module"
done
mkdir -p /etc/X11/xorg.conf.d
[ -e /etc/X11/Xsession ] || printf '#!/bin/sh\nexec x-session-manager\n' >/etc/X11/Xsession

# Other users of the password database: alice, whose home and all in it are
# hers (a touch configuration of her own too), and a service account whose
# home root owns.
freeId() { awk -F: '{ taken[$3] } END { for (id = 2000; id in taken; id++); print id }' /etc/passwd; }
alice=$(freeId)
echo "alice:x:$alice:$alice:Alice:/home/alice:/bin/sh" >>/etc/passwd
kiosk=$(freeId)
echo "kiosk:x:$kiosk:$kiosk:Kiosk:/home/kiosk:/usr/sbin/nologin" >>/etc/passwd
mkdir -p /home/alice/zrv /home/alice/empty /home/kiosk
echo 'PATH=$HOME/bin:$PATH' >/home/alice/.profile
echo "alice's notes" >/home/alice/notes.txt
printf 'Calibrated=1\ndeviceType=0\nAPPath=/home/alice\n' >/home/alice/zrvtsc.conf
cp /home/alice/zrvtsc.conf /home/alice/zrv/zrvtsc.conf
echo "alice's settings" >/home/alice/zrv/setup.txt
chown -R "$alice:$alice" /home/alice
printf 'Calibrated=1\ndeviceType=0\nAPPath=/home/kiosk\n' >/home/kiosk/zrvtsc.conf
echo "the kiosk's session" >/home/kiosk/session.txt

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

# literal <text>: text as an extended regular expression matching only itself.
literal() { printf '%s' "$1" | sed 's/[].[\*^$+?(){}|]/\\&/g'; }

# oneOf <dir> <name>...: a pattern for the path of any of the names in dir.
oneOf() {
    local dir=$1 names=
    shift
    for name in "$@"; do names+="${names:+|}$(literal "$name")"; done
    printf '%s/(%s)' "$(literal "$dir")" "$names"
}

# same <what> <expected> <actual>: fails with the difference.
same() { [ "$2" = "$3" ] || { diff <(echo "$2") <(echo "$3") || true; fail "$1"; }; }

# startSetup <dir> <program> <locale> <title>: starts program from dir and
# waits for its window, found by title (a pattern).
startSetup() {
    title=$4
    # Line-buffered, so that each click's line can be waited for. stdbuf
    # preloads its library ahead of a sanitizer's runtime, which the sanitizer
    # build must then be told to accept.
    (cd "$1" && LANG=$3 ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
        exec stdbuf -oL "$2" >/tmp/.world/setup.out 2>&1) &
    app=$!
    waitFor hasWindows 1 || { cat /tmp/.world/setup.out; fail "no window titled '$4' from $1"; }
    window=$(windows)
}

endsWith0() {
    status=0
    wait $app || status=$?
    [ "$status" = 0 ] || fail "setup ended with status $status"
}

# Starts setup, chooses the interface (position, code it prints) and the mode
# (a position, or empty for Install), presses the action button and closes
# the information box with Return.
runSetup() {
    local interface=$1 mode=$2 code=$3 lang=$4
    startSetup "$package" ./setup "$lang" '^Touch Screen Setup$'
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
    endsWith0
}

# runRefused <dir> <program> <mode> <title> <line>: runs program from dir and
# presses the action button in the mode given (a position, or empty for
# Install): setup refuses in a box titled as its window (title, a pattern),
# prints line (a pattern for the whole line), stays open until Exit and
# changes nothing in the install directory, /etc, the module directory, the
# homes, the package directory or dir.
runRefused() {
    local dir=$1 program=$2 mode=$3 line=$5
    local before
    before=$(snapshot "$dir")
    startSetup "$dir" "$program" en_GB.UTF-8 "$4"
    [ -z "$mode" ] || xdotool mousemove --window "$window" ${mode/,/ } click 1
    clickUntil "$action" hasWindows 2 || fail "no box titled '$4' after the action button from $dir, for '$line'"
    closeBoxUntil hasWindows 1 || fail "the refusal box stayed open, for '$line'"
    grep -Eqx -- "$line" /tmp/.world/setup.out || { cat /tmp/.world/setup.out; fail "no line '$line' from $dir"; }
    clickUntil "$exit" isGone || fail "setup did not end on Exit"
    endsWith0
    same "a refused run from $dir changed files" "$before" "$(snapshot "$dir")"
}

# Started from dir, which is not the package directory.
refusedElsewhere() {
    runRefused "$1" "$2" "$3" '^Setup$' \
        "setup must be started in its package directory: $(literal "$1") does not hold this program"
}

# useInstall <path>: the package's settings name path as the install directory.
useInstall() {
    sed -i "s|^Install=.*|Install=$1|" "$package/setup.txt"
    grep -qx "Install=$1" "$package/setup.txt" || fail "Install= not set to $1"
}

# refusedInstall <Install> <pattern of the path named>: the install directory
# holds what is not the package's. Without a touch configuration in the
# package directory, one written before the refusal shows.
refusedInstall() {
    useInstall "$1"
    rm -f "$package/zrvtsc.conf"
    runRefused "$package" ./setup "" '^Touch Screen Setup$' \
        "will not install into $(literal "$1"): $2 is not the package's"
}

# uninstallKeeping <Install>: uninstall leaves that install directory in place
# and says so, and nothing fails to go.
uninstallKeeping() {
    useInstall "$1"
    runSetup $usb $uninstall 0 C.UTF-8
    printed "will not remove $1" || { cat /tmp/.world/setup.out; fail "no 'will not remove $1'"; }
    ! grep -q '^could not remove' /tmp/.world/setup.out || fail "$(grep '^could not remove' /tmp/.world/setup.out)"
}

# Names, kinds, modes, owners, inodes, sizes, modification times and link
# targets: a file written or replaced shows.
snapshot() {
    find /etc /usr/local /usr/lib/xorg/modules/input /home "$package" "$1" \
        -printf '%p %y %m %U:%G %i %s %T@ %l\n' | sort -u
}

# Each entry below the existing paths given as a line: path, kind, mode,
# owner, size or link target, and the content's digest of a regular file below
# hashed (a list of paths). What a run rewrites to the same bytes passes.
tree() {
    local hashed=$1 path paths=()
    shift
    for path in "$@"; do [ ! -e "$path" ] || paths+=("$path"); done
    [ ${#paths[@]} = 0 ] && return 0
    local -a sums=()
    for path in $hashed; do [ ! -e "$path" ] || sums+=("$path"); done
    LC_ALL=C join -t $'\t' -a 1 \
        <(find "${paths[@]}" \( -type f -printf '%p\t%y %m %U:%G %s\n' \) -o -printf '%p\t%y %m %U:%G %l\n' \
              | LC_ALL=C sort) \
        <([ ${#sums[@]} = 0 ] || find "${sums[@]}" -type f -exec sha256sum {} + \
              | sed 's/^\([0-9a-f]*\) [ *]\(.*\)$/\2\t\1/' | LC_ALL=C sort)
}

# machine [path...]: what setup may touch, less the paths given. The machine's
# own /usr/local is too large to read whole each time: outside the install
# directory its entries count without their contents.
machine() {
    tree "/etc /usr/lib/xorg/modules/input /home /usr/local/ZRV" \
        /etc /usr/local /usr/lib/xorg/modules/input /home \
        | awk -F'\t' 'BEGIN { for (i = 1; i < ARGC; i++) left[ARGV[i]]; ARGC = 1 } !($1 in left)' "$@"
}

# The install directory holds every name an install puts there and nothing
# else, each file the package's own: the package's files but setup, the touch
# configuration among them, and its translations.
checkInstalled() {
    local dir=$1 expected installed file
    expected=$(cd "$package" && { find . -maxdepth 1 -type f ! -name '.*' ! -name setup -printf '%P %y\n'
                                  find translation -printf '%p %y\n'; } | sort)
    installed=$(cd "$dir" && find . -mindepth 1 -printf '%P %y\n' | sort)
    same "install directory $dir" "$expected" "$installed"
    for file in $(cd "$package" && find . -maxdepth 1 -type f ! -name '.*' ! -name setup -printf '%P\n'); do
        cmp "$dir/$file" "$package/$file" || fail "installed $file"
    done
    diff -r "$dir/translation" "$package/translation" || fail "installed translations"
}

usb=25,168
ps2=25,194
uninstall=182,88
exit=206,188
action=293,188

atStart=$(machine /etc/X11/xorg.conf /etc/rc.local)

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
checkInstalled /usr/local/ZRV
installedTree=$(tree /usr/local/ZRV /usr/local/ZRV)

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
refusedElsewhere /tmp/.world/elsewhere "$package/setup" ""
refusedElsewhere /tmp/.world/elsewhere "$package/setup" $uninstall
refusedElsewhere /tmp/.world/linkhome ./setup ""
refusedElsewhere /tmp/.world/linkhome ./setup $uninstall

# Copies of the program, one named setup, make a directory no package
# directory either: the package's own setup started there refuses.
mkdir -p /tmp/.world/private
cp "$package/setup" /tmp/.world/private/setup.bak
cp "$package/setup" /tmp/.world/private/setup
refusedElsewhere /tmp/.world/private "$package/setup" ""
refusedElsewhere /tmp/.world/private "$package/setup" $uninstall
[ ! -e /tmp/.world/private/zrvtsc.conf ] || fail "touch configuration written into the private directory"

runSetup $usb $uninstall 0 C.UTF-8
cmp /etc/X11/xorg.conf "$tests/data/xorg-one-layout.conf" || fail "xorg.conf after uninstall"
for path in /usr/local/ZRV /etc/zrvtsc.conf /etc/zrv4172.conf /usr/lib/xorg/modules/input/zrvtouch_drv.so \
            /etc/pm/sleep.d/80-touch.sh /etc/udev/rules.d/60-zrvts.rules; do
    [ ! -e "$path" ] || fail "$path left after uninstall"
done
same "install and uninstall left the machine changed" "$atStart" "$(machine /etc/X11/xorg.conf /etc/rc.local)"

# The X input module directory: the X server's own modules keep the install
# out, and the uninstall leaves them, the package's mouse_drv.so name too.
refusedInstall /usr/lib/xorg/modules/input "$(oneOf /usr/lib/xorg/modules/input evdev_drv.so libinput_drv.so)"
before=$(machine)
uninstallKeeping /usr/lib/xorg/modules/input
same "uninstall from the module directory changed the machine" "$before" "$(machine)"

# /etc/X11 itself: refused; after an old install there, with its blocks in
# xorg.conf, the uninstall takes out the package's names alone.
refusedInstall /etc/X11 "$(oneOf /etc/X11 $(ls -A /etc/X11))"
cp "$tests/data/xorg-one-layout.usb-mouse-epc.expected" /etc/X11/xorg.conf
before=$(machine /etc/X11/xorg.conf)
for file in $(find "$package" -maxdepth 1 -type f ! -name '.*' ! -name setup); do
    cp -p "$file" /etc/X11/
done
cp -rp "$package/translation" /etc/X11/
cp "$tests/data/zrvtsc.ps2.expected" /etc/X11/zrvtsc.conf
uninstallKeeping /etc/X11
cmp /etc/X11/xorg.conf "$tests/data/xorg-one-layout.conf" || fail "xorg.conf after uninstall from /etc/X11"
same "uninstall from /etc/X11 took more than the package's names" "$before" "$(machine /etc/X11/xorg.conf)"

# Other users' homes and directories: refused, whether an entry or the
# directory is theirs; the uninstall takes nothing from them, not even a
# touch configuration, also from a home that root owns.
before=$(machine)
refusedInstall /home/alice "$(oneOf /home/alice $(ls -A /home/alice))"
refusedInstall /home/alice/zrv "$(oneOf /home/alice/zrv setup.txt zrvtsc.conf)"
refusedInstall /home/alice/empty "$(literal /home/alice/empty)"
uninstallKeeping /home/alice
uninstallKeeping /home/alice/zrv
uninstallKeeping /home/kiosk
same "another user's files changed" "$before" "$(machine)"

# An install cut short, with a file half written and setup not yet taken
# out again, is the package's to finish: the directory ends as a whole one.
useInstall /usr/local/ZRV
mkdir -p /usr/local/ZRV/translation
cp "$package/setup" "$package/setup.txt" "$package/80-touch.sh" /usr/local/ZRV/
head -c 100 "$package/tapvue" >/usr/local/ZRV/tapvue
cp "$package/translation/$(ls "$package/translation" | head -1)" /usr/local/ZRV/translation/
runSetup $ps2 "" 2 en_GB.UTF-8
checkInstalled /usr/local/ZRV
same "install over one cut short" "$installedTree" "$(tree /usr/local/ZRV /usr/local/ZRV)"

# The user's own files in the install directory stay, with the directories
# that hold them; every file of the package goes.
echo "the user's own" >/usr/local/ZRV/notes.txt
echo "the user's own translation" >/usr/local/ZRV/translation/own.qm
expected=$(tree /usr/local/ZRV /usr/local/ZRV | grep -E '^/usr/local/ZRV(/notes\.txt|/translation|/translation/own\.qm)?'$'\t')
uninstallKeeping /usr/local/ZRV
same "uninstall beside the user's files" "$expected" "$(tree /usr/local/ZRV /usr/local/ZRV)"
rm -r /usr/local/ZRV

# The install directory named through "..": installed into whole, then
# removed whole, once resolved.
runSetup $ps2 "" 2 en_GB.UTF-8
useInstall /usr/local/ZRV/translation/..
runSetup $ps2 "" 2 en_GB.UTF-8
checkInstalled /usr/local/ZRV
runSetup $usb $uninstall 0 C.UTF-8
! grep -E '^(will not|could not) remove' /tmp/.world/setup.out || fail "uninstall through '..' kept files"
[ ! -e /usr/local/ZRV ] || fail "/usr/local/ZRV left after uninstall through '..'"
useInstall /usr/local/ZRV

cmp /etc/X11/xorg.conf "$tests/data/xorg-one-layout.conf" || fail "xorg.conf at the end"
cmp /etc/rc.local "$tests/data/rc-markers.expected" || fail "/etc/rc.local at the end"
same "the machine at the end" "$atStart" "$(machine /etc/X11/xorg.conf /etc/rc.local)"
echo "setup output:"
cat /tmp/.world/setup.out
echo "PASS"
