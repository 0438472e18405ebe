/*
 * Copies package files into directories and takes them out again for the install and uninstall
 * sequences. A source regular file is read whole with its permission bits, and bytes and mode go
 * to replaceFileContentsWithMode; directories are made with mode 0755. Tree listings give relative
 * names, directories ending in "/", each directory before what it holds. removeNames walks such a
 * list backwards, so a directory's contents go before it. Each failure prints a line through
 * printFailure, which keeps errno so the caller can store it in a PathError.
 */
#include "installfiles.h"

#include "filereplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString joined(const QString &dir, const QString &name)
{
    return dir + QLatin1Char('/') + name;
}

// hidden: QDir::Hidden to take names beginning with a dot, else none.
void appendTreeNames(const QString &dir, const QString &prefix, QDir::Filters hidden, QStringList &names)
{
    // Sorted by name; a directory's entries are listed right after it by the recursion below.
    const QFileInfoList entries = QDir(joined(dir, prefix)).entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | hidden, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString name = prefix + entry.fileName();
        if (!entry.isDir()) {
            names << name;
        } else if (!entry.isSymLink()) {
            names << name + QLatin1Char('/');
            // Below the top, dot names are ordinary content.
            appendTreeNames(dir, name + QLatin1Char('/'), QDir::Hidden, names);
        }
    }
}

// "translation/sub/x.qm" lies in "translation/sub/", "tapvue" in "".
QString parentOf(const QString &name)
{
    // Starting at -2 skips a directory's own trailing slash: "translation/sub/" finds the slash at
    // 11 and gives "translation/"; "tapvue" finds none (-1) and gives "".
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'), name.endsWith(QLatin1Char('/')) ? -2 : -1);
    return name.left(slash + 1);
}

// The whole content of the regular file at path and its permission bits, or
// false with errno set.
bool readRegularFile(const QString &path, QByteArray &data, mode_t &mode)
{
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; fstat then turns it away as
    // not regular.
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        // The errno printFailure reports: "Is a directory" for a directory, "Invalid argument" for
        // a device, FIFO or socket.
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ok = false;
    }
    char buffer[65536];
    // A read interrupted by a signal is retried; any other error ends the loop with false.
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            data.append(buffer, n);
        else if (n == 0)
            break;
        else if (errno != EINTR)
            ok = false;
    }
    close(fd);
    mode = st.st_mode & 07777;
    return ok;
}

// The mode install -d gives a directory it makes, 0755, whatever the umask
// took from it; a set-group-ID bit it inherited from a parent that hands its
// group down stays. false with errno set.
bool giveInstallMode(const QByteArray &dir)
{
    // O_NOFOLLOW: a link put in the directory's place after mkdir makes the open fail instead of
    // changing where it leads.
    const int fd = open(dir.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool done = fstat(fd, &st) == 0;
    if (done) {
        // Under umask 027, mkdir gives 0750 and this restores 0755; with a set-group-ID parent it
        // is 02755.
        const mode_t mode = 0755 | (st.st_mode & S_ISGID);
        done = (st.st_mode & 07777) == mode || fchmod(fd, mode) == 0;
    }
    // close may change errno, and the caller reports the earlier error.
    const int error = errno;
    close(fd);
    errno = error;
    return done;
}

} // namespace

void printFailure(const char *what, const QString &path)
{
    // The first output to a stream asks whether it is a terminal, which
    // sets errno when it is not.
    const int error = errno;
    printf("could not %s %s: %s\n", what, QFile::encodeName(path).constData(), strerror(error));
    errno = error;
}

bool lstatPath(const QString &path, struct stat &st)
{
    return lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool ownedByUs(const struct stat &st)
{
    // The superuser or the effective user.
    return st.st_uid == 0 || st.st_uid == geteuid();
}

std::optional<PathError> copyFileReplacing(const QString &source, const QString &target, ExistingTarget existing)
{
    QByteArray data;
    mode_t mode = 0;
    if (!readRegularFile(source, data, mode)) {
        printFailure("read", source);
        return PathError{source, errno};
    }
    // A package unpacked under umask 000 must not hand every user the
    // installed files.
    mode &= ~mode_t(S_IWOTH);
    struct stat st;
    // Only an existing regular target keeps its mode, e.g. 0600 stays 0600; a missing target or a
    // link takes the source's bits.
    if (existing == ExistingTarget::KeepsMode && lstatPath(target, st) && S_ISREG(st.st_mode))
        mode = st.st_mode & 07777;
    if (replaceFileContentsWithMode(QFile::encodeName(target).constData(), data.constData(),
                                    static_cast<std::size_t>(data.size()), mode) != 1) {
        printFailure("write", target);
        return PathError{target, errno};
    }
    return std::nullopt;
}

bool makeDirectory(const QString &dir)
{
    struct stat st;
    // lstat: a link to a directory is not taken for one, and mkdir on it then fails with EEXIST.
    if (lstatPath(dir, st) && S_ISDIR(st.st_mode))
        return true;
    const QByteArray name = QFile::encodeName(dir);
    if (mkdir(name.constData(), 0755) == 0 && giveInstallMode(name))
        return true;
    printFailure("make directory", dir);
    return false;
}

std::optional<PathError> copyDirectoryFiles(const QString &sourceDir, const QString &targetDir)
{
    // Top-level files only; the first failure stops the loop, and copies already made stay.
    for (const QString &name : directoryFileNames(sourceDir)) {
        const QString target = joined(targetDir, name);
        if (auto failure = copyFileReplacing(joined(sourceDir, name), target, ExistingTarget::TakesSource))
            return failure;
    }
    return std::nullopt;
}

std::optional<PathError> copyDirectoryTree(const QString &sourceDir, const QString &targetDir)
{
    for (const QString &name : directoryTreeNames(sourceDir)) {
        // The directory comes before its files in the list, so it exists when they are copied.
        const QString target = joined(targetDir, withoutTrailingSlashes(name));
        if (!name.endsWith(QLatin1Char('/'))) {
            if (auto failure = copyFileReplacing(joined(sourceDir, name), target, ExistingTarget::TakesSource))
                return failure;
        } else if (!makeDirectory(target)) {
            return PathError{target, errno};
        }
    }
    return std::nullopt;
}

QStringList directoryFileNames(const QString &sourceDir)
{
    // Without QDir::Hidden, names beginning with a dot are left out.
    return QDir(sourceDir).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList directoryTreeNames(const QString &sourceDir)
{
    QStringList names;
    appendTreeNames(sourceDir, QString(), QDir::Filters(), names);
    return names;
}

QString withoutTrailingSlashes(const QString &path)
{
    QString trimmed = path;
    // size > 1 keeps "/" itself.
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed;
}

QList<PathError> removeNames(const QString &dir, const QStringList &names)
{
    // A name below a link would be removed where the link leads: only the
    // directories that are directories themselves are gone into.
    QSet<QString> realDirs = {QString()};
    for (const QString &name : names) {
        struct stat st;
        if (name.endsWith(QLatin1Char('/')) && realDirs.contains(parentOf(name))
            && lstatPath(joined(dir, name.chopped(1)), st) && S_ISDIR(st.st_mode) && ownedByUs(st))
            realDirs.insert(name);
    }
    QList<PathError> failures;
    // Backwards, so files and subdirectories go before the directory holding them.
    for (auto name = names.crbegin(); name != names.crend(); ++name) {
        if (!realDirs.contains(parentOf(*name)))
            continue;
        const bool isDir = name->endsWith(QLatin1Char('/'));
        const QString path = joined(dir, isDir ? name->chopped(1) : *name);
        struct stat st;
        bool failed = false;
        if (isDir)
            failed = realDirs.contains(*name) && !removeEmptyDirectory(path) && errno != ENOTEMPTY && errno != EEXIST;
        else if (lstatPath(path, st) && S_ISREG(st.st_mode) && ownedByUs(st) && unlink(QFile::encodeName(path).constData()) != 0) {
            printFailure("remove", path);
            failed = true;
        }
        if (failed)
            failures << PathError{path, errno};
    }
    return failures;
}

bool removeEmptyDirectory(const QString &path)
{
    if (rmdir(QFile::encodeName(path).constData()) == 0)
        return true;
    // POSIX lets rmdir report a non-empty directory with either ENOTEMPTY or EEXIST.
    if (errno != ENOTEMPTY && errno != EEXIST)
        printFailure("remove", path);
    return false;
}

bool removeReadableFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // Any failure to open counts as nothing to remove.
    if (fd < 0)
        return true;
    struct stat st;
    const bool isDir = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    close(fd);
    // A directory at path is left in place and counts as done.
    if (isDir || unlink(name.constData()) == 0)
        return true;
    printFailure("remove", path);
    return false;
}
