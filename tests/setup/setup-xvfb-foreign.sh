#!/bin/bash
# Runs the built setup on a virtual X server inside the test world (see
# setup-xvfb-world.sh) with Install= pointing into directories that are not
# the package's: the X input modules and /etc/X11, which packages of the
# system ship, another user's home or what lies below it, a system directory.
# Install refuses and changes nothing; uninstall takes nothing from them. The
# machine ends as it began.
#   setup-xvfb-foreign.sh <setup in the package directory> <tests/setup directory>
. "$(dirname "$0")/../world/refuse-outside.sh"
set -eu
. "$(dirname "$0")/setup-xvfb-world.sh"
withoutBlocks

# The X input module directory, which the X server's package ships: refused,
# and the uninstall leaves it, the package's mouse_drv.so name too.
refusedInstall /usr/lib/xorg/modules/input "$(literal /usr/lib/xorg/modules/input) is a system directory" \
    "Setup will not install into /usr/lib/xorg/modules/input: /usr/lib/xorg/modules/input is a system directory. Nothing has been changed. $elsewhereRemedy"
before=$(machine)
uninstallKeeping /usr/lib/xorg/modules/input
same "uninstall from the module directory changed the machine" "$before" "$(machine)"

# /etc/X11 itself, which X's packages ship: refused; after an old install
# there, with its blocks in xorg.conf, the uninstall takes the blocks out and
# leaves the directory whole.
refusedInstall /etc/X11 "$(literal /etc/X11) is a system directory"
cp "$tests/data/xorg-one-layout.usb-mouse-epc.expected" /etc/X11/xorg.conf
for file in $(find "$package" -maxdepth 1 -type f ! -name '.*' ! -name setup); do
    cp -p "$file" /etc/X11/
done
cp -rp "$package/translation" /etc/X11/
cp "$tests/data/zrvtsc.ps2.expected" /etc/X11/zrvtsc.conf
before=$(machine /etc/X11/xorg.conf)
uninstallKeeping /etc/X11
cmp /etc/X11/xorg.conf "$tests/data/xorg-one-layout.conf" || fail "xorg.conf after uninstall from /etc/X11"
same "uninstall from /etc/X11 took from it" "$before" "$(machine /etc/X11/xorg.conf)"
for file in $(find "$package" -maxdepth 1 -type f ! -name '.*' ! -name setup -printf '%P\n') zrvtsc.conf; do
    rm -f "/etc/X11/$file"
done
rm -r /etc/X11/translation

# Other users' homes and what lies below them: refused, a home for what it
# is, and below alice's home, whether her directory holds her files or
# nothing, because she could change the way to it between the judgement and
# the copies; the same holds below bob's home for a directory not made yet.
# The uninstall takes nothing from them, not even a touch configuration, also
# from a home that root owns.
before=$(machine)
refusedInstall /home/alice "$(literal /home/alice) is a home directory"
refusedInstall /home/alice/zrv "$(literal /home/alice) belongs to another user"
refusedInstall /home/alice/empty "$(literal /home/alice) belongs to another user"
refusedInstall /home/bob/zrv "$(literal /home/bob) belongs to another user" \
    "Setup will not install into /home/bob/zrv: /home/bob belongs to another user. Nothing has been changed. $elsewhereRemedy"
uninstallKeeping /home/alice
uninstallKeeping /home/alice/zrv
uninstallKeeping /home/kiosk
same "another user's files changed" "$before" "$(machine)"

# A system directory, empty as /srv is on a fresh Debian 12: refused before
# anything is written, since no uninstall would take a package out of it.
refusedInstall /srv "$(literal /srv) is a system directory" \
    "Setup will not install into /srv: /srv is a system directory. Nothing has been changed. $elsewhereRemedy"
useInstall /usr/local/ZRV

endsAsItBegan
