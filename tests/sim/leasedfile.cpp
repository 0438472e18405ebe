/*
 * Runs the leaseholder program as a child process and talks to it over its pipes. start passes the
 * path and user and waits for its "ready" line. outcome closes its input so that it reports, and
 * the destructor kills a holder still running, then removes the file only if it is still the
 * holder's regular file.
 */
#include "leasedfile.h"

#include <QDeadlineTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

LeasedFile::~LeasedFile()
{
    if (holder.state() != QProcess::NotRunning) {
        holder.kill();
        // The holder is killed before the unlink so that it no longer holds the lease on the file
        // being removed.
        holder.waitForFinished(20000);
    }
    // Only the file the holder made: the code under test may have put its
    // own at the path.
    struct stat info;
    if (!path.isEmpty() && lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == user)
        unlink(path.constData());
}

bool LeasedFile::start(const char *filePath, uint fileUser)
{
    path = filePath;
    user = fileUser;
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.start(QStringLiteral(LEASEHOLDER_PROGRAM), {QString::fromLocal8Bit(path), QString::number(user)});
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        // Only the first line decides; anything other than "ready" counts as a failed start.
        if (holder.canReadLine())
            return holder.readLine().trimmed() == "ready";
        if (!holder.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
    }
    fprintf(stderr, "leaseholder did not start: %s\n", qPrintable(holder.errorString()));
    return false;
}

QString LeasedFile::outcome()
{
    // End of input is what the holder waits for before it prints its report.
    holder.closeWriteChannel();
    if (!holder.waitForFinished(20000))
        return QStringLiteral("(the holder did not answer)");
    return QString::fromLatin1(holder.readAllStandardOutput()).trimmed();
}
