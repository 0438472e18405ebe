#include "installdirectory.h"

#include "installfiles.h"
#include "packagedir.h"
#include "touchdevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstring>
#include <endian.h>
#include <grp.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Nothing an install would put there could be taken out again without
// taking the system's own: "Install=/usr/local" is an easy slip for
// "/usr/local/ZRV". Beside these, every directory a package ships (see
// shippedByPackages).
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

// Where Debian's package manager lists, one a line, every path each
// installed package ships.
const char packageListsDir[] = "/var/lib/dpkg/info";

// How many foreign entries a refusal names before it counts the rest.
const int foreignEntriesNamed = 10;

QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// Both the name and where it leads: on Debian 12 "/bin" and "/lib64" are
// links into "/usr".
bool isListedSystemDirectory(const QString &path)
{
    for (const char *name : systemDirectories) {
        const QString dir = QString::fromLatin1(name);
        if (path == dir || path == canonical(dir))
            return true;
    }
    return false;
}

// The paths among paths that an installed package ships as they are named:
// removing such a directory would break its package, and whatever else it
// holds is the system's, as "/var/local" is. Without a package database,
// none.
QStringList shippedByPackages(const QStringList &paths)
{
    QStringList shipped;
    const QDir lists(QString::fromLatin1(packageListsDir));
    for (const QString &list : lists.entryList({QStringLiteral("*.list")}, QDir::Files)) {
        QFile file(lists.filePath(list));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = file.readAll();
        for (const QString &path : paths) {
            const QByteArray line = QFile::encodeName(path);
            if (!shipped.contains(path)
                && (content.startsWith(line + '\n') || content.contains('\n' + line + '\n')
                    || content == line || content.endsWith('\n' + line)))
                shipped << path;
        }
        if (shipped.size() == paths.size())
            break;
    }
    return shipped;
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
// names it. shipped: a package of the system ships it.
InstallVerdict listedVerdict(const QString &path, const QString &packageDir, bool shipped)
{
    if (shipped || isListedSystemDirectory(path))
        return InstallVerdict::SystemDirectory;
    if (isHomeDirectory(path))
        return InstallVerdict::HomeDirectory;
    if (packageDir.startsWith(path + QLatin1Char('/')))
        return InstallVerdict::HoldsPackage;
    return InstallVerdict::Accepted;
}

bool isOurs(uid_t uid)
{
    return uid == 0 || uid == geteuid();
}

// Whether the group gid lets no user but root and the one running setup
// write what it may write: no other member in the group database, and no
// other user whose primary group it is. Debian's OpenSSH judges a
// group-writable path so, and Debian's staff group, which owns /usr/local,
// has no members.
bool isOurGroup(gid_t gid)
{
    QList<QByteArray> members;
    if (const group *gr = getgrgid(gid)) {
        for (char **member = gr->gr_mem; *member; ++member)
            members << QByteArray(*member);
    }
    for (const QByteArray &member : std::as_const(members)) {
        const passwd *pw = getpwnam(member.constData());
        if (!pw || !isOurs(pw->pw_uid))
            return false;
    }
    bool ours = true;
    setpwent();
    while (const passwd *pw = getpwent())
        ours = ours && (pw->pw_gid != gid || isOurs(pw->pw_uid));
    endpwent();
    return ours;
}

// Whether dir's access ACL lets a named user or group write it that is not
// ours, and through owningGroupWrites whether its owning group may write it
// (the group bits of its mode, or with an ACL its entry less the mask).
// false when the ACL cannot be read: then nobody can tell who may write.
bool readAccessAcl(const QString &dir, bool &othersWrite, bool &owningGroupWrites)
{
    const QByteArray name = QFile::encodeName(dir);
    const char attribute[] = "system.posix_acl_access";
    ssize_t size = lgetxattr(name.constData(), attribute, nullptr, 0);
    if (size < 0)
        return errno == ENODATA || errno == EOPNOTSUPP;
    QByteArray value(size, '\0');
    size = lgetxattr(name.constData(), attribute, value.data(), std::size_t(value.size()));
    const std::size_t header = sizeof(posix_acl_xattr_header);
    const std::size_t entrySize = sizeof(posix_acl_xattr_entry);
    if (size < ssize_t(header) || (std::size_t(size) - header) % entrySize != 0)
        return false;
    posix_acl_xattr_header head;
    memcpy(&head, value.constData(), header);
    if (le32toh(head.a_version) != POSIX_ACL_XATTR_VERSION)
        return false;
    QList<posix_acl_xattr_entry> entries;
    unsigned mask = ACL_READ | ACL_WRITE | ACL_EXECUTE;
    for (std::size_t at = header; at < std::size_t(size); at += entrySize) {
        posix_acl_xattr_entry entry;
        memcpy(&entry, value.constData() + at, entrySize);
        entries << entry;
        if (le16toh(entry.e_tag) == ACL_MASK)
            mask = le16toh(entry.e_perm);
    }
    for (const posix_acl_xattr_entry &entry : std::as_const(entries)) {
        const bool writes = le16toh(entry.e_perm) & mask & ACL_WRITE;
        const unsigned id = le32toh(entry.e_id);
        switch (le16toh(entry.e_tag)) {
        case ACL_USER:
            othersWrite = othersWrite || (writes && !isOurs(uid_t(id)));
            break;
        case ACL_GROUP:
            othersWrite = othersWrite || (writes && !isOurGroup(gid_t(id)));
            break;
        case ACL_GROUP_OBJ:
            owningGroupWrites = writes;
            break;
        }
    }
    return true;
}

// Whether another user than root and the one running setup may write dir,
// and how; Accepted when none may.
InstallVerdict othersMayWrite(const QString &dir, const struct stat &st)
{
    if (st.st_mode & S_IWOTH)
        return InstallVerdict::WritableByAll;
    bool aclWriters = false;
    bool groupWrites = st.st_mode & S_IWGRP;
    if (!readAccessAcl(dir, aclWriters, groupWrites) || aclWriters)
        return InstallVerdict::AclWritable;
    if (groupWrites && !isOurGroup(st.st_gid))
        return InstallVerdict::GroupWritable;
    return InstallVerdict::Accepted;
}

// The directories holding the links that the system follows on its way to
// path as written, in the order met, each resolved itself: whoever may
// change one of them may point its link elsewhere, between install and
// uninstall too. The walk ends where a name does not exist yet.
QStringList linkHolders(const QString &path)
{
    QStringList holders;
    QString dir = path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : canonical(QDir::currentPath());
    QStringList pending = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int links = 0; !dir.isEmpty() && !pending.isEmpty();) {
        const QString name = pending.takeFirst();
        if (name == QLatin1String("."))
            continue;
        if (name == QLatin1String("..")) {
            // dir holds no link, so its parent is the one named before it.
            dir = QFileInfo(dir).path();
            continue;
        }
        const QString next = dir == QLatin1String("/") ? dir + name : dir + QLatin1Char('/') + name;
        struct stat st;
        if (!lstatPath(next, st))
            break;
        if (S_ISDIR(st.st_mode)) {
            dir = next;
            continue;
        }
        char target[PATH_MAX];
        const ssize_t size = S_ISLNK(st.st_mode) && ++links <= 40
                                 ? readlink(QFile::encodeName(next).constData(), target, sizeof target)
                                 : -1;
        if (size <= 0 || size == ssize_t(sizeof target))
            break;
        if (!holders.contains(dir))
            holders << dir;
        const QString leadsTo = QFile::decodeName(QByteArray(target, size));
        if (leadsTo.startsWith(QLatin1Char('/')))
            dir = QStringLiteral("/");
        pending = leadsTo.split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
    }
    return holders;
}

// install as it names its last entry: "link/" and "link/." name the link's
// directory as "link" does.
QString lastEntry(const QString &install)
{
    QString named = withoutTrailingSlashes(install);
    while (named.endsWith(QLatin1String("/.")))
        named = withoutTrailingSlashes(named.chopped(2));
    return named;
}

// Judges each directory from "/" down to path, as far as they exist: when
// no other user may write any of them, none of their names can change
// between the judgement and the act.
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
        const InstallVerdict verdict = S_ISLNK(st.st_mode) ? InstallVerdict::DanglingLink
                                       : !ownedByUs(st)    ? InstallVerdict::OtherUsers
                                                           : othersMayWrite(dir, st);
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
    const QFileInfo named(lastEntry(install));
    if (named.isSymLink()) {
        judged.throughLink = true;
        places << QDir(canonical(named.path())).filePath(named.fileName());
    }
    const QStringList shipped = shippedByPackages(places);
    for (const QString &place : places) {
        judged.verdict = listedVerdict(place, package, shipped.contains(place));
        if (judged.verdict != InstallVerdict::Accepted) {
            judged.subject = place;
            return false;
        }
    }
    for (const QString &holder : linkHolders(install)) {
        if (!judgeWay(holder, judged))
            return false;
    }
    return judgeWay(judged.path, judged);
}

// An entry is the package's when the install makes one of its kind under its
// name: a regular file, or a directory (its name listed with a "/").
void appendForeign(const QString &installDir, const QString &prefix, const QStringList &names,
                   QStringList &foreign)
{
    const QStringList entries = QDir(installDir + QLatin1Char('/') + prefix)
                                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                   | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        const QString name = prefix + entry;
        const QString path = installDir + QLatin1Char('/') + name;
        struct stat st;
        if (!lstatPath(path, st) || !ownedByUs(st))
            foreign << path;
        else if (S_ISDIR(st.st_mode) && names.contains(name + QLatin1Char('/')))
            appendForeign(installDir, name + QLatin1Char('/'), names, foreign);
        else if (!S_ISREG(st.st_mode) || !names.contains(name))
            foreign << path;
    }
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
    case InstallVerdict::GroupWritable:
        return QT_TRANSLATE_NOOP("WidgetView", "%1 can be written by a group that other users belong to");
    case InstallVerdict::AclWritable:
        return QT_TRANSLATE_NOOP("WidgetView", "%1 can be written by another user through its ACL");
    case InstallVerdict::DanglingLink:
        return QT_TRANSLATE_NOOP("WidgetView", "%1 is a link that leads nowhere");
    case InstallVerdict::ForeignEntry:
        return QT_TRANSLATE_NOOP("WidgetView", "%1 is not part of this package");
    case InstallVerdict::NoTouchConfiguration:
        return QT_TRANSLATE_NOOP("WidgetView", "%1 holds no zrvtsc.conf, so no install made it");
    }
    return "";
}

QString verdictSentence(const InstallDirectory &judged, bool translated)
{
    const auto text = [translated](const char *source) {
        return translated ? QCoreApplication::translate("WidgetView", source) : QString::fromLatin1(source);
    };
    if (judged.verdict != InstallVerdict::ForeignEntry || judged.foreign.size() < 2)
        return text(verdictText(judged.verdict)).arg(judged.subject);
    QString entries = judged.foreign.mid(0, foreignEntriesNamed).join(QLatin1String(", "));
    if (judged.foreign.size() > foreignEntriesNamed)
        entries = text(QT_TRANSLATE_NOOP("WidgetView", "%1 and %2 more"))
                      .arg(entries, QString::number(judged.foreign.size() - foreignEntriesNamed));
    return text(QT_TRANSLATE_NOOP("WidgetView", "%1 are not part of this package")).arg(entries);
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
        judged.foreign = foreignEntries(judged.path, names);
        if (!judged.foreign.isEmpty()) {
            judged.verdict = InstallVerdict::ForeignEntry;
            judged.subject = judged.foreign.first();
        }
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

QStringList foreignEntries(const QString &installDir, const QStringList &names)
{
    QStringList foreign;
    struct stat st;
    if (stat(QFile::encodeName(installDir).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        appendForeign(installDir, QString(), names, foreign);
    return foreign;
}
