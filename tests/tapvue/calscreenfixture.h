// The calibration screen in the test world, with its real data thread reading
// a simulated USB controller (hiddevfs) whose touch report follows a script
// that the test writes as it goes. The screen's own timers are never let run:
// these tests do not spin the event loop, and send the screen its ticks
// themselves, so ninety seconds take no time.
#pragma once

#include "calsolver.h"
#include "calumainwindow.h"
#include "calworld.h"
#include "hiddevsim.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QTimerEvent>

#include <sys/stat.h>
#include <unistd.h>

namespace calscreen {

// One tick of the screen's one-second timer.
inline void tick(CaluMainWindow &screen, int count = 1)
{
    for (int i = 0; i < count; ++i) {
        QTimerEvent event(screen.secondTimerId());
        QCoreApplication::sendEvent(&screen, &event);
    }
}

inline void ticksTo(CaluMainWindow &screen, int tickNumber)
{
    tick(screen, tickNumber - screen.ticks());
}

// The USB controller on /dev/usb/hiddev0 and the touch configuration naming
// USB, so that the screen's first tick starts a real acquisition.
class TouchPanel
{
public:
    bool start()
    {
        if (!calworld::writeFile(tscConfigPath, calworld::configText(USB, 0)))
            return false;
        script = sim.filePath(QStringLiteral("touch"));
        return calworld::writeFile(script, "") && sim.start({"hiddev0 touch=" + script});
    }
    QString error() const { return sim.error(); }

    // The pen goes down at (x, y) and stays there.
    void press(int x, int y) { append(QString("%1 %2 1 1\n").arg(x).arg(y)); }
    // The pen comes up where it was.
    void lift() { append("0 0 0 1\n"); }

    // A touch long enough for a mean at (x, y), then a lift, both seen by the
    // data thread when this returns.
    bool tap(int x, int y)
    {
        const int before = reads();
        append(QString("%1 %2 1 %3\n0 0 0 1\n").arg(x).arg(y).arg(touchedReads));
        // The read after the lift shows that the thread has handled the lift.
        return waitForReads(before + readUnderWay + touchedReads + 2);
    }
    bool pressAndWait(int x, int y)
    {
        const int before = reads();
        press(x, y);
        return waitForReads(before + readUnderWay + touchedReads);
    }
    bool liftAndWait()
    {
        const int before = reads();
        lift();
        return waitForReads(before + readUnderWay + 2);
    }

    // How often the data thread has read the touch report so far.
    int reads() const { return sim.log().count(QStringLiteral("hiddev0 get 09")); }

    // Waits without spinning the event loop, which would let the screen's
    // real timers run.
    bool waitForReads(int count) const
    {
        QDeadlineTimer deadline(30000);
        while (reads() < count) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
    }

private:
    void append(const QString &lines)
    {
        QFile file(script);
        if (file.open(QIODevice::Append))
            file.write(lines.toLatin1());
    }

    // The first sample at a new place is refused by the thread's stability
    // filter and five more make a mean; two spare ones keep the count safe.
    static constexpr int touchedReads = 8;
    // The simulation logs a read before it takes the answer from the script:
    // a read logged after the count was taken may still have been answered
    // from the script as it was before the new lines, so they may start one
    // read later than counted.
    static constexpr int readUnderWay = 1;
    HiddevSim sim;
    QString script;
};

// An uncalibrated USB configuration, and the fifo that a previous save left
// for the X driver, which a cancel removes.
inline bool startUncalibrated()
{
    unlink(calibratedFifoPath);
    unlink(calibratedUpdateFifoPath);
    return calworld::writeFile(tscConfigPath, calworld::configText(USB, 0))
           && mkfifo(calibratedUpdateFifoPath, 0666) == 0;
}

inline bool isCancelled()
{
    return !calworld::exists(calibratedUpdateFifoPath);
}

// Touches a little off the expected places, so that the fit is not just that
// of the expected table, yet every one passes the point check.
inline TouchSample touchFor(int k)
{
    return {expectedRawPoints[k][0] + 7 * (k % 3) - 5, expectedRawPoints[k][1] - 3 * k + 11};
}

// Nine taps near the expected places, one tick after each.
inline bool tapAllTargets(TouchPanel &panel, CaluMainWindow &screen)
{
    for (int k = 0; k < 9; ++k) {
        const TouchSample touch = touchFor(k);
        if (!panel.tap(touch.x, touch.y))
            return false;
        tick(screen);
        if (screen.currentTarget() != k + 1)
            return false;
    }
    return true;
}

} // namespace calscreen
