// Whole calibrations in the test world: the real data thread against the
// simulated controller and X input driver on each of the three input paths,
// from calibration mode to the saved configuration and the notification
// fifos, and what it does with bad or missing touch data.
#include "calsolver.h"
#include "caltesthelpers.h"
#include "calworld.h"
#include "hiddevsim.h"
#include "outputcapture.h"
#include "simulator.h"

#include <QtTest>

#include <memory>
#include <sys/ioctl.h>
#include <fcntl.h>
#include <unistd.h>

using namespace calworld;

namespace {

// Screen positions of the target columns and rows, passed with count 3 to both finishCalibration
// and the solver so the saved and expected coefficients come from the same targets.
const int targetPos[3] = {102, 1024, 1945};

// Hiddev is driven by the hiddev simulation; the other three paths are driven by the driver
// simulation with different arguments.
enum Path { Hiddev, EventFifo, UartPackets, Ps2Packets };

// Where a controller of this family reports the nine targets, row by row.
QList<TouchSample> straightGrid()
{
    // Row-major order: the first three entries are the top row, left to right.
    QList<TouchSample> grid;
    for (int row : {416, 2048, 3714})
        for (int column : {314, 2048, 3760})
            grid << TouchSample{column, row};
    return grid;
}

// A controller mounted turned: its x follows the screen's rows.
QList<TouchSample> swappedGrid()
{
    QList<TouchSample> grid;
    for (TouchSample s : straightGrid())
        grid << TouchSample{s.y, s.x};
    return grid;
}

} // namespace

// Lets Path be a column type in the data tables.
Q_DECLARE_METATYPE(Path)

// One simulated controller and driver for a test, with the touch script
// that both simulations read and the test appends to.
class TouchRig
{
public:
    explicit TouchRig(Path path) : path(path) {}

    // The hiddev script lives in the hiddev simulation's own directory. The other paths use a file
    // under /tmp/.world numbered by a counter that keeps rising across tests, so no rig reuses an
    // earlier test's script.
    bool start(const QStringList &extraArguments = {})
    {
        if (path == Hiddev) {
            script = hiddev.filePath("touch");
            if (!writeFile(script, ""))
                return false;
            return hiddev.start({"hiddev0 product=0x4172 touch=" + script});
        }
        static int instance = 0;
        script = QStringLiteral("/tmp/.world/touch-%1").arg(++instance);
        if (!writeFile(script, ""))
            return false;
        QStringList arguments{"--touch-script", script};
        if (path == EventFifo)
            arguments << "--touch-events";
        else if (path == UartPackets)
            arguments << "--serial" << "/dev/ttyS0";
        else
            arguments << "--ps2" << "/dev/psaux";
        return driver.start(arguments + extraArguments);
    }

    // A failed QVERIFY or QCOMPARE here returns only from append, marking the test failed; callers
    // that go on must check for that.
    void append(const QByteArray &lines)
    {
        QFile file(script);
        QVERIFY(file.open(QIODevice::Append));
        QCOMPARE(file.write(lines), lines.size());
    }

    // A touch at point, long enough for one averaged point after the far
    // first sample that the filter refuses, then the lift.
    void tap(TouchSample point)
    {
        // Each script line is x, y, a pen flag and a count. The touch line's count is chosen per
        // path to yield one averaged point after the refused first sample, and a single pen-up
        // line follows for the lift.
        const int units = path == Hiddev ? 6 : path == EventFifo ? 9 : 30;
        append(QStringLiteral("%1 %2 1 %3\n%1 %2 0 1\n").arg(point.x).arg(point.y).arg(units).toLatin1());
    }

    // The hiddev path logs the controller requests; the driver paths log the driver simulation's
    // own lines.
    QStringList log() const { return path == Hiddev ? hiddev.requests() : driver.logLines(); }
    bool waitForLog(const QString &line) const
    {
        // Polls every 10 ms for up to 20 seconds, with qWait so that events keep being processed
        // while it waits.
        QDeadlineTimer deadline(20000);
        while (!log().contains(line)) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(10);
        }
        return true;
    }

    Path path;
    HiddevSim hiddev;
    Simulator driver;
    QString script;
};

class TestCalibrationRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void savedCalibration_data();
    void savedCalibration();
    void cancelLeavesTheFileAlone_data();
    void cancelLeavesTheFileAlone();
    void packetGarbageIsSkipped();
    void cutRecordAndWriterGone();
    void neverTouched_data();
    void neverTouched();
    void otherUsersCalibratingFifo();
    void meanAtMinusOne_data();
    void meanAtMinusOne();

private:
    void takeNinePoints(CalDataThread &thread, TouchRig &rig, const QList<TouchSample> &grid,
                        int rawX[9], int rawY[9]);
};

// Every test needs the semaphore key files the calibration looks up, so they are written once for
// the suite.
void TestCalibrationRun::initTestCase()
{
    QVERIFY(world::writeSemaphoreKeyFiles());
}

// Each test starts with an empty input device list and with neither calibrated fifo present, so
// the existence checks only see what this test's run made.
void TestCalibrationRun::init()
{
    QVERIFY(world::writeInputDeviceList(""));
    unlink(calibratedFifoPath);
    unlink(calibratedUpdateFifoPath);
}

void TestCalibrationRun::takeNinePoints(CalDataThread &thread, TouchRig &rig,
                                        const QList<TouchSample> &grid, int rawX[9], int rawY[9])
{
    for (int k = 0; k < 9; ++k) {
        rig.tap(grid[k]);
        // Starts at a value no grid point has, so a point that was never written fails the
        // comparison.
        TouchSample point = {-7, -7};
        QVERIFY2(waitForPoint(thread, &point), qPrintable(QString("target %1").arg(k)));
        QCOMPARE(point, grid[k]);
        rawX[k] = point.x;
        rawY[k] = point.y;
        // Waiting for the lift, then dropping the samples, keeps one target's touch out of the
        // next target's mean.
        QTRY_VERIFY_WITH_TIMEOUT(thread.isTouchReleased(), 20000);
        thread.resetPoint();
    }
}

// The USB rows save the dataformat the file already held. The packet rows save a different value,
// following the controller: the PS2 row's firmware ends in 0c, not above 0x0D, so 0 is saved even
// though the file held 1.
void TestCalibrationRun::savedCalibration_data()
{
    QTest::addColumn<Path>("path");
    QTest::addColumn<bool>("swapped");
    QTest::addColumn<int>("fileDataformat");
    QTest::addColumn<QStringList>("driverArguments");
    QTest::addColumn<int>("savedDataformat");

    // The firmware's last byte above 0x0D marks the new data format.
    QTest::newRow("USB hiddev") << Hiddev << false << 1 << QStringList() << 1;
    QTest::newRow("USB input events") << EventFifo << true << 0 << QStringList() << 0;
    QTest::newRow("UART packets") << UartPackets << false << 0 << QStringList() << 1;
    QTest::newRow("PS2 packets, turned") << Ps2Packets << true << 1
                                         << QStringList{"--firmware", "2008133100000c"} << 0;
}

void TestCalibrationRun::savedCalibration()
{
    QFETCH(Path, path);
    QFETCH(bool, swapped);
    QFETCH(int, fileDataformat);
    QFETCH(QStringList, driverArguments);
    QFETCH(int, savedDataformat);

    // Both USB paths save the USB device type, whichever way their touches arrive.
    const int deviceType = path == Hiddev || path == EventFifo ? USB : path == UartPackets ? UART : PS2;
    QVERIFY(writeFile(tscConfigPath, configText(deviceType, fileDataformat)));
    // The input event path only opens a device that appears in the input device list.
    if (path == EventFifo)
        QVERIFY(world::writeInputDeviceList(supportedInputDevice()));
    TouchRig rig(path);
    QVERIFY(rig.start(driverArguments));

    CalDataThread thread;
    QCOMPARE(startAcquisition(&thread), 1);
    // The hiddev path talks to the controller directly and makes no calibrating fifo; the driver
    // paths need the fifo and the semaphore for the driver to write into.
    if (path == Hiddev) {
        QVERIFY(rig.waitForLog("hiddev0 set 04 00 00 00 00 00 00 00"));
        QVERIFY(!exists(calibratingFifoPath));
    } else {
        QVERIFY(rig.waitForLog("touch feed open"));
        QVERIFY(isFifo(calibratingFifoPath));
        QVERIFY(calibratingSemaphoreExists());
    }
    if (path == UartPackets)
        QVERIFY(rig.log().contains("/dev/ttyS0 register 3f 00"));
    if (path == Ps2Packets)
        QVERIFY(rig.log().contains("/dev/psaux register 3f 00"));

    const QList<TouchSample> grid = swapped ? swappedGrid() : straightGrid();
    int rawX[9] = {};
    int rawY[9] = {};
    takeNinePoints(thread, rig, grid, rawX, rawY);
    // takeNinePoints reports failures only by returning early, so the test stops here rather than
    // finishing with partial raw data.
    if (QTest::currentTestFailed())
        return;

    thread.stopCalibration();
    if (path == Hiddev) {
        QTRY_VERIFY_WITH_TIMEOUT(rig.log().contains("hiddev0 set 05 00 00 00 00 00 00 00"), 20000);
        // The end command must come after the last touch poll: the polling stops before the
        // controller is told the calibration is over.
        QVERIFY(rig.log().indexOf("hiddev0 set 05 00 00 00 00 00 00 00")
                > rig.log().lastIndexOf("hiddev0 get 09"));
    } else {
        QVERIFY(rig.waitForLog("calibrating ended"));
    }
    QVERIFY(!calibratingSemaphoreExists());
    QVERIFY(!exists(calibratingFifoPath));

    OutputCapture capture;
    // The raw points are the exact grid values, and the solver runs on the same arrays below, so
    // the saved coefficients must match the expected ones exactly.
    thread.finishCalibration(1, rawX, rawY, 3, targetPos);
    QString printed = capture.text();
    // "Swap" is printed only for the turned grid, matching the saved XYSwap of 1.
    QCOMPARE(printed, QString(swapped ? "Swap\n" : "") + "created node for indicate calibrated\n");

    TscConfig expected = {};
    computeCalibration(deviceType, 3, targetPos, rawX, rawY, &expected.a1);
    TscConfig saved = {};
    QCOMPARE(readTscConfig(&saved), 1);
    QCOMPARE(saved.Calibrated, 1);
    QCOMPARE(coefficients(saved), coefficients(expected));
    QVERIFY(saved.delta > 1);
    QCOMPARE(saved.deviceType, deviceType);
    QCOMPARE(saved.dataformat, savedDataformat);
    QCOMPARE(saved.XYSwap, swapped ? 1 : 0);
    QCOMPARE(saved.stabilityRange, 3);
    QCOMPARE(QByteArray(saved.APPath), QByteArray("/usr/local/ZRV"));
    QVERIFY(isFifo(calibratedFifoPath));
    QVERIFY(isFifo(calibratedUpdateFifoPath));
}

void TestCalibrationRun::cancelLeavesTheFileAlone_data()
{
    QTest::addColumn<Path>("path");
    QTest::newRow("USB hiddev") << Hiddev;
    QTest::newRow("UART packets") << UartPackets;
}

void TestCalibrationRun::cancelLeavesTheFileAlone()
{
    QFETCH(Path, path);

    // Kept so the file can be checked byte for byte after the cancel.
    const QByteArray before = configText(path == Hiddev ? USB : UART, 0);
    QVERIFY(writeFile(tscConfigPath, before));
    // Made beforehand so the test can see that a cancel removes it.
    QCOMPARE(mkfifo(calibratedUpdateFifoPath, 0666), 0);
    TouchRig rig(path);
    QVERIFY(rig.start());
    CalDataThread thread;
    QCOMPARE(startAcquisition(&thread), 1);
    const QList<TouchSample> grid = straightGrid();
    rig.tap(grid[0]);
    TouchSample point = {};
    QVERIFY(waitForPoint(thread, &point));
    rig.tap(grid[1]); // the abort key while the pen is on the next target

    OutputCapture capture;
    thread.stopCalibration();
    // A result of 0 with null arrays saves nothing: the file stays as it was and both calibrated
    // fifos are gone.
    thread.finishCalibration(0, nullptr, nullptr, 0, targetPos);
    QCOMPARE(capture.text(), QString("Calibration Stop !!!\nremove node for indicate calibrated\n"));
    QCOMPARE(readFile(tscConfigPath), before);
    QVERIFY(!exists(calibratedUpdateFifoPath));
    QVERIFY(!exists(calibratedFifoPath));
    QVERIFY(!calibratingSemaphoreExists());
    QVERIFY(!exists(calibratingFifoPath));
}

void TestCalibrationRun::packetGarbageIsSkipped()
{
    QVERIFY(writeFile(tscConfigPath, configText(UART, 0)));
    TouchRig rig(UartPackets);
    QVERIFY(rig.start());
    CalDataThread thread;
    QCOMPARE(startAcquisition(&thread), 1);
    QVERIFY(rig.waitForLog("touch feed open"));

    OutputCapture capture;
    // Bytes with no place in any packet, a packet cut short, and a stray byte
    // in front of a packet; then a clean touch, which must come out exact.
    rig.append("raw 01 02 03 04 05\nraw ff ff ff\nraw 81 7f\nraw 42 81 00 10 00\nraw 20\n");
    rig.tap({1234, 2345});
    TouchSample point = {};
    QVERIFY(waitForPoint(thread, &point));
    QCOMPARE(point, (TouchSample{1234, 2345}));
    thread.stopCalibration();
    QString printed = capture.text();
    QVERIFY2(printed.contains("try to sync 0x81 or 0x80...\n"), qPrintable(printed));
    // Where the reads cut the stream depends on how fast the thread reads.
    QVERIFY2(printed.contains("found sync. "), qPrintable(printed));
}

void TestCalibrationRun::cutRecordAndWriterGone()
{
    QVERIFY(writeFile(tscConfigPath, configText(USB, 0)));
    QVERIFY(world::writeInputDeviceList(supportedInputDevice()));
    TouchRig rig(EventFifo);
    QVERIFY(rig.start());
    CalDataThread thread;
    QCOMPARE(startAcquisition(&thread), 1);
    QVERIFY(rig.waitForLog("touch feed open"));

    // Half a press record, then the driver goes away for good.
    rig.append("raw 00 00 00 00 00 00 00 00\nclose\n");
    QVERIFY(rig.waitForLog("touch feed closed"));
    // A nonblocking read-only open never waits for a writer, and FIONREAD on it shows whether any
    // bytes are still waiting in the fifo.
    int probe = open(calibratingFifoPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(probe >= 0);
    int waiting = -1;
    // Zero waiting bytes means the thread has read the partial record, so the checks below see its
    // effect.
    QTRY_VERIFY_WITH_TIMEOUT((ioctl(probe, FIONREAD, &waiting), waiting == 0), 20000); // the thread read it
    close(probe);

    OutputCapture capture;
    TouchSample point = {};
    // The cut record makes no point and sets no touch, and the closed writer ends the feed with
    // nothing printed but the stop line.
    QVERIFY(!thread.takePoint(&point));
    QVERIFY(thread.isTouchReleased());
    thread.stopCalibration();
    QCOMPARE(withoutPollLines(capture.text()), QString("Calibration Stop !!!\n"));
    QVERIFY(!exists(calibratingFifoPath));
}

void TestCalibrationRun::neverTouched_data()
{
    QTest::addColumn<Path>("path");
    QTest::newRow("USB hiddev") << Hiddev;
    QTest::newRow("USB input events") << EventFifo;
    QTest::newRow("PS2 packets") << Ps2Packets;
}

void TestCalibrationRun::neverTouched()
{
    QFETCH(Path, path);

    QVERIFY(writeFile(tscConfigPath, configText(path == Ps2Packets ? PS2 : USB, 0)));
    if (path == EventFifo)
        QVERIFY(world::writeInputDeviceList(supportedInputDevice()));
    TouchRig rig(path);
    QVERIFY(rig.start());
    {
        CalDataThread thread;
        QCOMPARE(startAcquisition(&thread), 1);
        if (path == Hiddev)
            QTRY_VERIFY_WITH_TIMEOUT(rig.log().count("hiddev0 get 09") >= 3, 20000); // polled, never touched
        else
            QVERIFY(rig.waitForLog("touch feed open"));
        TouchSample point = {};
        QVERIFY(!thread.takePoint(&point));
        QVERIFY(thread.isTouchReleased());
        thread.stopCalibration();
    }
    QVERIFY(!exists(calibratingFifoPath));
    QVERIFY(!calibratingSemaphoreExists());
}

// Another local user made "/tmp/Calibrating" first and writes touches into
// it: the calibration takes only what the driver sends.
void TestCalibrationRun::otherUsersCalibratingFifo()
{
    QCOMPARE(mkfifo(calibratingFifoPath, 0666), 0);
    QCOMPARE(chown(calibratingFifoPath, 65534, 65534), 0);
    // Opening the fifo read-write keeps the open from blocking and lets the writes below succeed
    // with no other reader.
    const int planted = open(calibratingFifoPath, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(planted >= 0);
    const QByteArray forged = QByteArray::fromHex("810bb80bb8").repeated(30); // (3000, 3000)
    // Forged packets are written both before acquisition and after the feed opens; the point must
    // still be the rig's tap.
    QCOMPARE(write(planted, forged.constData(), forged.size()), ssize_t(forged.size()));

    QVERIFY(writeFile(tscConfigPath, configText(UART, 0)));
    TouchRig rig(UartPackets);
    QVERIFY(rig.start());
    CalDataThread thread;
    QCOMPARE(startAcquisition(&thread), 1);
    QVERIFY(rig.waitForLog("touch feed open"));
    QCOMPARE(write(planted, forged.constData(), forged.size()), ssize_t(forged.size()));
    rig.tap(straightGrid()[0]);
    TouchSample point = {};
    QVERIFY(waitForPoint(thread, &point));
    QCOMPARE(point, straightGrid()[0]);
    thread.stopCalibration();
    close(planted);
    QVERIFY(!exists(calibratingFifoPath));
}

void TestCalibrationRun::meanAtMinusOne_data()
{
    QTest::addColumn<TouchSample>("touch");
    // The script value of -1 reaches the thread as -2 and is halved back to -1, so the mean must
    // come out at -1.
    QTest::newRow("x -1") << TouchSample{-1, 416};
    QTest::newRow("x and y -1") << TouchSample{-1, -1};
}

// The driver reports twice the controller's value, which may be negative at
// the edge: a mean of x -1 is a point like any other.
void TestCalibrationRun::meanAtMinusOne()
{
    QFETCH(TouchSample, touch);

    QVERIFY(writeFile(tscConfigPath, configText(USB, 0)));
    QVERIFY(world::writeInputDeviceList(supportedInputDevice()));
    TouchRig rig(EventFifo);
    QVERIFY(rig.start());
    CalDataThread thread;
    QCOMPARE(startAcquisition(&thread), 1);
    QVERIFY(rig.waitForLog("touch feed open"));
    rig.tap(touch);
    // -7 cannot be mistaken for the expected -1, so an untouched point fails the comparison.
    TouchSample point = {-7, -7};
    QVERIFY(waitForPoint(thread, &point));
    QCOMPARE(point, touch);
    thread.stopCalibration();
}

QTEST_GUILESS_MAIN(TestCalibrationRun)
#include "tst_calibrationrun.moc"
