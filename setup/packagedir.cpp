#include "packagedir.h"

#include "installfiles.h"
#include "touchdevice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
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
    // Run from root's own shell, HOME is root's: every user's home counts.
    dirs << canonical(QFile::decodeName(qgetenv("HOME")));
    setpwent();
    while (const passwd *pw = getpwent())
        dirs << canonical(QFile::decodeName(pw->pw_dir));
    endpwent();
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

// What another user made may be swapped under the package at any time.
bool isOurs(const struct stat &st)
{
    return st.st_uid == 0 || st.st_uid == geteuid();
}

// An entry is the package's when the install makes one of its kind under its
// name: a regular file, or a directory (its name listed with a "/").
QString foreignBelow(const QString &installDir, const QString &prefix, const QStringList &names)
{
    const QStringList entries = QDir(installDir + QLatin1Char('/') + prefix)
                                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                   | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        const QString name = prefix + entry;
        const QString path = installDir + QLatin1Char('/') + name;
        struct stat st;
        if (lstat(QFile::encodeName(path).constData(), &st) != 0 || !isOurs(st))
            return path;
        if (S_ISDIR(st.st_mode)) {
            if (!names.contains(name + QLatin1Char('/')))
                return path;
            const QString foreign = foreignBelow(installDir, name + QLatin1Char('/'), names);
            if (!foreign.isEmpty())
                return foreign;
        } else if (!S_ISREG(st.st_mode) || !names.contains(name)) {
            return path;
        }
    }
    return QString();
}

} // namespace

bool isProgramDirectory(const QString &dir)
{
    // The link names the program as it was started; a program removed since
    // then reads "<path> (deleted)", in the same directory.
    char program[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program);
    if (length <= 0 || length == ssize_t(sizeof program))
        return false;
    const QString programPath = QFile::decodeName(QByteArray(program, int(length)));
    return isSameDirectory(QFileInfo(programPath).path(), dir);
}

bool isSameDirectory(const QString &a, const QString &b)
{
    struct stat sa, sb;
    return stat(QFile::encodeName(a).constData(), &sa) == 0 && S_ISDIR(sa.st_mode)
           && stat(QFile::encodeName(b).constData(), &sb) == 0 && sameFile(sa, sb);
}

QString foreignEntry(const QString &installDir, const QStringList &names)
{
    struct stat st;
    if (stat(QFile::encodeName(installDir).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return QString();
    const QString foreign = foreignBelow(installDir, QString(), names);
    return foreign.isEmpty() && !isOurs(st) ? installDir : foreign;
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
    struct stat st;
    return !isForbidden(canonical(path), package) && holdsTouchConfiguration(path)
           && stat(QFile::encodeName(path).constData(), &st) == 0 && isOurs(st);
}
