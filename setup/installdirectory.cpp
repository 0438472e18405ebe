#include "installdirectory.h"

#include "installfiles.h"
#include "packagedir.h"
#include "touchdevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <sys/stat.h>

namespace {

// Nothing an install would put there could be taken out again without
// taking the system's own: "Install=/usr/local" is an easy slip for
// "/usr/local/ZRV".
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
bool isSystemDirectory(const QString &path)
{
    for (const char *name : systemDirectories) {
        const QString dir = QString::fromLatin1(name);
        if (path == dir || path == canonical(dir))
            return true;
    }
    return false;
}

// Run from root's own shell, HOME is root's: every user's home counts.
bool isHomeDirectory(const QString &path)
{
    bool home = path == canonical(QFile::decodeName(qgetenv("HOME")));
    setpwent();
    while (const passwd *pw = getpwent())
        home = home || path == canonical(QFile::decodeName(pw->pw_dir));
    endpwent();
    return home;
}

// The verdict of the name lists on a resolved path, Accepted when none
// names it.
InstallVerdict listedVerdict(const QString &path, const QString &packageDir)
{
    if (isSystemDirectory(path))
        return InstallVerdict::SystemDirectory;
    if (isHomeDirectory(path))
        return InstallVerdict::HomeDirectory;
    if (packageDir.startsWith(path + QLatin1Char('/')))
        return InstallVerdict::HoldsPackage;
    return InstallVerdict::Accepted;
}

// Judges each directory from "/" down to path, as far as they exist: when
// none of them can be written by another user, none of their names can
// change between the judgement and the act. Group write is allowed: Debian
// gives /usr/local to its staff group on purpose.
bool judgeWay(const QString &path, InstallDirectory &judged)
{
    QStringList way = {QStringLiteral("/")};
    for (const QString &name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        way << (way.size() == 1 ? QString() : way.last()) + QLatin1Char('/') + name;
    for (const QString &dir : way) {
        struct stat st;
        // Not made yet, or a file where the install directory goes: making
        // the directory will fail there.
        if (!lstatPath(dir, st) || !(S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)))
            return true;
        // Making the directory would follow such a link to where it leads
        // then, a place nobody has judged.
        const InstallVerdict verdict = S_ISLNK(st.st_mode)      ? InstallVerdict::DanglingLink
                                       : !ownedByUs(st)         ? InstallVerdict::OtherUsers
                                       : st.st_mode & S_IWOTH ? InstallVerdict::WritableByAll
                                                               : InstallVerdict::Accepted;
        if (verdict != InstallVerdict::Accepted) {
            judged.verdict = verdict;
            judged.subject = dir;
            return false;
        }
    }
    return true;
}

// The rules install and uninstall share. false when one refuses the
// directory, with the verdict in judged.
bool judgeShared(const QString &install, const QString &packageDir, InstallDirectory &judged)
{
    judged.path = resolvedPath(install);
    if (judged.path.isEmpty()) {
        // Nothing exists there, and the system will refuse to make it.
        judged.path = install;
        return true;
    }
    if (isSameDirectory(judged.path, packageDir)) {
        judged.verdict = InstallVerdict::PackageDirectory;
        judged.subject = judged.path;
        return false;
    }
    const QString package = canonical(packageDir);
    QStringList places = {judged.path};
    QString linkHolder;
    const QFileInfo named(withoutTrailingSlashes(install));
    if (named.isSymLink()) {
        judged.throughLink = true;
        linkHolder = canonical(named.path());
        places << QDir(linkHolder).filePath(named.fileName());
    }
    for (const QString &place : places) {
        judged.verdict = listedVerdict(place, package);
        if (judged.verdict != InstallVerdict::Accepted) {
            judged.subject = place;
            return false;
        }
    }
    // Whoever can change the link's directory can point it elsewhere.
    return (linkHolder.isEmpty() || judgeWay(linkHolder, judged)) && judgeWay(judged.path, judged);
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
        if (!lstatPath(path, st) || !ownedByUs(st))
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

// Install step 5 copies the touch configuration file into every install
// directory; a directory without it is none that an install made, whatever
// its name. A link in its place does not count.
bool holdsTouchConfiguration(const QString &dir)
{
    struct stat st;
    return lstatPath(dir + QLatin1Char('/') + QLatin1String(tscConfigFileName), st) && S_ISREG(st.st_mode);
}

} // namespace

const char *verdictText(InstallVerdict verdict)
{
    // The window shows these through tr(), the printed lines as they stand.
    switch (verdict) {
    case InstallVerdict::Accepted:
        return "";
    case InstallVerdict::PackageDirectory:
        return QT_TRANSLATE_NOOP("WidgetView", "%1 is the package directory");
    case InstallVerdict::SystemDirectory:
        return QT_TRANSLATE_NOOP("WidgetView", "%1 is a system directory");
    case InstallVerdict::HomeDirectory:
        return QT_TRANSLATE_NOOP("WidgetView", "%1 is a home directory");
    case InstallVerdict::HoldsPackage:
        return QT_TRANSLATE_NOOP("WidgetView", "%1 holds the package directory");
    case InstallVerdict::OtherUsers:
        return QT_TRANSLATE_NOOP("WidgetView", "%1 belongs to another user");
    case InstallVerdict::WritableByAll:
        return QT_TRANSLATE_NOOP("WidgetView", "%1 can be written by every user");
    case InstallVerdict::DanglingLink:
        return QT_TRANSLATE_NOOP("WidgetView", "%1 is a link that leads nowhere");
    case InstallVerdict::ForeignEntry:
        return QT_TRANSLATE_NOOP("WidgetView", "%1 is not part of this package");
    case InstallVerdict::NoTouchConfiguration:
        return QT_TRANSLATE_NOOP("WidgetView", "%1 holds no zrvtsc.conf, so no install made it");
    }
    return "";
}

QString resolvedPath(const QString &path)
{
    QString head = withoutTrailingSlashes(path);
    QStringList tail;
    for (;;) {
        const QString resolved = canonical(head);
        if (!resolved.isEmpty()) {
            if (tail.contains(QStringLiteral(".")) || tail.contains(QStringLiteral("..")))
                return QString();
            tail.prepend(resolved == QLatin1String("/") ? QString() : resolved);
            return tail.size() == 1 ? resolved : tail.join(QLatin1Char('/'));
        }
        if (head == QLatin1String(".") || head == QLatin1String("/"))
            return QString(); // the current directory is gone
        const qsizetype slash = head.lastIndexOf(QLatin1Char('/'));
        const QString name = head.mid(slash + 1);
        if (!name.isEmpty())
            tail.prepend(name);
        head = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : head.left(slash);
    }
}

InstallDirectory judgeForInstall(const QString &install, const QString &packageDir, const QStringList &names)
{
    InstallDirectory judged;
    if (judgeShared(install, packageDir, judged)) {
        judged.subject = foreignEntry(judged.path, names);
        if (!judged.subject.isEmpty())
            judged.verdict = InstallVerdict::ForeignEntry;
    }
    return judged;
}

InstallDirectory judgeForUninstall(const QString &install, const QString &packageDir)
{
    InstallDirectory judged;
    if (judgeShared(install, packageDir, judged) && !holdsTouchConfiguration(judged.path)) {
        judged.verdict = InstallVerdict::NoTouchConfiguration;
        judged.subject = judged.path;
    }
    return judged;
}

QString foreignEntry(const QString &installDir, const QStringList &names)
{
    struct stat st;
    if (stat(QFile::encodeName(installDir).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return QString();
    return foreignBelow(installDir, QString(), names);
}
