# Sourced first by every test script that runs in the test world, as the test
# programs link refuseoutside.cpp: started by hand anywhere else, the script
# would write the machine's own /etc and /tmp files, so it stops with one line.
# The mark lies on the world's own /dev (see run-in-world.sh).
# Plain sh, as a script may be started with `sh script.sh`; the scripts lie
# one directory below tests/, beside world/.
if [ ! -e /dev/.zrv-test-world ]; then
    zrvWorldCommand=
    for zrvWord in "$(cd "$(dirname "$0")/../world" && pwd)/run-in-world.sh" \
        "$(cd "$(dirname "$0")" && pwd)/${0##*/}" "$@"; do
        case $zrvWord in
        '' | *[!A-Za-z0-9_./=:,+@%-]*)
            zrvWord="'$(printf '%s\n' "$zrvWord" | sed "s/'/'\\\\''/g")'" ;;
        esac
        zrvWorldCommand="$zrvWorldCommand $zrvWord"
    done
    echo "${0##*/} runs only inside the test world: run it through ctest, or as$zrvWorldCommand" >&2
    exit 1
fi
