#!/bin/bash
# Installs the dependencies, builds the package directory and starts tapvue
# from it. Without a display it runs under a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
cd build/package
if [ -n "${DISPLAY:-}" ]; then
    exec ./tapvue
fi
echo "No DISPLAY: starting tapvue on a virtual X server."
exec xvfb-run -a ./tapvue
