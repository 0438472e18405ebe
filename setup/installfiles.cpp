#include "installfiles.h"

#include "filereplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int removeEntry(const char *path, const struct stat *, int type, struct FTW *)
{
    // Depth first: a directory comes after everything inside it.
    if (type == FTW_DP)
        rmdir(path);
    else
        unlink(path);
    return 0; // go on: a failure leaves only that one entry behind
}

bool isRootOrEmpty(const QString &path)
{
    if (path.isEmpty() || QDir::cleanPath(path) == QLatin1String("/"))
        return true;
    const QFileInfo info(path);
    return !info.isSymLink() && info.canonicalFilePath() == QLatin1String("/");
}

// hidden: QDir::Hidden to take names beginning with a dot, else none.
void copyEntries(const QString &sourceDir, const QString &targetDir, QDir::Filters hidden)
{
    const QFileInfoList entries = QDir(sourceDir).entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | hidden, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString target = targetDir + QLatin1Char('/') + entry.fileName();
        if (!entry.isDir()) {
            copyFileReplacing(entry.filePath(), target);
        } else if (!entry.isSymLink()) {
            if (!QFileInfo(target).isDir())
                QDir().mkdir(target);
            // Below the top, dot names are ordinary content.
            copyEntries(entry.filePath(), target, QDir::Hidden);
        }
    }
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
    const QFileInfoList files = QDir(sourceDir).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &file : files)
        copyFileReplacing(file.filePath(), targetDir + QLatin1Char('/') + file.fileName());
}

void copyDirectoryTree(const QString &sourceDir, const QString &targetDir)
{
    copyEntries(sourceDir, targetDir, QDir::Filters());
}

QString withoutTrailingSlashes(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed;
}

bool removeTree(const QString &path)
{
    if (isRootOrEmpty(path)) {
        printf("will not remove %s\n", QFile::encodeName(path).constData());
        return false;
    }
    const QByteArray name = QFile::encodeName(withoutTrailingSlashes(path));
    struct stat st;
    if (lstat(name.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode))
        return unlink(name.constData()) == 0;
    // FTW_PHYS: links are reported as links and never followed.
    nftw(name.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    return lstat(name.constData(), &st) != 0;
}

void removeReadableFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    file.close();
    file.remove();
}
