// The calibration screen's save, with its real data thread and a simulated
// controller: nine taps, then the tick after "UpdateParam" writes the
// coefficients and tells the X driver; a file that cannot be written is told
// to the user and never to the driver.
#include "calscreenfixture.h"
#include "calsolver.h"
#include "desktoptestmain.h"
#include "outputcapture.h"
#include "scansettings.h"
#include "shared/boxwatcher.h"

#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

using namespace calscreen;
using calworld::exists;

namespace {

TscConfig readConfig()
{
    TscConfig config;
    std::memset(&config, 0, sizeof config);
    readTscConfig(&config);
    return config;
}

// Something mounted over /etc for one test, gone again at its end whatever
// the test's outcome.
struct EtcMount {
    bool mount(const char *source, const char *type, unsigned long flags, const char *options)
    {
        mounted = ::mount(source, "/etc", type, flags, options) == 0 || mounted;
        return mounted;
    }
    ~EtcMount()
    {
        if (mounted)
            umount2("/etc", 0);
    }
    bool mounted = false;
};

} // namespace

class TestCalScreenSave : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void save_data();
    void save();
    void saveFails_data();
    void saveFails();

private:
    QByteArray configBefore;
};

void TestCalScreenSave::init()
{
    calPointCheck = 0;
    QVERIFY(startUncalibrated());
    configBefore = calworld::readFile(tscConfigPath);
}

void TestCalScreenSave::save_data()
{
    QTest::addColumn<int>("firstTapTick");
    QTest::addColumn<int>("closingTick");

    QTest::newRow("at once") << 1 << 11;
    // The ninth lift seen at tick 90: the screen closes at 91 and still saves.
    QTest::newRow("at the last tick") << 81 << 91;
}

void TestCalScreenSave::save()
{
    QFETCH(int, firstTapTick);
    QFETCH(int, closingTick);

    calPointCheck = 1;
    TouchPanel panel;
    QVERIFY2(panel.start(), qPrintable(panel.error()));
    CaluMainWindow screen;
    screen.show();
    ticksTo(screen, firstTapTick);
    QVERIFY(tapAllTargets(panel, screen));
    QCOMPARE(screen.ticks(), closingTick - 1);
    QCOMPARE(screen.state(), int(CaluMainWindow::Finishing));
    QVERIFY(screen.isVisible());
    QVERIFY(screen.repaintTimerId() != 0);
    QCOMPARE(calworld::readFile(tscConfigPath), configBefore);

    OutputCapture capture;
    tick(screen);
    QVERIFY(!screen.isVisible());
    QCOMPARE(screen.secondTimerId(), 0);
    QCOMPARE(screen.repaintTimerId(), 0);
    QVERIFY(capture.text().contains("created node for indicate calibrated\n"));

    int rawX[9];
    int rawY[9];
    for (int k = 0; k < 9; ++k) {
        rawX[k] = touchFor(k).x;
        rawY[k] = touchFor(k).y;
        QCOMPARE(screen.acceptedPoint(k).x, rawX[k]);
        QCOMPARE(screen.acceptedPoint(k).y, rawY[k]);
    }
    TscConfig expected;
    std::memset(&expected, 0, sizeof expected);
    const int targets[3] = {102, 1024, 1945};
    computeCalibration(USB, 3, targets, rawX, rawY, &expected.a1);
    const TscConfig saved = readConfig();
    QCOMPARE(saved.Calibrated, 1);
    QCOMPARE(calworld::coefficients(saved), calworld::coefficients(expected));
    QCOMPARE(saved.XYSwap, 0);
    QVERIFY(calworld::isFifo(calibratedFifoPath));
    QVERIFY(calworld::isFifo(calibratedUpdateFifoPath));
}

void TestCalScreenSave::saveFails_data()
{
    QTest::addColumn<bool>("full");

    QTest::newRow("read-only /etc") << false;
    QTest::newRow("full /etc") << true;
}

// "UpdateParam" was shown, but the file cannot be written: the user is told,
// and the X driver is not: no notification fifo, the old file as it was.
void TestCalScreenSave::saveFails()
{
    QFETCH(bool, full);

    TouchPanel panel;
    QVERIFY2(panel.start(), qPrintable(panel.error()));
    CaluMainWindow screen;
    screen.show();
    tick(screen);
    QVERIFY(tapAllTargets(panel, screen));
    QCOMPARE(screen.state(), int(CaluMainWindow::Finishing));

    EtcMount etc;
    if (full) {
        // One page: the old file fills it, so the new content finds no room.
        QVERIFY2(etc.mount("zrvfull", "tmpfs", 0, "size=4k,mode=755"), strerror(errno));
        QVERIFY(calworld::writeFile(tscConfigPath, configBefore));
        QFile filler("/etc/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        while (filler.write(QByteArray(512, 'f')) > 0) {
        }
    } else {
        QVERIFY2(etc.mount("/etc", nullptr, MS_BIND, nullptr), strerror(errno));
        QVERIFY2(etc.mount(nullptr, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), strerror(errno));
    }

    BoxWatcher watcher;
    OutputCapture capture;
    tick(screen);
    const QString output = capture.text();
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].text, QStringLiteral("SaveFailed /etc/zrvtsc.conf"));
    QVERIFY(!screen.isVisible());
    QVERIFY2(output.contains("open /etc/zrvtsc.conf error\n")
                 && !output.contains("created node for indicate calibrated"), qPrintable(output));
    QCOMPARE(calworld::readFile(tscConfigPath), configBefore);
    QVERIFY(!exists(calibratedFifoPath));
    QVERIFY(!exists(calibratedUpdateFifoPath));
}

ZRV_DESKTOP_TEST_MAIN(TestCalScreenSave, ZRV_DESKTOP_FILE)
#include "tst_calscreensave.moc"
