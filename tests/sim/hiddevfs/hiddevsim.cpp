/*
 * Runs the hiddevfs program as a child process for a test. start() writes the node lines to
 * nodes.conf in a scratch directory, empties the log, launches the program with that config, the
 * log path and the mount point, and succeeds only once the program prints "ready". log() and
 * requests() read the file the program appends to. stop() terminates the program and, failing
 * that, kills it. The destructor calls stop() so that no mounts outlive the test object.
 */
#include "hiddevsim.h"

#include <QDeadlineTimer>
#include <QFile>

namespace {

// start() waits up to 30 s for "ready". stop() waits up to 5 s after terminating and again after
// killing.
const int startTimeoutMs = 30000;
const int stopTimeoutMs = 5000;

} // namespace

HiddevSim::HiddevSim()
    : scratch(QStringLiteral("/tmp/.world/hiddevsim-XXXXXX"))
{
}

HiddevSim::~HiddevSim()
{
    stop();
}

bool HiddevSim::start(const QStringList &nodeLines, const QString &mountPoint)
{
    // Any earlier run is stopped first, so calling start() twice replaces the running program.
    stop();
    errorText.clear();
    if (!scratch.isValid()) {
        errorText = QStringLiteral("no scratch directory (not in the test world?): ") + scratch.errorString();
        return false;
    }
    QFile config(filePath(QStringLiteral("nodes.conf")));
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        errorText = config.errorString();
        return false;
    }
    config.write(nodeLines.join(QLatin1Char('\n')).toUtf8() + '\n');
    config.close();
    // The program appends to the log, so emptying it here makes log() show only this run.
    clearLog();

    process.start(QStringLiteral(HIDDEVFS_PROGRAM),
                  {QStringLiteral("--config"), config.fileName(), QStringLiteral("--log"),
                   filePath(QStringLiteral("log")), mountPoint});
    QDeadlineTimer deadline(startTimeoutMs);
    // waitForReadyRead() may return on part of a line, so the loop repeats until a whole line,
    // process exit or the deadline.
    while (!process.canReadLine() && process.state() != QProcess::NotRunning && !deadline.hasExpired())
        process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    // Only "ready" as the very first line counts; any other first output is a failure.
    if (process.canReadLine() && process.readLine() == "ready\n")
        return true;

    // The program is given time to exit so that its stderr can be read into the error text.
    process.waitForFinished(stopTimeoutMs);
    errorText = QStringLiteral("hiddevfs did not start: ") + QString::fromLocal8Bit(process.readAllStandardError());
    stop();
    return false;
}

void HiddevSim::stop()
{
    if (process.state() == QProcess::NotRunning)
        return;
    // The program undoes its mounts on SIGTERM; kill() is the fallback when it does not exit in
    // time.
    process.terminate();
    if (!process.waitForFinished(stopTimeoutMs)) {
        process.kill();
        process.waitForFinished(stopTimeoutMs);
    }
}

QStringList HiddevSim::log() const
{
    QFile file(filePath(QStringLiteral("log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList HiddevSim::requests() const
{
    QStringList lines;
    for (const QString &line : log()) {
        // Section 1 is the second word: "hiddev0 set 09 51" gives "set".
        const QString event = line.section(QLatin1Char(' '), 1, 1);
        if (event == QLatin1String("set") || event == QLatin1String("get"))
            lines << line;
    }
    return lines;
}

void HiddevSim::clearLog()
{
    QFile::resize(filePath(QStringLiteral("log")), 0);
}

QString HiddevSim::filePath(const QString &name) const
{
    return scratch.filePath(name);
}
