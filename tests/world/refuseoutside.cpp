// Linked into every test program that runs in the test world, and into the
// simulators and helpers that the tests start there. Started by hand anywhere
// else, such a program would truncate and delete the machine's own
// /etc/X11/xorg.conf, /etc/rc.local and /etc/zrvtsc.conf, put links over its
// serial ports and leave fifos in /tmp or delete what lies there; so it stops
// with one line before main() and before any static object of the program is
// made (priority 101 runs ahead of them).
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The argument as a shell reads it back: the line is a command to paste.
std::string shellWord(const char *argument)
{
    const char *plain = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./=:,+@%-";
    if (*argument && strspn(argument, plain) == strlen(argument))
        return argument;
    std::string word = "'";
    for (const char *c = argument; *c; ++c)
        word += *c == '\'' ? std::string("'\\''") : std::string(1, *c);
    return word + "'";
}

}

// glibc hands the constructors of a program the arguments of main().
__attribute__((constructor(101))) static void refuseOutsideTheWorld(int argc, char **argv)
{
    // The world's runner leaves this on the world's own /dev, a tmpfs that no
    // other mount namespace has; an environment variable would be passed on
    // by any shell started from inside.
    if (access("/dev/.zrv-test-world", F_OK) == 0)
        return;
    char program[PATH_MAX] = "this program";
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length > 0)
        program[length] = '\0';
    std::string command = shellWord(ZRV_WORLD_RUNNER) + " " + shellWord(program);
    for (int i = 1; i < argc; ++i)
        command += " " + shellWord(argv[i]);
    // Not 77: ctest counts that as skipped, and a world that failed to leave
    // its mark would pass the suite untested.
    const char *name = strrchr(program, '/');
    fprintf(stderr, "%s runs only inside the test world: run it through ctest, or as %s\n",
            name ? name + 1 : program, command.c_str());
    exit(1);
}
