# Sourced first by every test script that runs in the test world, as the test
# programs link refuseoutside.cpp: started by hand anywhere else, the script
# would write the machine's own /etc and /tmp files, so it stops with one line.
# The mark lies on the world's own /dev (see run-in-world.sh).
if [ ! -e /dev/.zrv-test-world ]; then
    echo "${0##*/} runs only inside the test world: run it through ctest, or as" \
        "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/run-in-world.sh $0 $*" >&2
    exit 1
fi
