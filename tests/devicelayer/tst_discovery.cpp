// The searches for the controller: the input device list, the two serial-port
// searches, and that no search leaves a descriptor, the ack pipe or a
// semaphore behind.
#include "touchdevice.h"
#include "simulator.h"
#include "outputcapture.h"
#include "worldfiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <linux/hiddev.h>

namespace {

// One device block as the kernel lists it.
QByteArray inputDevice(const char *vendor, const char *product, const char *handlers)
{
    // Builds one block in the kernel's input device list format, ending with the blank line that
    // separates blocks. Only vendor, product and the handlers vary; the handlers line keeps its
    // trailing blank.
    return QByteArray("I: Bus=0003 Vendor=") + vendor + " Product=" + product + " Version=0110\n"
           "N: Name=\"Some Device " + product + "\"\n"
           "P: Phys=usb-0000:00:14.0-4/input0\n"
           "S: Sysfs=/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0/0003:" + vendor + ":" + product + ".0001\n"
           "U: Uniq=\n"
           "H: Handlers=" + handlers + " \n"
           "B: PROP=0\n"
           "B: EV=1b\n"
           "B: KEY=400 0 0 0 0 0\n"
           "B: ABS=3\n"
           "\n";
}

// Filler devices: count blocks with an unsupported vendor and event numbers 0 to count-1, used to
// make a list long.
QByteArray keyboards(int count)
{
    QByteArray list;
    for (int i = 0; i < count; ++i)
        list += inputDevice("046d", "c31c", QByteArray("sysrq kbd leds event" + QByteArray::number(i)).constData());
    return list;
}

} // namespace

class TestDiscovery : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void inputDeviceList_data();
    void inputDeviceList();
    void unreadableInputDeviceList();
    void findUartPortWithoutPortZero();
    void findUartPort_data();
    void findUartPort();
    void findUartPortWithoutRcLocal();
    void probeUartDirect_data();
    void probeUartDirect();
    void probeUartDirectAfterSilentPort();
    void noDescriptorLeftOpen();

private:
    // Restarted by each test that needs it and stopped in cleanup, so no test sees another's
    // ports.
    Simulator simulator;
};

void TestDiscovery::init()
{
    // Rewritten before every test because findUartPortWithoutRcLocal deletes the key file.
    QVERIFY(world::writeSemaphoreKeyFiles());
}

void TestDiscovery::cleanup()
{
    simulator.stop();
}

void TestDiscovery::inputDeviceList_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<int>("result");
    // The number findEventDevice stores; -1 whenever no device is chosen.
    QTest::addColumn<int>("eventNumber");

    const QByteArray mouse = inputDevice("093a", "2510", "mouse0 event2");
    // The mouse comes first in the list and is skipped: only the vendor decides which block
    // matches.
    QTest::newRow("first vendor row") << mouse + inputDevice("2a17", "4172", "mouse1 event5") << 1 << 5;
    QTest::newRow("third vendor row, last product") << inputDevice("2d4b", "4182", "event11 mouse2") << 1 << 11;
    // Although the "2b09" block comes first in the list, the "2a17" block's event7 is the one
    // chosen.
    QTest::newRow("second row listed before the first: the first decides")
        << inputDevice("2b09", "4163", "mouse1 event3") + inputDevice("2a17", "4174", "mouse2 event7") << 1 << 7;
    // Once a block of the first vendor is found, its product alone decides: an unsupported product
    // gives 0 even though a supported one follows.
    QTest::newRow("first device of the row unsupported: no other tried")
        << inputDevice("2a17", "1234", "mouse1 event3") + inputDevice("2a17", "4172", "mouse2 event7") << 0 << -1;
    QTest::newRow("first row unsupported, later row not tried")
        << inputDevice("2a17", "1234", "event3") + inputDevice("2b09", "4172", "event7") << 0 << -1;
    QTest::newRow("vendor 0000, supported product") << mouse + inputDevice("0000", "4173", "mouse1 event9") << 1 << 9;
    QTest::newRow("vendor 0000, unsupported product") << inputDevice("0000", "0001", "event9") << 0 << -1;
    QTest::newRow("no supported vendor") << mouse + keyboards(3) << 0 << -1;
    QTest::newRow("no event handler after the device") << mouse + inputDevice("2a17", "4172", "mouse1") << 0 << -1;
    // The matched device has no event handler, so the number comes from the next "event" handler
    // in the list, here the keyboard's 4.
    QTest::newRow("event handler of a later device")
        << inputDevice("2a17", "4172", "mouse1") + inputDevice("046d", "c31c", "kbd event4") << 1 << 4;

    const QByteArray longList = keyboards(100) + inputDevice("2b09", "4172", "mouse1 event100");
    // More than three times 8192 bytes, so the list cannot be read in one 8192-byte piece and the
    // matching device is the very last block.
    QVERIFY(longList.size() > 3 * 8192);
    QTest::newRow("list much longer than 8192 bytes") << longList << 1 << 100;
    QByteArray exact = inputDevice("2a17", "4163", "event1");
    // Newlines pad the list to exactly 8192 bytes, the edge of a single 8192-byte read.
    exact += QByteArray(8192 - exact.size(), '\n');
    QTest::newRow("list of exactly 8192 bytes") << exact << 1 << 1;
}

void TestDiscovery::inputDeviceList()
{
    QFETCH(QByteArray, list);
    QFETCH(int, result);
    QFETCH(int, eventNumber);
    QVERIFY(world::writeInputDeviceList(list));

    // Preset so that the test sees the number overwritten, with -1 when nothing is found.
    int number = 12345;
    OutputCapture output;
    QCOMPARE(findEventDevice(&number), result);
    QCOMPARE(number, eventNumber);
    QCOMPARE(output.text(), QString());
}

void TestDiscovery::unreadableInputDeviceList()
{
    const QString path = QLatin1String(inputDevicesPath);
    // An empty list and no list at all both print "read failed 0" and report no device.
    for (bool present : {true, false}) {
        if (present)
            QVERIFY(world::writeInputDeviceList(QByteArray()));
        else
            QVERIFY(QFile::remove(path));
        int number = 12345;
        OutputCapture output;
        QCOMPARE(findEventDevice(&number), 0);
        QCOMPARE(number, -1);
        QCOMPARE(output.text(), QStringLiteral("read failed 0\n"));
    }
    // Leaves an empty list in place for the tests that run later.
    QVERIFY(world::writeInputDeviceList(QByteArray()));
}

// The search stops at the first port that cannot be opened and leaves the
// channel to the driver closed.
void TestDiscovery::findUartPortWithoutPortZero()
{
    // Only ttyS1 exists, so ttyS0 cannot be opened; the -1 arrives in under 400 ms and no request
    // reaches ttyS1.
    QVERIFY(simulator.start({"--serial", "/dev/ttyS1"}));
    QElapsedTimer clock;
    clock.start();
    OutputCapture output;
    QCOMPARE(::findUartPort("/dev/ttyS"), -1);
    QCOMPARE(output.text(), QString());
    QVERIFY(clock.elapsed() < 400);
    QCOMPARE(ackPipeFd, -1);
    QVERIFY(!world::semaphoreExists(true));
    QVERIFY(!simulator.logLines().join('\n').contains(QStringLiteral(" get ")));
}

void TestDiscovery::findUartPort_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("timeouts");

    QTest::newRow("port 0 answers") << QStringList{"--serial", "/dev/ttyS0"} << 0 << 0;
    QTest::newRow("port 0 answers in pieces") << QStringList{"--serial", "/dev/ttyS0", "--mode", "pieces"} << 0 << 0;
    // A silent port 0 costs three timeouts before port 1 is tried.
    QTest::newRow("port 0 silent, port 1 answers")
        << QStringList{"--serial", "/dev/ttyS0", "--mode", "silent", "--serial", "/dev/ttyS1"} << 1 << 3;
    // An unopenable port 0 ends the search with -1 even though port 1 would answer.
    QTest::newRow("port 0 without hardware") << QStringList{"--unopenable", "/dev/ttyS0", "--serial", "/dev/ttyS1"}
                                             << -1 << 0;
    // Without the ack pipe the answer never arrives: three timeouts and -1.
    QTest::newRow("no ack pipe") << QStringList{"--no-ack-pipe", "--serial", "/dev/ttyS0"} << -1 << 3;
}

void TestDiscovery::findUartPort()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, port);
    QFETCH(int, timeouts);
    QVERIFY(simulator.start(arguments));

    OutputCapture output;
    QCOMPARE(::findUartPort("/dev/ttyS"), port);
    const QString text = output.text();
    QCOMPARE(text.count(QStringLiteral("Get Feature Data Timeout\n")), timeouts);
    // After every search, found or not, the ack pipe is closed and the semaphore removed.
    QCOMPARE(ackPipeFd, -1);
    QVERIFY(!world::semaphoreExists(true));

    if (port >= 0) {
        const QString name = QStringLiteral("/dev/ttyS%1").arg(port);
        // Waited for rather than read at once, as the simulator may log it after findUartPort has
        // returned.
        QVERIFY(simulator.waitForLogLine(name + " register 3f 00"));
        // The answers came through the driver, not on the port.
        const QStringList log = simulator.logLines();
        QVERIFY(log.filter(name + " pipe ").size() >= 1);
        QCOMPARE(log.filter(name + " port ").size(), 0);
    } else {
        // When no port is found, no port gets the register write.
        QVERIFY(!simulator.logLines().join('\n').contains(QStringLiteral(" register ")));
    }
}

// Without the key file no semaphore exists, so the driver relays nothing.
void TestDiscovery::findUartPortWithoutRcLocal()
{
    // Without this file ftok fails, which is printed once before the three timeouts and once after
    // them.
    QVERIFY(QFile::remove(QLatin1String(rcLocalPath)));
    QVERIFY(simulator.start({"--serial", "/dev/ttyS0"}));

    OutputCapture output;
    QCOMPARE(::findUartPort("/dev/ttyS"), -1);
    const QString text = output.text();
    QCOMPARE(text, QStringLiteral("ftok error\n") + QStringLiteral("Get Feature Data Timeout\n").repeated(3)
                       + QStringLiteral("ftok error\n"));
    QCOMPARE(ackPipeFd, -1);
    // The same request is written to the port on each of the three tries, but no answer is relayed
    // back.
    QCOMPARE(simulator.logLines().filter(QStringLiteral("/dev/ttyS0 port 02 20 08 13 31 0c 00 0e")).size(), 3);
}

void TestDiscovery::probeUartDirect_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("port");

    QTest::newRow("port 0 answers") << QStringList{"--serial", "/dev/ttyS0"} << 0;
    // Unlike findUartPort, probeUartDirect goes on past ports that do not exist.
    QTest::newRow("ports 0 to 3 missing, port 4 answers") << QStringList{"--serial", "/dev/ttyS4"} << 4;
    QTest::newRow("ports 0 to 3 without hardware, port 4 answers")
        << QStringList{"--unopenable", "/dev/ttyS0", "--unopenable", "/dev/ttyS1", "--unopenable", "/dev/ttyS2",
                       "--unopenable", "/dev/ttyS3", "--serial", "/dev/ttyS4"}
        << 4;
    QTest::newRow("last port answers") << QStringList{"--serial", "/dev/ttyS255"} << 255;
    // Only ports 0 to 255 are tried: a port numbered 256 is never reached.
    QTest::newRow("beyond the last port") << QStringList{"--serial", "/dev/ttyS256"} << -1;
    QTest::newRow("no port") << QStringList{} << -1;
}

// setup's probe reads the answer from the port itself: no ack pipe, no
// semaphore, and touch is enabled on the port that answered.
void TestDiscovery::probeUartDirect()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, port);
    QVERIFY(simulator.start(arguments));

    OutputCapture output;
    QCOMPARE(::probeUartDirect("/dev/ttyS"), port);
    QCOMPARE(output.text(), QString());
    QCOMPARE(ackPipeFd, -1);
    QVERIFY(!world::semaphoreExists(true));

    const QStringList log = simulator.logLines();
    if (port >= 0) {
        const QString name = QStringLiteral("/dev/ttyS%1").arg(port);
        QVERIFY(simulator.waitForLogLine(name + " register 3f 00"));
        // The answering port first gets the "get" request and then the request whose answer is
        // read on the port itself.
        QVERIFY(log.contains(name + " get 02 00 00 00 00 00"));
        QVERIFY(log.contains(name + " port 02 20 08 13 31 0c 00 0e"));
    } else {
        QVERIFY(!log.join('\n').contains(QStringLiteral(" get ")));
    }
}

// A silent port is asked twice, then the next port is tried.
void TestDiscovery::probeUartDirectAfterSilentPort()
{
    QVERIFY(simulator.start({"--serial", "/dev/ttyS0", "--mode", "silent", "--serial", "/dev/ttyS1"}));
    QCOMPARE(::probeUartDirect("/dev/ttyS"), 1);
    QVERIFY(simulator.waitForLogLine(QStringLiteral("/dev/ttyS1 register 3f 00")));
    const QStringList log = simulator.logLines();
    // The silent port gets the request twice and never gets the register write.
    QCOMPARE(log.filter(QStringLiteral("/dev/ttyS0 get 02")).size(), 2);
    QCOMPARE(log.filter(QStringLiteral("/dev/ttyS0 register")).size(), 0);
}

void TestDiscovery::noDescriptorLeftOpen()
{
    QVERIFY(simulator.start({"--serial", "/dev/ttyS0"}));
    QVERIFY(world::writeInputDeviceList(keyboards(200) + inputDevice("2a17", "4172", "event3")));
    // Taken after the simulator is up and the list written, so only descriptors opened by the
    // searches are counted.
    const int before = world::openDescriptorCount();

    OutputCapture quiet;
    // Twenty-five rounds of all four searches: a descriptor leaked by any single call would add at
    // least 25.
    for (int round = 0; round < 25; ++round) {
        int eventNumber = -1;
        QCOMPARE(findEventDevice(&eventNumber), 1);
        char path[256];
        hiddev_devinfo info{};
        QCOMPARE(findHidDevice(path, &info, 20), 0);
        QCOMPARE(::findUartPort("/dev/ttyS"), 0);
        QCOMPARE(::probeUartDirect("/dev/ttyS"), 0);
    }
    quiet.text(); // its own two descriptors go
    QCOMPARE(world::openDescriptorCount(), before);
    QCOMPARE(ackPipeFd, -1);
    QVERIFY(!world::semaphoreExists(true));
}

QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"
