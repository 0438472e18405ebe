// Linked into every test program that runs in the test world. Started by hand
// anywhere else, such a program would truncate and delete the machine's own
// /etc/X11/xorg.conf, /etc/rc.local and /etc/zrvtsc.conf and leave fifos in
// /tmp; so it stops with one line before main() and before any static object
// of the test is made (priority 101 runs ahead of them).
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

__attribute__((constructor(101))) static void refuseOutsideTheWorld()
{
    // The world's runner leaves this on the world's own /dev, a tmpfs that no
    // other mount namespace has; an environment variable would be passed on
    // by any shell started from inside.
    if (access("/dev/.zrv-test-world", F_OK) == 0)
        return;
    char program[PATH_MAX] = "this test";
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length > 0)
        program[length] = '\0';
    // Not 77: ctest counts that as skipped, and a world that failed to leave
    // its mark would pass the suite untested.
    const char *name = strrchr(program, '/');
    fprintf(stderr, "%s runs only inside the test world: run it through ctest, or as %s %s\n",
            name ? name + 1 : program, ZRV_WORLD_RUNNER, program);
    exit(1);
}
