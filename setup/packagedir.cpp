#include "packagedir.h"

#include <QFile>
#include <QFileInfo>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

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
    // Inode numbers repeat across file systems: the root of every tmpfs is 1.
    struct stat sa, sb;
    return stat(QFile::encodeName(a).constData(), &sa) == 0 && S_ISDIR(sa.st_mode)
           && stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev
           && sa.st_ino == sb.st_ino;
}
