// Runs the simulated controller and X input driver (zrvsim) for one test,
// inside the test world. See docs/simulation.md for its options and log.
#pragma once

#include <QProcess>
#include <QStringList>

class Simulator {
public:
    Simulator() = default;
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;
    ~Simulator();

    // Starts zrvsim with arguments (plus its log) and waits until its ports and
    // ack pipe are in place. False, with the reason on stderr, when it fails.
    bool start(const QStringList &arguments);

    // Stops it; its ports and ack pipe are removed. Its log stays readable.
    void stop();

    // The log so far, one event per line ("/dev/ttyS0 register 3f 00", ...).
    QStringList logLines() const;

    // Waits until a line equal to line appears; false after timeoutMs.
    bool waitForLogLine(const QString &line, int timeoutMs = 20000) const;

private:
    QProcess process;
    QString logPath;
};
