// Fixtures of the test world for the calibration data thread's tests.
#pragma once

#include "caldatathread.h"
#include "worldfiles.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <sys/stat.h>

namespace calworld {

// A touch configuration file as setup first writes it, for one interface.
inline QByteArray configText(int deviceType, int dataformat, int xySwap = 0)
{
    return QStringLiteral("Calibrated=0\na1=0\nb1=0\nc1=0\na2=0\nb2=0\nc2=0\ndelta=0\n"
                          "deviceType=%1\ndataformat=%2\nstabilityRange=3\nAPPath=/usr/local/ZRV\n"
                          "CalPChk=0\nLeavebyBack=0\nXYSwap=%3\n")
        .arg(deviceType)
        .arg(dataformat)
        .arg(xySwap)
        .toLatin1();
}

inline bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The input device list naming a supported controller, for the USB path
// without a hiddev node.
inline QByteArray supportedInputDevice()
{
    return "I: Bus=0003 Vendor=2a17 Product=4172 Version=0100\n"
           "N: Name=\"Zarvo Touch\"\n"
           "H: Handlers=mouse1 event5\n\n";
}

inline bool calibratingSemaphoreExists()
{
    return world::semaphoreExists(false);
}

inline bool isFifo(const char *path)
{
    struct stat info;
    return lstat(path, &info) == 0 && S_ISFIFO(info.st_mode);
}

inline bool exists(const char *path)
{
    struct stat info;
    return lstat(path, &info) == 0;
}

// The fit's seven numbers as saved: a1, b1, c1, a2, b2, c2, delta.
inline QList<int> coefficients(const TscConfig &config)
{
    return {config.a1, config.b1, config.c1, config.a2, config.b2, config.c2, config.delta};
}

} // namespace calworld
