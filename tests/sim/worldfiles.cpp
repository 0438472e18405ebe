/*
 * Writes the fixture files that the test world's programs read at fixed paths, and inspects this
 * process's state. writeSemaphoreKeyFiles creates the two paths that semaphoreExists passes to
 * ftok with 'J' to find each semaphore's key.
 */
#include "worldfiles.h"

#include <QDir>
#include <QFile>

#include <sys/ipc.h>
#include <sys/sem.h>

namespace world {

namespace {

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    // Truncate drops any longer earlier content. Both a failed open and a short write give false.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace

bool writeSemaphoreKeyFiles()
{
    // The && chain stops at the first failure, and mkpath must run before xorg.conf can be
    // written.
    return writeFile(QStringLiteral("/etc/rc.local"), "#!/bin/sh\nexit 0\n")
           && QDir().mkpath(QStringLiteral("/etc/X11"))
           && writeFile(QStringLiteral("/etc/X11/xorg.conf"), "Section \"ServerLayout\"\nEndSection\n");
}

bool writeInputDeviceList(const QByteArray &text)
{
    return writeFile(QStringLiteral("/proc/bus/input/devices"), text);
}

bool semaphoreExists(bool commandMode)
{
    const key_t key = ftok(commandMode ? "/etc/rc.local" : "/etc/X11/xorg.conf", 'J');
    // With flags 0, semget only looks up an existing set and never creates one. A missing key file
    // makes ftok return -1, which reads as "no semaphore".
    return key != -1 && semget(key, 1, 0) != -1;
}

int openDescriptorCount()
{
    // The listing itself holds one descriptor while it runs, every time alike.
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System
                                                                              | QDir::NoDotAndDotDot).size());
}

} // namespace world
