#!/bin/bash
# Runs the built setup on a virtual X server inside the test world (see
# setup-xvfb-world.sh) and clicks through it as a user does: PS2, Install,
# OK, twice; then, started from other directories, Install or Uninstall, OK on
# the refusal, Exit; then USB, Uninstall, the action button, OK; under the
# locales of root shells (en_GB.UTF-8, C.UTF-8). Checks the files each run
# leaves (the second install does not touch the X configuration) and that
# each run ends with 0. Then, over an install cut short, beside the user's
# own files and through a path with "..", install and uninstall do their
# whole work and no more. The machine ends as it began.
#   setup-xvfb.sh <setup in the package directory> <tests/setup directory> [screenshot.png]
. "$(dirname "$0")/../world/refuse-outside.sh"
set -eu
. "$(dirname "$0")/setup-xvfb-world.sh"

# "-h" prints the usage and ends before any window.
usage=$(./setup -h) || fail "setup -h ended with $?"
[ "$usage" = "$(printf -- '-f filename: setup setting file name\n-h : help')" ] || fail "usage: $usage"

# The locales of root shells: English words (the window is found by its
# translated title).
runSetup $ps2 "" 2 en_GB.UTF-8 "$installed"
checkInstall
checkScripts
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

runSetup $usb $uninstall 0 C.UTF-8 "$removed"
checkUninstalled "the first"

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

endsAsItBegan
