/*
 * Runs zrvsim as a child process with a fresh log path and waits for its "ready" line. stop ends
 * it with terminate, then kill, and the log is read back from its file on disk, even after the
 * process has stopped.
 */
#include "simulator.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QCoreApplication>

#include <cstdio>

Simulator::~Simulator()
{
    stop();
}

bool Simulator::start(const QStringList &arguments)
{
    static int instance = 0;
    // The process id together with a per-process counter gives each start its own log, so one test
    // never reads another's lines.
    logPath = QStringLiteral("/tmp/.world/zrvsim-%1-%2.log").arg(QCoreApplication::applicationPid()).arg(++instance);
    // A leftover file with the same name is removed so that the log holds only this run.
    QFile::remove(logPath);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(ZRVSIM_PROGRAM), QStringList{QStringLiteral("--log"), logPath} + arguments);
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        // Lines other than "ready" are read and dropped while waiting.
        if (process.canReadLine() && process.readLine().trimmed() == "ready")
            return true;
        if (!process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
    }
    fprintf(stderr, "zrvsim did not start: %s\n", qPrintable(process.errorString()));
    // A start that failed leaves no process running.
    stop();
    return false;
}

void Simulator::stop()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // terminate gives it three seconds to clean up its ports before kill is used.
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

QStringList Simulator::logLines() const
{
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // Skipping empty parts keeps the trailing line feed from adding an empty line.
    return QString::fromLatin1(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool Simulator::waitForLogLine(const QString &line, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (logLines().contains(line))
            return true;
        if (deadline.hasExpired())
            return false;
        // Polls every 10 ms, reading the whole file again each time.
        QThread::msleep(10);
    }
}
