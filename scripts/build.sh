#!/bin/bash
# Builds into the directory given (default: build) with the extra compiler
# flags given after it. The package directory is <build>/package.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
flags=${2:-}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$dir"
