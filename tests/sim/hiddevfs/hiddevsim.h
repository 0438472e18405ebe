// Test side of hiddevfs: starts the simulated hiddev controllers inside the
// test world, waits until they are in place, reads what reached them and
// stops them again. How the nodes are described: docs/simulation.md.
#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

class HiddevSim {
public:
    HiddevSim();
    HiddevSim(const HiddevSim &) = delete;
    HiddevSim &operator=(const HiddevSim &) = delete;
    ~HiddevSim();

    // Mounts one node per line at mountPoint and returns once every node is in
    // place; false (with error()) when the program refused or failed.
    bool start(const QStringList &nodeLines, const QString &mountPoint = QStringLiteral("/dev/usb"));

    // Unmounts everything the nodes put in place; also done by the destructor.
    void stop();

    // Every log line since start() or clearLog(), e.g. "hiddev0 set 09 51 00 00 00 00 00 00".
    QStringList log() const;
    // Only the report requests ("set" and "get" lines); opens and releases
    // are left out, as a release reaches the file system only some time after close().
    QStringList requests() const;
    void clearLog();

    // A path in the simulation's scratch directory, for touch scripts.
    QString filePath(const QString &name) const;
    QString error() const { return errorText; }

private:
    QTemporaryDir scratch;
    QProcess process;
    QString errorText;
};
