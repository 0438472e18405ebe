#include "packagedir.h"

#include "installfiles.h"
#include "touchdevice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "Install=/usr/local" is an easy slip for "/usr/local/ZRV".
const char *const systemDirectories[] = {
    "/",          "/bin",           "/boot",           "/dev",            "/etc",
    "/home",      "/lib",           "/lib64",          "/media",          "/mnt",
    "/opt",       "/proc",          "/root",           "/run",            "/sbin",
    "/srv",       "/sys",           "/tmp",            "/usr",            "/usr/bin",
    "/usr/include", "/usr/lib",     "/usr/lib64",      "/usr/libexec",    "/usr/local",
    "/usr/local/bin", "/usr/local/etc", "/usr/local/include", "/usr/local/lib",
    "/usr/local/sbin", "/usr/local/share", "/usr/local/src", "/usr/sbin", "/usr/share",
    "/usr/src",   "/var",           "/var/lib",        "/var/log",        "/var/tmp",
};

QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// Both the name and where it leads: on Debian 12 "/bin" and "/lib64" are
// links into "/usr".
QStringList protectedDirectories()
{
    QStringList dirs;
    for (const char *name : systemDirectories) {
        dirs << QString::fromLatin1(name);
        dirs << canonical(QString::fromLatin1(name));
    }
    // Run through sudo, HOME may be root's: the invoking user's home counts too.
    dirs << canonical(QFile::decodeName(qgetenv("HOME")));
    if (const char *user = std::getenv("SUDO_USER")) {
        if (const passwd *pw = getpwnam(user))
            dirs << canonical(QFile::decodeName(pw->pw_dir));
    }
    dirs.removeAll(QString());
    return dirs;
}

bool isForbidden(const QString &path, const QString &packageDir)
{
    if (path.isEmpty() || protectedDirectories().contains(path))
        return true;
    return packageDir == path || packageDir.startsWith(path + QLatin1Char('/'));
}

// Install step 5 copies the touch configuration file into every install
// directory; a directory without it is none that an install made, whatever
// its name. Through a link to a directory the file is looked for in that
// directory, but a link in its place does not count.
bool holdsTouchConfiguration(const QString &dir)
{
    const QByteArray name = QFile::encodeName(dir + QLatin1Char('/') + QLatin1String(tscConfigFileName));
    struct stat st;
    return lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

bool holdsRunningProgram(const QString &dir)
{
    QFile self(QStringLiteral("/proc/self/exe"));
    struct stat selfStat;
    if (!self.open(QIODevice::ReadOnly) || fstat(self.handle(), &selfStat) != 0)
        return false;
    QByteArray selfContent;
    const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &file : files) {
        // A link named setup, wherever it leads, would make any directory
        // pass for the package directory.
        const QByteArray name = QFile::encodeName(file.filePath());
        struct stat st;
        if (lstat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != selfStat.st_size)
            continue;
        if (sameFile(st, selfStat))
            return true;
        if (selfContent.isNull())
            selfContent = self.readAll();
        // Opened as judged: no link followed, no wait on a fifo put there since.
        const int fd = open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        QFile candidate;
        struct stat opened;
        const bool same = fstat(fd, &opened) == 0 && sameFile(opened, st)
                          && candidate.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)
                          && candidate.readAll() == selfContent;
        if (!candidate.isOpen())
            close(fd);
        if (same)
            return true;
    }
    return false;
}

bool isSameDirectory(const QString &a, const QString &b)
{
    struct stat sa, sb;
    return stat(QFile::encodeName(a).constData(), &sa) == 0 && S_ISDIR(sa.st_mode)
           && stat(QFile::encodeName(b).constData(), &sb) == 0 && sameFile(sa, sb);
}

bool mayRemoveInstallDirectory(const QString &dir, const QString &packageDir)
{
    const QString package = canonical(packageDir);
    const QString path = withoutTrailingSlashes(dir);
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString linkPlace = QDir(canonical(info.path())).filePath(info.fileName());
        if (isForbidden(linkPlace, package))
            return false;
    }
    return !isForbidden(canonical(path), package) && holdsTouchConfiguration(path);
}
