// Another local user who plants a regular file at a name that the programs
// use and holds a read lease on it (docs/simulation.md):
//
//   leaseholder PATH UID
//
// Becomes UID (user and group), creates PATH as a regular file, takes a read
// lease on it and prints "ready". Then it waits for a line (or the end) on
// its standard input and prints what became of its lease: "held" when it
// still holds the read lease and the kernel never told it to give the lease
// up; "breaking" when it was told, and the kernel still waits for it to give
// the lease up; else what it saw. Opening the file for writing, as root too,
// starts such a break: a plain open then waits for the lease-break time,
// after which the kernel takes the lease away, while an open with O_NONBLOCK
// fails at once and leaves the break waiting.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

volatile sig_atomic_t breakSignalled = 0;

void onLeaseBreak(int)
{
    breakSignalled = 1;
}

int fail(const char *what)
{
    std::fprintf(stderr, "leaseholder: %s: %s\n", what, std::strerror(errno));
    return 1;
}

const char *leaseName(int lease)
{
    switch (lease) {
    case F_RDLCK:
        return "read";
    case F_WRLCK:
        return "write";
    case F_UNLCK:
        return "none";
    default:
        return "unknown";
    }
}

// The kernel lists a lease whose break waits for its holder as "BREAKING"
// among the descriptor's locks; F_GETLEASE gives "none" for it already.
bool leaseBreaking(int file)
{
    char name[64];
    std::snprintf(name, sizeof name, "/proc/self/fdinfo/%d", file);
    FILE *info = std::fopen(name, "re");
    if (!info)
        return false;
    bool breaking = false;
    char line[256];
    while (std::fgets(line, sizeof line, info))
        breaking = breaking || (std::strstr(line, "LEASE") && std::strstr(line, "BREAKING"));
    std::fclose(info);
    return breaking;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: leaseholder PATH UID\n");
        return 2;
    }
    const char *path = argv[1];
    const uid_t user = static_cast<uid_t>(std::strtoul(argv[2], nullptr, 10));

    // The kernel tells the holder with SIGIO, whose default would end it.
    struct sigaction action = {};
    action.sa_handler = onLeaseBreak;
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGIO, &action, nullptr) != 0)
        return fail("sigaction");
    if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)
        return fail("becoming the user");

    int file = open(path, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (file < 0)
        return fail(path);
    close(file);
    // A read lease needs a descriptor opened for reading only.
    file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return fail(path);
    if (fcntl(file, F_SETLEASE, F_RDLCK) != 0)
        return fail("F_SETLEASE");
    std::printf("ready\n");
    std::fflush(stdout);

    char line[64];
    while (read(STDIN_FILENO, line, sizeof line) < 0 && errno == EINTR) {
    }
    const int lease = fcntl(file, F_GETLEASE);
    if (!breakSignalled && lease == F_RDLCK)
        std::printf("held\n");
    else if (breakSignalled && leaseBreaking(file))
        std::printf("breaking\n");
    else
        std::printf("broken: %s, lease %s\n", breakSignalled ? "break signalled" : "no signal", leaseName(lease));
    return 0;
}
