#!/bin/bash
# Installs the dependencies, builds the package directory and starts tapvue
# from it. Without a display it runs under a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
cd build/package
if [ ! -e /etc/zrvtsc.conf ]; then
    echo "Nothing is installed yet (no /etc/zrvtsc.conf): tapvue shows its translation keys and"
    echo "looks for a USB controller. Run ./setup in build/package to install the package first."
fi
if [ -n "${DISPLAY:-}" ]; then
    exec ./tapvue
fi
echo "No DISPLAY: tapvue runs on a virtual X server that nobody can see (README.md: how to look at it); Ctrl+C ends it."
exec xvfb-run -a ./tapvue
