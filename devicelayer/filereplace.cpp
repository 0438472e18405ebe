#include "filereplace.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What stood at the path before the replacement.
struct Existing {
    bool regular = false; // an existing regular file: its owner and group are kept
    struct stat st {};
};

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

// read or write, again until all size bytes have passed or it fails.
template <typename Byte, typename Transfer>
bool transferAll(Transfer transfer, int fd, Byte *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = transfer(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const char *data, std::size_t size)
{
    return transferAll(::write, fd, data, size);
}

bool holdsContent(const char *path, const Existing &existing, const char *data, std::size_t size)
{
    if (!existing.regular || existing.st.st_size != static_cast<off_t>(size))
        return false;
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    std::string old(size, '\0');
    const bool same = transferAll(::read, fd, &old[0], size) && (size == 0 || memcmp(old.data(), data, size) == 0);
    close(fd);
    return same;
}

// Takes the room for size bytes without changing the file's size, so that a
// failure here leaves the file as it was. A file system without fallocate
// gives no way to ask first; the write may then still run out of room part
// way, and the old content is put back.
bool reserve(int fd, std::size_t size)
{
    if (size == 0 || fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0)
        return true;
    return errno == EOPNOTSUPP || errno == ENOSYS;
}

// Writes data over the start of fd and cuts the file after it.
bool overwrite(int fd, const char *data, std::size_t size)
{
    return lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, data, size) && ftruncate(fd, static_cast<off_t>(size)) == 0
           && fsync(fd) == 0;
}

// The slow way, for a file that can be written but not replaced: one
// bind-mounted onto its path (renaming over a mount point fails), one in a
// directory that cannot be written, or one whose owner a new file cannot be
// given. Every step that can be refused (the open, the mode, the room for the
// new content) comes before the first byte changes; should the write still
// fail, the old content is written back.
int rewriteInPlace(const char *path, const Existing &existing, mode_t mode, const char *data, std::size_t size)
{
    const int fd = open(path, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return 0;
    struct stat st;
    std::string old;
    bool ok = fstat(fd, &st) == 0;
    if (ok && (!S_ISREG(st.st_mode) || st.st_dev != existing.st.st_dev || st.st_ino != existing.st.st_ino)) {
        errno = ESTALE; // another file took its name meanwhile
        ok = false;
    }
    if (ok) {
        old.resize(static_cast<std::size_t>(st.st_size));
        ok = transferAll(::read, fd, &old[0], old.size());
    }
    const mode_t oldMode = st.st_mode & 07777;
    const bool changeMode = ok && oldMode != mode;
    ok = ok && (!changeMode || fchmod(fd, mode) == 0) && reserve(fd, size);
    int error = errno;
    if (ok && !overwrite(fd, data, size)) {
        error = errno;
        overwrite(fd, old.data(), old.size());
        ok = false;
    }
    if (!ok && changeMode)
        fchmod(fd, oldMode);
    const bool closed = close(fd) == 0;
    if (ok && !closed)
        return 0;
    errno = error;
    return ok ? 1 : 0;
}

// The name an open for writing would reach through the symbolic links at
// path, whether or not a file stands there yet: a link that names a file not
// made yet gets that file, as the link's maker meant.
bool linkTarget(const char *path, std::string &target)
{
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        char link[PATH_MAX];
        const ssize_t n = readlink(target.c_str(), link, sizeof link);
        if (n <= 0 || n == static_cast<ssize_t>(sizeof link))
            return false;
        const std::string next(link, static_cast<std::size_t>(n));
        const std::size_t slash = target.rfind('/');
        target = next[0] == '/' || slash == std::string::npos ? next : target.substr(0, slash + 1) + next;
    }
    errno = ELOOP;
    return false;
}

bool cannotReplace(int error)
{
    return error == EACCES || error == EPERM || error == EROFS || error == EBUSY || error == EXDEV;
}

// An existing file keeps its owner and group, and its permission bits unless
// setMode gives new ones. A new file is created with 0666 and left to the
// kernel's umask, as fopen would create it: reading the umask with umask()
// would change it for a moment under other threads. fsync before the rename:
// after a crash the name holds the old or the whole new content, never an
// empty file.
int replace(const char *path, const Existing &existing, bool setMode, mode_t mode, const char *data,
            std::size_t size)
{
    if (holdsContent(path, existing, data, size)) {
        // Left alone: the X input driver keys its semaphores on the inode of
        // "/etc/rc.local" and "/etc/X11/xorg.conf".
        if (!setMode || (existing.st.st_mode & 07777) == mode)
            return 1;
        return chmod(path, mode) == 0 ? 1 : 0;
    }
    if (existing.regular && !setMode) {
        setMode = true;
        mode = existing.st.st_mode & 07777;
    }
    std::string temp;
    const int fd = createTemp(path, temp, setMode ? 0600 : 0666);
    if (fd < 0) {
        if (existing.regular && cannotReplace(errno))
            return rewriteInPlace(path, existing, mode, data, size);
        return 0;
    }
    // The owner first: changing it clears the set-user-ID and set-group-ID bits.
    if (existing.regular && fchown(fd, existing.st.st_uid, existing.st.st_gid) != 0) {
        close(fd);
        unlink(temp.c_str());
        return rewriteInPlace(path, existing, mode, data, size);
    }
    const bool written = (!setMode || fchmod(fd, mode) == 0) && writeAll(fd, data, size)
                         && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (written && closed && rename(temp.c_str(), path) == 0)
        return 1;
    const int renameError = errno;
    unlink(temp.c_str());
    if (written && closed && existing.regular && cannotReplace(renameError))
        return rewriteInPlace(path, existing, mode, data, size);
    return 0;
}

// Through the links at path; a file made new gets newMode, or without it
// 0666 less the umask.
int replaceThroughLinks(const char *path, const char *data, std::size_t size, int newMode)
{
    if (!path || (!data && size > 0)) {
        errno = EINVAL;
        return 0;
    }
    // Writing through a symbolic link updates the file it names; renaming
    // over the link would turn it into a copy and leave that file stale.
    std::string target;
    if (!linkTarget(path, target))
        return 0;
    Existing existing;
    existing.regular = stat(target.c_str(), &existing.st) == 0 && S_ISREG(existing.st.st_mode);
    const bool setMode = !existing.regular && newMode >= 0;
    return replace(target.c_str(), existing, setMode, static_cast<mode_t>(newMode & 07777), data, size);
}

} // namespace

int replaceFileContents(const char *path, const char *data, std::size_t size)
{
    return replaceThroughLinks(path, data, size, -1);
}

int replaceFileContentsCreating(const char *path, const char *data, std::size_t size, unsigned newMode)
{
    return replaceThroughLinks(path, data, size, static_cast<int>(newMode & 07777));
}

int replaceFileContentsWithMode(const char *path, const char *data, std::size_t size, unsigned mode)
{
    if (!path || (!data && size > 0)) {
        errno = EINVAL;
        return 0;
    }
    // lstat: a link at path is replaced, not written through.
    Existing existing;
    existing.regular = lstat(path, &existing.st) == 0 && S_ISREG(existing.st.st_mode);
    return replace(path, existing, true, static_cast<mode_t>(mode & 07777), data, size);
}
