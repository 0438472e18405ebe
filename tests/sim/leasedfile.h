// Another local user's regular file with a read lease on it, planted at a
// name that the programs use, for one test inside the test world: the file
// and its holder come from the leaseholder program (docs/simulation.md).
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

class LeasedFile {
public:
    LeasedFile() = default;
    LeasedFile(const LeasedFile &) = delete;
    LeasedFile &operator=(const LeasedFile &) = delete;
    // Ends the holder, and removes the file if it is still at its path.
    ~LeasedFile();

    // Creates path as user's regular file with that user's read lease on it;
    // false, with the reason on stderr, when it cannot.
    bool start(const char *path, uint user = 65534);

    // Ends the holder and tells what became of its lease: "held" when the
    // holder still has it and was never asked to give it up, "breaking" when
    // it was asked and the lease still waits for it (leaseholder.cpp).
    QString outcome();

private:
    QProcess holder;
    QByteArray path;
    uint user = 0;
};
