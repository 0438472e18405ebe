#!/bin/bash
# Runs the built setup on a virtual X server inside the test world (see
# setup-xvfb-world.sh) on the machines a user meets: a read-only install
# directory stops the install with the path told and the window left open;
# an older package's file keeps the install out until it is moved; another
# user's file with a package name stays, and its directory with it;
# /usr/local of Debian's staff group, a system without /etc/pm or
# /etc/rc.local and an install directory named through a link take the
# install as any other. The machine ends as it began.
#   setup-xvfb-machines.sh <setup in the package directory> <tests/setup directory>
. "$(dirname "$0")/../world/refuse-outside.sh"
set -eu
. "$(dirname "$0")/setup-xvfb-world.sh"
withoutBlocks

# A read-only install directory: the install stops at its first copy, the
# path and the reason printed and in the box, before anything
# outside the package directory changes; the window stays for another try.
mkdir /usr/local/ZRV
mount --bind -o ro /usr/local/ZRV /usr/local/ZRV
before=$(machine)
startSetup "$package" ./setup en_GB.UTF-8 '^Touch Screen Setup$'
keptOpen "" "$(literal 'could not write /usr/local/ZRV/zrvtsc.conf: Read-only file system')" \
    "Setup could not finish the install at /usr/local/ZRV/zrvtsc.conf: Read-only file system. Once it is mended, press Install again to complete the install."
same "an install stopped at a read-only install directory changed the machine" "$before" "$(machine)"

# Once mended, the install goes through.
umount /usr/local/ZRV
runSetup $ps2 "" 2 en_GB.UTF-8 "$installed"
checkInstall

# An older package's file that this one lacks keeps the install out, and the
# box says what to do; once it is moved away, the install goes through.
echo "the older package's notes" >/usr/local/ZRV/README.old
refusedInstall /usr/local/ZRV "$(literal /usr/local/ZRV/README.old) is not part of this package" \
    "Setup will not install into /usr/local/ZRV: /usr/local/ZRV/README.old is not part of this package. Nothing has been changed. Move /usr/local/ZRV/README.old out of the install directory, or name another install directory as Install= in setup.txt."
rm /usr/local/ZRV/README.old
runSetup $ps2 "" 2 en_GB.UTF-8 "$installed"
checkInstall

# Another user's file under a package name in root's install directory: it
# keeps the install out, and the uninstall leaves it, and the directory with
# it, taking every other name of the package and saying what stayed.
echo "alice's own pollnik" >/usr/local/ZRV/pollnik
chown "$alice:$alice" /usr/local/ZRV/pollnik
refusedInstall /usr/local/ZRV "$(literal /usr/local/ZRV/pollnik) is not part of this package"
expected=$(tree /usr/local/ZRV /usr/local/ZRV | grep -E '^/usr/local/ZRV(/pollnik)?'$'\t')
uninstallKeeping /usr/local/ZRV "Setup removed the touch screen support, but not all of it. What stayed, and why:
/usr/local/ZRV: /usr/local/ZRV/pollnik is not part of this package
Restart the X server to finish."
same "uninstall beside another user's pollnik" "$expected" "$(tree /usr/local/ZRV /usr/local/ZRV)"
rm -r /usr/local/ZRV
checkUninstalled "beside another user's pollnik"

# /usr/local given to Debian's staff group, as Debian makes it: group write
# does not open the way to other users, so the default install and uninstall
# do as on any other.
localMode=$(stat -c '%g 0%04a' /usr/local)
chgrp staff /usr/local
chmod 2775 /usr/local
runSetup $ps2 "" 2 en_GB.UTF-8 "$installed"
checkInstall
checkScripts
runSetup $usb $uninstall 0 C.UTF-8 "$removed"
chgrp "${localMode% *}" /usr/local
chmod "${localMode#* }" /usr/local
checkUninstalled "with /usr/local of the staff group"

# No /etc/pm and no /etc/rc.local, as on a fresh Debian 12: neither is made,
# both are told, and the rest of the install and uninstall goes as always.
mv /etc/pm /etc/rc.local /tmp/.world/
runSetup $ps2 "" 2 en_GB.UTF-8 "$installed"
checkInstall
printed "no /etc/pm/sleep.d: 80-touch.sh is not installed" || fail "no line for the missing /etc/pm/sleep.d"
printed "no /etc/rc.local: it holds no blocks to remove" || fail "no line for the missing /etc/rc.local"
[ ! -e /etc/pm ] && [ ! -e /etc/rc.local ] || fail "the install made /etc/pm or /etc/rc.local"
runSetup $usb $uninstall 0 C.UTF-8 "$removed"
mv /tmp/.world/pm /tmp/.world/rc.local /etc/
checkUninstalled "without /etc/pm and /etc/rc.local"

# Install= a link to a directory the user made: the install fills the
# directory, and the uninstall empties it again, the link and the directory
# staying, as the user made them.
mkdir /usr/local/zrv-2.02
ln -s zrv-2.02 /usr/local/ZRV
expected=$(tree "" /usr/local/ZRV /usr/local/zrv-2.02)
runSetup $ps2 "" 2 en_GB.UTF-8 "$installed"
checkInstall /usr/local/zrv-2.02
runSetup $usb $uninstall 0 C.UTF-8 "$removed"
same "uninstall through a link" "$expected" "$(tree "" /usr/local/ZRV /usr/local/zrv-2.02)"
rm /usr/local/ZRV
rmdir /usr/local/zrv-2.02
checkUninstalled "through a link"

endsAsItBegan
