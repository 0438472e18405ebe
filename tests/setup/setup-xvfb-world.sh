# Sourced by the scripts that run the built setup on a virtual X server inside
# the test world, after refuse-outside.sh, with the scripts' arguments:
#   <setup in the package directory> <tests/setup directory> [screenshot.png]
# Gives the world its own /usr, /var/log, /home, /srv and package database,
# the X server's own input modules and configuration beside the package's,
# other users, a copy of the package directory with the shipped default
# settings to run setup from, and the X server; then the ways a user drives
# setup's window, and the checks of what each run leaves. The boxes' texts are read, as a user
# selects them, where a check names them.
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
# Empty, as on a fresh Debian 12; and an install there must reach no machine.
mount -t tmpfs -o mode=755 zrvsrv /srv
cp "$tests/data/Xorg.0.log" /var/log/Xorg.0.log
# The package database of a Debian machine with X, whatever this one has
# installed: the directories its packages ship are system directories.
mount -t tmpfs -o mode=755 zrvdpkg /var/lib/dpkg
cp -r "$tests/data/dpkg-info" /var/lib/dpkg/info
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
# hers (a touch configuration of her own too), bob, whose home is his and
# empty, and a service account whose home root owns.
freeId() { awk -F: '{ taken[$3] } END { for (id = 2000; id in taken; id++); print id }' /etc/passwd; }
alice=$(freeId)
echo "alice:x:$alice:$alice:Alice:/home/alice:/bin/sh" >>/etc/passwd
bob=$(freeId)
echo "bob:x:$bob:$bob:Bob:/home/bob:/bin/sh" >>/etc/passwd
kiosk=$(freeId)
echo "kiosk:x:$kiosk:$kiosk:Kiosk:/home/kiosk:/usr/sbin/nologin" >>/etc/passwd
mkdir -p /home/alice/zrv /home/alice/empty /home/bob /home/kiosk
chown "$bob:$bob" /home/bob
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
printf 'package require Tk\nexit\n' | tclsh >/dev/null 2>&1 ||
    fail "tclsh (Debian's tcl) with Tk (tk8.6) is needed to read the boxes' texts; scripts/install-deps.sh installs both"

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

# The text selected on the X server, as any program may ask for it; Tk asks.
selectedText() {
    printf 'package require Tk\nwm withdraw .\nputs [selection get -type UTF8_STRING]\nexit\n' \
        | tclsh 2>/dev/null
}
# Into said, the variable of the caller (boxSays): each read starts a tclsh.
readSelection() { said=$(selectedText) && [ -n "$said" ]; }

# boxSays <text>: the information box beside the window shows text. Read as
# a user copies it: a triple click on its first line (right of the icon, near
# the top), held and dragged past its end, selects every line of it. A busy
# machine may see the clicks as no triple click, and select less: tried again.
boxSays() {
    local box said= WIDTH HEIGHT
    box=$(windows | grep -v "^$window\$")
    eval "$(xdotool getwindowgeometry --shell "$box" | grep -E '^(WIDTH|HEIGHT)=')"
    for _ in 1 2 3; do
        xdotool mousemove --window "$box" 100 20 click --repeat 2 --delay 50 1 mousedown 1 \
            mousemove --window "$box" $((WIDTH - 1)) $((HEIGHT - 1)) mouseup 1
        waitFor readSelection || continue
        [ "$said" != "$1" ] || return 0
    done
    same "the box's text" "$1" "$said"
}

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
# the information box with Return; when a fifth argument is given, the box
# says that first.
runSetup() {
    local interface=$1 mode=$2 code=$3 lang=$4 text=${5:-}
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
    [ -z "$text" ] || boxSays "$text"
    closeBoxUntil isGone || fail "setup did not end after the box"
    endsWith0
}

# keptOpen <mode> <line> [text]: in the setup started, presses the action
# button in the mode given (a position, or empty for Install): a box titled
# as the window comes (saying text, when given), and once it is closed the
# window stays open, line (a pattern for the whole line) printed, until Exit
# ends setup with 0.
keptOpen() {
    local mode=$1 line=$2 text=${3:-}
    [ -z "$mode" ] || xdotool mousemove --window "$window" ${mode/,/ } click 1
    clickUntil "$action" hasWindows 2 || fail "no box titled '$title' after the action button, for '$line'"
    [ -z "$text" ] || boxSays "$text"
    closeBoxUntil hasWindows 1 || fail "the box stayed open, or the window closed with it, for '$line'"
    grep -Eqx -- "$line" /tmp/.world/setup.out || { cat /tmp/.world/setup.out; fail "no line '$line'"; }
    clickUntil "$exit" isGone || fail "setup did not end on Exit"
    endsWith0
}

# runRefused <dir> <program> <mode> <title> <line> [text]: runs program from
# dir (its window titled title, a pattern) and refuses as keptOpen tells,
# changing nothing in the install directory, /etc, /srv, the module
# directory, the homes, the package directory or dir.
runRefused() {
    local dir=$1 before
    before=$(snapshot "$dir")
    startSetup "$dir" "$2" en_GB.UTF-8 "$4"
    keptOpen "$3" "$5" "${6:-}"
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

# refusedInstall <Install> <reason> [text]: install refuses that install
# directory for the reason given (a pattern), its box saying text when given.
# Without a touch configuration in the package directory, one written before
# the refusal shows.
refusedInstall() {
    useInstall "$1"
    rm -f "$package/zrvtsc.conf"
    runRefused "$package" ./setup "" '^Touch Screen Setup$' "will not install into $(literal "$1"): $2" "${3:-}"
}

# uninstallKeeping <Install> [text]: uninstall leaves that install directory
# in place and says so (in its box too, when text is given), and nothing
# fails to go.
uninstallKeeping() {
    useInstall "$1"
    runSetup $usb $uninstall 0 C.UTF-8 "${2:-}"
    printed "will not remove $1" || { cat /tmp/.world/setup.out; fail "no 'will not remove $1'"; }
    ! grep -q '^could not remove' /tmp/.world/setup.out || fail "$(grep '^could not remove' /tmp/.world/setup.out)"
}

# Names, kinds, modes, owners, inodes, sizes, modification times and link
# targets: a file written or replaced shows.
snapshot() {
    find /etc /srv /usr/local /usr/lib/xorg/modules/input /home "$package" "$1" \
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

# checkInstall [install directory]: what a PS/2 install with the shipped
# settings leaves, the touch configuration, the X configuration's blocks, the
# device parameters, the module and the udev rules in place, and the install
# directory (/usr/local/ZRV unless named) whole.
checkInstall() {
    cmp /etc/zrvtsc.conf "$tests/data/zrvtsc.ps2.expected" || fail "/etc/zrvtsc.conf"
    cmp /etc/X11/xorg.conf "$tests/data/xorg-one-layout.ps2-mouse.expected" || fail "xorg.conf"
    cmp /etc/zrv4172.conf "$package/zrv4172.conf" || fail "/etc/zrv4172.conf"
    cmp /usr/lib/xorg/modules/input/zrvtouch_drv.so "$package/zrvtouch_drv.so.x7_3" || fail "module"
    cmp /etc/udev/rules.d/60-zrvts.rules "$package/60-zrvts.rules" || fail "udev rules"
    checkInstalled "${1:-/usr/local/ZRV}"
}

# What an install leaves where the system has /etc/pm and /etc/rc.local.
checkScripts() {
    cmp /etc/rc.local "$tests/data/rc-markers.expected" || fail "/etc/rc.local"
    cmp /etc/pm/sleep.d/80-touch.sh "$package/80-touch.sh" || fail "power-manager script"
    [ -x /etc/pm/sleep.d/80-touch.sh ] || fail "power-manager script not executable"
}

# checkUninstalled <what>: after an uninstall, the package is gone and the
# machine is as it began, the X configuration without the blocks.
checkUninstalled() {
    cmp /etc/X11/xorg.conf "$tests/data/xorg-one-layout.conf" || fail "xorg.conf after uninstall, $1"
    for path in /usr/local/ZRV /etc/zrvtsc.conf /etc/zrv4172.conf /usr/lib/xorg/modules/input/zrvtouch_drv.so \
                /etc/pm/sleep.d/80-touch.sh /etc/udev/rules.d/60-zrvts.rules; do
        [ ! -e "$path" ] || fail "$path left after uninstall, $1"
    done
    same "install and uninstall left the machine changed, $1" "$atStart" "$(machine /etc/X11/xorg.conf /etc/rc.local)"
}

# The boxes' texts.
installed='The touch screen support has been installed. Restart the X server, then calibrate the touch screen with tapvue.'
removed='The touch screen support has been removed. Restart the X server to finish.'
elsewhereRemedy='Name another install directory as Install= in setup.txt.'

usb=25,168
ps2=25,194
uninstall=182,88
exit=206,188
action=293,188

atStart=$(machine /etc/X11/xorg.conf /etc/rc.local)

# The X configuration and "/etc/rc.local" as an earlier uninstall left them:
# without the blocks that an earlier install and older installers left there
# at the world's start.
withoutBlocks() {
    cp "$tests/data/xorg-one-layout.conf" /etc/X11/xorg.conf
    cp "$tests/data/rc-markers.expected" /etc/rc.local
}

# Every script ends with the machine as it began, the X configuration and
# "/etc/rc.local" without the blocks.
endsAsItBegan() {
    cmp /etc/X11/xorg.conf "$tests/data/xorg-one-layout.conf" || fail "xorg.conf at the end"
    cmp /etc/rc.local "$tests/data/rc-markers.expected" || fail "/etc/rc.local at the end"
    same "the machine at the end" "$atStart" "$(machine /etc/X11/xorg.conf /etc/rc.local)"
    echo "setup output:"
    cat /tmp/.world/setup.out
    echo "PASS"
}
