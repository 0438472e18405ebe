#include "filereplace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int createTemp(const char *path, std::string &name, mode_t createMode)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        snprintf(suffix, sizeof suffix, ".%ld.%d", static_cast<long>(getpid()), attempt);
        name = std::string(path) + suffix;
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// An existing file's permission bits are kept. A new file is created with
// 0666 and left to the kernel's umask, as fopen would create it: reading the
// umask with umask() would change it for a moment under other threads.
int createBeside(const char *path, std::string &name, bool &keepMode, mode_t &mode)
{
    struct stat st;
    keepMode = stat(path, &st) == 0;
    mode = keepMode ? (st.st_mode & 07777) : 0666;
    return createTemp(path, name, keepMode ? 0600 : mode);
}

bool writeAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// fsync before the rename: after a crash the name holds the old or the
// whole new content, never an empty file.
int finishReplacement(int fd, const std::string &temp, const char *path, bool setMode, mode_t mode,
                      const char *data, std::size_t size)
{
    const bool written = (!setMode || fchmod(fd, mode) == 0) && writeAll(fd, data, size)
                         && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(temp.c_str(), path) != 0) {
        unlink(temp.c_str());
        return 0;
    }
    return 1;
}

} // namespace

int replaceFileContents(const char *path, const char *data, std::size_t size)
{
    if (!path || (!data && size > 0))
        return 0;
    // Writing through a symbolic link updates the file it names; renaming
    // over the link would turn it into a copy and leave that file stale.
    std::string target = path;
    if (char *resolved = realpath(path, nullptr)) {
        target = resolved;
        free(resolved);
    }
    std::string temp;
    bool keepMode = false;
    mode_t mode = 0;
    const int fd = createBeside(target.c_str(), temp, keepMode, mode);
    if (fd < 0)
        return 0;
    return finishReplacement(fd, temp, target.c_str(), keepMode, mode, data, size);
}

int replaceFileContentsWithMode(const char *path, const char *data, std::size_t size, unsigned mode)
{
    if (!path || (!data && size > 0))
        return 0;
    std::string temp;
    const int fd = createTemp(path, temp, 0600);
    if (fd < 0)
        return 0;
    return finishReplacement(fd, temp, path, true, static_cast<mode_t>(mode & 07777), data, size);
}
