// Starting and stopping an acquisition in the test world: what is found,
// made and removed, and that every stop returns. Touch data is written into
// the fifo by the test itself, in the X driver's place.
#include "calworld.h"
#include "caltesthelpers.h"
#include "leasedfile.h"
#include "outputcapture.h"
#include "simulator.h"

#include <QtTest>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace calworld;

namespace {

// true when a thread of this process other than the calling one is blocked
// in poll(), as the data thread is while it waits for fifo data.
bool anotherThreadPolls()
{
    // Entries under /proc/self/task are named by thread id, so the calling thread is skipped by
    // comparing against its own id.
    const QString self = QString::number(gettid());
    for (const QString &task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (task == self)
            continue;
        QFile syscall("/proc/self/task/" + task + "/syscall");
        // A thread that ends between the listing and the open has no file left to read, and is
        // skipped.
        if (!syscall.open(QIODevice::ReadOnly))
            continue;
        // The first field of the syscall file is the number of the call the thread is blocked in.
        // Both poll and ppoll are accepted, since a wait can reach the kernel through either one.
        const QByteArray number = syscall.readAll().split(' ').value(0);
        if (number == QByteArray::number(SYS_poll) || number == QByteArray::number(SYS_ppoll))
            return true;
    }
    return false;
}

} // namespace

class TestCalAcquisition : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void acquisitionCannotStart_data();
    void acquisitionCannotStart();
    void fifoIsNeverFollowed_data();
    void fifoIsNeverFollowed();
    void otherUsersFileIsReplaced_data();
    void otherUsersFileIsReplaced();
    void otherUsersDirectoryEndsAtOnce();
    void portIsNeverTheControllingTerminal();
    void eventRecordsFromTheFifo();
    void stopReturnsWithoutData();
    void destructorStopsAForgottenAcquisition();
    void stopBeforeStartAndTwice();

private:
    static void writeRecord(int fifo, int type, int code, int value);
};

void TestCalAcquisition::initTestCase()
{
    // The semaphore key files are written once, before any test runs.
    QVERIFY(world::writeSemaphoreKeyFiles());
}

void TestCalAcquisition::init()
{
    // Each test starts with an empty input device list and no fifo name. cleanup() then demands
    // that the code under test left neither a semaphore nor anything at the fifo path.
    QVERIFY(world::writeInputDeviceList(""));
    unlink(calibratingFifoPath);
}

void TestCalAcquisition::cleanup()
{
    QVERIFY(!calibratingSemaphoreExists());
    QVERIFY(!exists(calibratingFifoPath));
}

void TestCalAcquisition::writeRecord(int fifo, int type, int code, int value)
{
    CalibrationEventRecord record = {0, 0, std::uint16_t(type), std::uint16_t(code), value};
    // A short write would hand the reader a partial record. A failed QCOMPARE here returns only
    // from this helper, so the calling test goes on after the failure is recorded.
    QCOMPARE(write(fifo, &record, sizeof record), ssize_t(sizeof record));
}

void TestCalAcquisition::acquisitionCannotStart_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<QString>("output");

    // Neither an unknown interface type nor a PS2 port that is missing prints anything. Both of
    // them make startAcquisition return 0.
    QTest::newRow("unknown interface") << 3 << QString();
    QTest::newRow("USB without hiddev node or input device") << 0
        << QString("read failed 0\nevent device not found\n");
    // The two port searches print what opening and closing the ack pipe
    // without a driver prints.
    QTest::newRow("UART without ports") << 1
        << QString("wait Ack Pipe creating by driver...\nsemget error\n"
                   "wait Ack Pipe creating by driver...\nsemget error\nUART device not found\n");
    QTest::newRow("PS2 without port") << 2 << QString();
}

void TestCalAcquisition::acquisitionCannotStart()
{
    QFETCH(int, deviceType);
    QFETCH(QString, output);

    QVERIFY(writeFile(tscConfigPath, configText(deviceType, 0)));
    CalDataThread thread;
    // The capture starts after the thread object is built, so only what startAcquisition prints is
    // compared.
    OutputCapture capture;
    QCOMPARE(startAcquisition(&thread), 0);
    QCOMPARE(capture.text(), output);
    QVERIFY(!thread.isRunning());
}

void TestCalAcquisition::fifoIsNeverFollowed_data()
{
    QTest::addColumn<QString>("planted");

    QTest::newRow("link to a file") << "link";
    QTest::newRow("link to a fifo") << "fifolink";
    QTest::newRow("regular file") << "file";
}

void TestCalAcquisition::fifoIsNeverFollowed()
{
    QFETCH(QString, planted);

    const char target[] = "/tmp/.world/target";
    // This clears a target left by an earlier row. In the "file" row the target is never made
    // again, which the last check allows.
    unlink(target);
    if (planted == "link") {
        QVERIFY(writeFile(target, "precious\n"));
        QCOMPARE(symlink(target, calibratingFifoPath), 0);
    } else if (planted == "fifolink") {
        QCOMPARE(mkfifo(target, 0666), 0);
        QCOMPARE(symlink(target, calibratingFifoPath), 0);
    } else {
        QVERIFY(writeFile(calibratingFifoPath, "planted\n"));
    }

    QVERIFY(writeFile(tscConfigPath, configText(USB, 0)));
    QVERIFY(world::writeInputDeviceList(supportedInputDevice()));
    CalDataThread thread;
    OutputCapture capture;
    QCOMPARE(startAcquisition(&thread), 0);
    // cleanup() also requires the planted name to be gone, so refusing the name must still remove
    // it, without writing through a link.
    QCOMPARE(capture.text(), QString("Calibration Start !!!\nfailed to open\n"));
    QVERIFY(!thread.isRunning());
    if (planted == "link")
        QCOMPARE(readFile(target), QByteArray("precious\n"));
    QVERIFY(exists(target) || planted == "file");
}

void TestCalAcquisition::otherUsersFileIsReplaced_data()
{
    QTest::addColumn<QString>("planted");

    QTest::newRow("fifo") << "fifo";
    QTest::newRow("regular file") << "file";
    QTest::newRow("link to a file") << "link";
    QTest::newRow("regular file with a read lease") << "leased";
}

// Another local user made the name first; whatever that user writes into
// what they made never reaches the calibration, and a file of theirs is
// never opened: with a lease on it, opening it would wait for the lease and
// break it.
void TestCalAcquisition::otherUsersFileIsReplaced()
{
    QFETCH(QString, planted);

    const char target[] = "/tmp/.world/target";
    unlink(target);
    QVERIFY(writeFile(target, "precious\n"));
    // Only the fifo row keeps an end of its own open on the planted fifo.
    int planterEnd = -1;
    LeasedFile leased;
    if (planted == "leased") {
        QVERIFY(leased.start(calibratingFifoPath, 65534));
    } else if (planted == "fifo") {
        QCOMPARE(mkfifo(calibratingFifoPath, 0666), 0);
        // O_RDWR gives this end both sides of the fifo, so the open does not wait for a peer. With
        // O_NONBLOCK, the writes below cannot block even if nothing reads them.
        planterEnd = open(calibratingFifoPath, O_RDWR | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(planterEnd >= 0);
    } else if (planted == "file") {
        QVERIFY(writeFile(calibratingFifoPath, "planted\n"));
    } else {
        QCOMPARE(symlink(target, calibratingFifoPath), 0);
    }
    // lchown gives the name itself to another uid, not the target of a link. The leased row's file
    // is made by LeasedFile.
    if (planted != "leased")
        QCOMPARE(lchown(calibratingFifoPath, 65534, 65534), 0);

    QVERIFY(writeFile(tscConfigPath, configText(USB, 0)));
    QVERIFY(world::writeInputDeviceList(supportedInputDevice()));
    CalDataThread thread;
    // The records below are expected to come out as {1000, 2000}. The anchor makes that the point
    // they are compared with, whatever an earlier test left in the filter.
    anchorAt(thread, {1000, 2000});
    OutputCapture capture;
    QCOMPARE(startAcquisition(&thread), 1);
    QCOMPARE(withoutPollLines(capture.text()), QString("Calibration Start !!!\n"));
    struct stat info;
    QCOMPARE(lstat(calibratingFifoPath, &info), 0);
    QVERIFY(S_ISFIFO(info.st_mode));
    // The name now holds a fifo owned by uid 0, so whatever was planted was replaced, not reused.
    QCOMPARE(info.st_uid, uid_t(0));

    // These 6000 values go into the replaced fifo, which the calibration no longer reads. If they
    // reached it, the point taken below would not be {1000, 2000}.
    if (planterEnd >= 0) {
        writeRecord(planterEnd, EV_KEY, BTN_TOUCH, 1);
        for (int i = 0; i < 7; ++i) {
            writeRecord(planterEnd, EV_ABS, ABS_X, 6000);
            writeRecord(planterEnd, EV_ABS, ABS_Y, 6000);
        }
    }
    // Opening for writing waits for a reader, and the running thread is that reader.
    int fifo = open(calibratingFifoPath, O_WRONLY | O_CLOEXEC);
    QVERIFY(fifo >= 0);
    writeRecord(fifo, EV_KEY, BTN_TOUCH, 1);
    for (int i = 0; i < 7; ++i) {
        writeRecord(fifo, EV_ABS, ABS_X, 2000);
        writeRecord(fifo, EV_ABS, ABS_Y, 4001);
    }
    TouchSample point = {};
    QVERIFY(waitForPoint(thread, &point));
    QCOMPARE(point, (TouchSample{1000, 2000}));

    // The acquisition is stopped before the test closes its write end of the fifo.
    thread.stopCalibration();
    close(fifo);
    if (planterEnd >= 0)
        close(planterEnd);
    QCOMPARE(readFile(target), QByteArray("precious\n"));
    if (planted == "leased")
        QCOMPARE(leased.outcome(), QStringLiteral("held"));
}

// A name that cannot be taken back: calibration mode is left at once.
void TestCalAcquisition::otherUsersDirectoryEndsAtOnce()
{
    // A directory owned by another uid is planted where the fifo goes.
    QCOMPARE(mkdir(calibratingFifoPath, 0777), 0);
    QCOMPARE(chown(calibratingFifoPath, 65534, 65534), 0);
    QVERIFY(writeFile(tscConfigPath, configText(USB, 0)));
    QVERIFY(world::writeInputDeviceList(supportedInputDevice()));
    CalDataThread thread;
    OutputCapture capture;
    QCOMPARE(startAcquisition(&thread), 0);
    QCOMPARE(capture.text(), QString("Calibration Start !!!\nfailed to open\n"));
    QVERIFY(!thread.isRunning());
    QVERIFY(!calibratingSemaphoreExists());
    // The test removes the directory itself, so cleanup() finds nothing at the fifo path.
    QCOMPARE(rmdir(calibratingFifoPath), 0);
}

// A session without a terminal would get the port as its controlling
// terminal if the calibration opened it as a terminal usually is opened.
void TestCalAcquisition::portIsNeverTheControllingTerminal()
{
    // setsid fails for a process that already leads a session, so it is called only otherwise. The
    // open of /dev/tty then confirms there is no controlling terminal.
    if (getsid(0) != getpid())
        QCOMPARE(setsid(), getpid());
    QVERIFY(open("/dev/tty", O_RDWR | O_CLOEXEC) < 0);

    Simulator driver;
    QVERIFY(driver.start({"--ps2", "/dev/psaux"}));
    QVERIFY(writeFile(tscConfigPath, configText(PS2, 0)));
    CalDataThread thread;
    QCOMPARE(startAcquisition(&thread), 1);
    // The log line shows the port was opened and set up. Checking before it appears would prove
    // nothing.
    QVERIFY(driver.waitForLogLine("/dev/psaux register 3f 00")); // touch enabled on the port
    const int terminal = open("/dev/tty", O_RDWR | O_CLOEXEC);
    // The descriptor is closed at once, so a terminal that was gained is not kept open.
    if (terminal >= 0)
        close(terminal);
    thread.stopCalibration();
    // The check follows stopCalibration, so a failing QVERIFY does not return while the
    // acquisition is still running.
    QVERIFY(terminal < 0);
}

void TestCalAcquisition::eventRecordsFromTheFifo()
{
    QVERIFY(writeFile(tscConfigPath, configText(USB, 0)));
    QVERIFY(world::writeInputDeviceList(supportedInputDevice()));
    CalDataThread thread;
    anchorAt(thread, {1000, 2000});
    QCOMPARE(startAcquisition(&thread), 1);
    QVERIFY(thread.isRunning());
    QVERIFY(isFifo(calibratingFifoPath));
    QVERIFY(calibratingSemaphoreExists());

    int fifo = open(calibratingFifoPath, O_WRONLY | O_CLOEXEC);
    QVERIFY(fifo >= 0);
    writeRecord(fifo, EV_KEY, BTN_TOUCH, 1);
    for (int i = 0; i < 7; ++i) {
        writeRecord(fifo, EV_ABS, ABS_X, 2000);
        writeRecord(fifo, EV_ABS, ABS_Y, 4001);
    }
    TouchSample point = {};
    QVERIFY(waitForPoint(thread, &point));
    QCOMPARE(point, (TouchSample{1000, 2000}));
    // While the touch is held down, no release is reported.
    QVERIFY(!thread.isTouchReleased());
    // A touch-up record is followed by one X/Y pair, after which the thread is expected to report
    // the release.
    writeRecord(fifo, EV_KEY, BTN_TOUCH, 0);
    writeRecord(fifo, EV_ABS, ABS_X, 2000);
    writeRecord(fifo, EV_ABS, ABS_Y, 4001);
    // Unlike takePoint, isTouchReleased can be polled again and again, so QTRY is enough here.
    QTRY_VERIFY_WITH_TIMEOUT(thread.isTouchReleased(), 20000);

    thread.stopCalibration();
    // stopCalibration has already waited for the thread, so it must be finished at once.
    QVERIFY(thread.isFinished());
    close(fifo);
}

void TestCalAcquisition::stopReturnsWithoutData()
{
    QVERIFY(writeFile(tscConfigPath, configText(USB, 0)));
    QVERIFY(world::writeInputDeviceList(supportedInputDevice()));
    CalDataThread thread;
    QCOMPARE(startAcquisition(&thread), 1);
    // The wait ensures that stop is tried against a loop blocked waiting for fifo data, not one
    // that has not reached its wait yet.
    QTRY_VERIFY_WITH_TIMEOUT(anotherThreadPolls(), 20000); // the loop sits in its wait for data
    // The capture starts after the wait, so it holds only the stop's lines, apart from the polling
    // lines that are removed.
    OutputCapture capture;
    thread.stopCalibration();
    QVERIFY(thread.isFinished());
    QCOMPARE(withoutPollLines(capture.text()), QString("Calibration Stop !!!\n"));
}

void TestCalAcquisition::destructorStopsAForgottenAcquisition()
{
    QVERIFY(writeFile(tscConfigPath, configText(USB, 0)));
    QVERIFY(world::writeInputDeviceList(supportedInputDevice()));
    {
        CalDataThread thread;
        // The thread object goes out of scope while acquiring. Only its destructor can leave
        // calibration mode before cleanup() checks.
        QCOMPARE(startAcquisition(&thread), 1);
        QVERIFY(calibratingSemaphoreExists());
    }
    // cleanup() checks that calibration mode was left.
}

void TestCalAcquisition::stopBeforeStartAndTwice()
{
    QVERIFY(writeFile(tscConfigPath, configText(UART, 0)));
    CalDataThread thread;
    OutputCapture capture;
    // A stop with nothing started still prints the semget line and the stop line.
    thread.stopCalibration(); // the abort key before the first tick
    QCOMPARE(capture.text(), QString("semget error\nCalibration Stop !!!\n"));

    QVERIFY(writeFile(tscConfigPath, configText(USB, 0)));
    QVERIFY(world::writeInputDeviceList(supportedInputDevice()));
    CalDataThread usb;
    QCOMPARE(startAcquisition(&usb), 1);
    usb.stopCalibration();
    OutputCapture second;
    // A second stop of a stopped acquisition prints exactly what the never-started stop printed.
    usb.stopCalibration();
    QCOMPARE(second.text(), QString("semget error\nCalibration Stop !!!\n"));
}

// No widgets are used here, so a GUI-less application object is enough.
QTEST_GUILESS_MAIN(TestCalAcquisition)
#include "tst_calacquisition.moc"
