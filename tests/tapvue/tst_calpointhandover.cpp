// The averaged point crosses from the data thread to the GUI thread as one
// unit: the screen never gets the x of one mean with the y of another.
#include "caltesthelpers.h"
#include "outputcapture.h"

#include <QtTest>

#include <atomic>
#include <thread>

class TestCalPointHandover : public QObject
{
    Q_OBJECT

private slots:
    void pointTakenWhole();
};

void TestCalPointHandover::pointTakenWhole()
{
    CalDataThread thread;
    anchorAt(thread, {100, 1100});
    std::atomic<bool> stop{false};
    OutputCapture capture; // the samples refused during resetPoint print "paus read"

    // Every sample has y = x + 1000, so every mean does too; x sweeps up and
    // down in steps the filter accepts, so consecutive means differ.
    std::thread feeder([&] {
        int x = 100;
        int step = 7;
        while (!stop) {
            thread.addSample({x, x + 1000});
            x += step;
            if (x > 20000 || x < 100)
                step = -step;
        }
    });

    int taken = 0;
    int torn = 0;
    QDeadlineTimer deadline(60000);
    while (taken < 300 && !deadline.hasExpired()) {
        TouchSample point = {};
        if (!thread.takePoint(&point))
            continue;
        if (point.y != point.x + 1000)
            ++torn;
        if (++taken % 50 == 0)
            thread.resetPoint();
    }
    stop = true;
    feeder.join();
    capture.text();
    QCOMPARE(torn, 0);
    QCOMPARE(taken, 300);
}

QTEST_GUILESS_MAIN(TestCalPointHandover)
#include "tst_calpointhandover.moc"
