#include "installfiles.h"

#include "filereplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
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
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'), name.endsWith(QLatin1Char('/')) ? -2 : -1);
    return name.left(slash + 1);
}

void printRemovalFailure(const QByteArray &path)
{
    printf("could not remove %s: %s\n", path.constData(), strerror(errno));
}

} // namespace

bool copyFileReplacing(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    struct stat st;
    if (fstat(in.handle(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const QByteArray data = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return false;
    return replaceFileContentsWithMode(QFile::encodeName(target).constData(), data.constData(),
                                       static_cast<std::size_t>(data.size()), st.st_mode & 07777) == 1;
}

void copyDirectoryFiles(const QString &sourceDir, const QString &targetDir)
{
    for (const QString &name : directoryFileNames(sourceDir))
        copyFileReplacing(joined(sourceDir, name), joined(targetDir, name));
}

void copyDirectoryTree(const QString &sourceDir, const QString &targetDir)
{
    for (const QString &name : directoryTreeNames(sourceDir)) {
        const QString target = joined(targetDir, name);
        if (!name.endsWith(QLatin1Char('/')))
            copyFileReplacing(joined(sourceDir, name), target);
        else if (!QFileInfo(target).isDir())
            QDir().mkdir(target);
    }
}

QStringList directoryFileNames(const QString &sourceDir)
{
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
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed;
}

QString resolvedPath(const QString &path)
{
    const QFileInfo info(withoutTrailingSlashes(path));
    const QString last = info.fileName();
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String(".."))
        return info.canonicalFilePath();
    const QString parent = QFileInfo(info.path()).canonicalFilePath();
    if (parent.isEmpty())
        return QString();
    return parent == QLatin1String("/") ? parent + last : joined(parent, last);
}

void removeNames(const QString &dir, const QStringList &names)
{
    // A name below a link would be removed where the link leads: only the
    // directories that are directories themselves are gone into.
    QSet<QString> realDirs = {QString()};
    for (const QString &name : names) {
        struct stat st;
        if (name.endsWith(QLatin1Char('/')) && realDirs.contains(parentOf(name))
            && lstat(QFile::encodeName(joined(dir, name.chopped(1))).constData(), &st) == 0
            && S_ISDIR(st.st_mode))
            realDirs.insert(name);
    }
    for (auto name = names.crbegin(); name != names.crend(); ++name) {
        if (!realDirs.contains(parentOf(*name)))
            continue;
        const bool isDir = name->endsWith(QLatin1Char('/'));
        const QByteArray path = QFile::encodeName(joined(dir, isDir ? name->chopped(1) : *name));
        struct stat st;
        if (isDir) {
            if (realDirs.contains(*name) && rmdir(path.constData()) != 0 && errno != ENOTEMPTY && errno != EEXIST)
                printRemovalFailure(path);
        } else if (lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && unlink(path.constData()) != 0) {
            printRemovalFailure(path);
        }
    }
}

bool removeLinkOrEmptyDirectory(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (rmdir(name.constData()) == 0 || (errno == ENOTDIR && unlink(name.constData()) == 0))
        return true;
    if (errno != ENOTEMPTY && errno != EEXIST)
        printRemovalFailure(name);
    return false;
}

void removeReadableFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    file.close();
    file.remove();
}
