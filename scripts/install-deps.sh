#!/bin/bash
# Installs, from Debian 12's packages, everything the build, the programs and
# the tests need: every outside program a test or script calls comes from this
# list, also on a minimal Debian 12 that has no more than its required
# packages. Does nothing when all of it is already there.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools libgl-dev
    libfuse3-dev fuse3
    xvfb xauth x11-utils xdotool imagemagick tcl tk8.6
    util-linux mount iproute2 procps
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
