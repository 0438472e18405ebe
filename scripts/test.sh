#!/bin/bash
# Installs the dependencies, builds and runs every test: once in a plain build,
# once with AddressSanitizer and UndefinedBehaviorSanitizer, and the threaded
# tests once more with ThreadSanitizer. Benchmarks run in the plain build only.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

# Without the test world every world test reports itself skipped and the run
# would look green: here that is a failure.
if ! reason=$(tests/world/run-in-world.sh true 2>&1); then
    echo "test.sh: cannot build the test world: $reason" >&2
    exit 1
fi

scripts/build.sh build
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

scripts/build.sh build-asan "-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$jobs" -LE benchmark

if ctest --test-dir build -N -L thread | grep -q "Total Tests: [1-9]"; then
    scripts/build.sh build-tsan "-fsanitize=thread -fno-omit-frame-pointer"
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 die_after_fork=0 suppressions=$PWD/tests/tsan.supp" \
        ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L thread
fi
