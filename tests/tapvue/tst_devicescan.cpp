// The device scan of tapvue's panel, end to end: the real panel (offscreen)
// against the simulated controllers on hiddev, serial and PS/2 ports and the
// simulated X input driver, in the test world.
#include "hiddevsim.h"
#include "leasedfile.h"
#include "mylistview.h"
#include "mywidgetview.h"
#include "outputcapture.h"
#include "scansettings.h"
#include "simulator.h"
#include "touchdevice.h"
#include "worldfiles.h"

#include <QFile>
#include <QPushButton>
#include <QtTest/QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString configPath = QString::fromLatin1(tscConfigPath);
const QString missingConfig = QStringLiteral("open /etc/zrvtsc.conf error\n");

struct ConfigValues {
    int deviceType = USB;
    int dataformat = 0;
    int stabilityRange = 3;
    int calPChk = 0;
    int leavebyBack = 0;
};

// A touch configuration as a calibration leaves it; the values that the scan
// must not touch are chosen to differ from what setup first writes. The
// translations are those of the build's package directory.
QByteArray configText(const ConfigValues &values)
{
    return "Calibrated=1\n"
           "a1=ffffff9c\n"
           "b1=0\n"
           "c1=1f40\n"
           "a2=0\n"
           "b2=fffffe0c\n"
           "c2=3e80\n"
           "delta=7\n"
           "deviceType=" + QByteArray::number(values.deviceType, 16) + "\n"
           "dataformat=" + QByteArray::number(values.dataformat) + "\n"
           "stabilityRange=" + QByteArray::number(values.stabilityRange) + "\n"
           "APPath=" ZRV_PACKAGE_DIR "\n"
           "CalPChk=" + QByteArray::number(values.calPChk, 16) + "\n"
           "LeavebyBack=" + QByteArray::number(values.leavebyBack, 16) + "\n"
           "XYSwap=1\n";
}

bool writeConfig(const QByteArray &text)
{
    QFile file(configPath);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

QByteArray readConfig()
{
    QFile file(configPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

int fileMode(const QString &path)
{
    struct stat status;
    return stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

// The one row of the device list, or nothing.
QStringList shownRow(const WidgetView &panel)
{
    const int rows = panel.deviceList->topLevelItemCount();
    if (rows == 0)
        return {};
    if (rows != 1 || panel.lastItem != panel.deviceList->topLevelItem(0))
        return {QStringLiteral("(%1 rows, lastItem not the row)").arg(rows)};
    return {panel.lastItem->text(0), panel.lastItem->text(1), panel.lastItem->text(2)};
}

void rescan(WidgetView &panel)
{
    panel.rescanButton->click();
}

// What a scan must leave behind on every path: no descriptor of its own, no
// ack pipe, no command-mode semaphore.
#define VERIFY_NOTHING_LEFT_OPEN(descriptorsBefore)                                                         \
    do {                                                                                                     \
        QCOMPARE(world::openDescriptorCount(), descriptorsBefore);                                         \
        QCOMPARE(ackPipeFd, -1);                                                                            \
        QVERIFY(!world::semaphoreExists(true));                                                             \
    } while (false)

} // namespace

class TestDeviceScan : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void usbController_data();
    void usbController();
    void portController_data();
    void portController();
    void noController_data();
    void noController();
    void otherUsersAckPipe_data();
    void otherUsersAckPipe();
    void failedRescanEmptiesTheList();
    void settingsFollowTheFile_data();
    void settingsFollowTheFile();
    void busyScanReturnsAtOnce();
    void hundredRescansLeaveNothingOpen();
};

void TestDeviceScan::initTestCase()
{
    // The toolkit opens what it needs with the first window; that is not
    // the scan's.
    QVERIFY(writeConfig(configText({5})));
    OutputCapture quiet;
    MyWidgetView warmUp;
    rescan(warmUp);
}

void TestDeviceScan::init()
{
    QVERIFY(world::writeSemaphoreKeyFiles());
    QFile::remove(configPath);
}

void TestDeviceScan::usbController_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QStringList>("row");
    QTest::addColumn<QStringList>("requests");

    const QStringList firmwareAndRange = {"hiddev0 get 02", "hiddev0 set 09 51 00 00 00 00 00 00",
                                          "hiddev0 set 08 01 07 00 00 00 00 00"};
    QTest::newRow("supported controller")
        << "hiddev0 vendor=0x2a17 product=0x4172"
        << QStringList{"Vid_2a17&Pid_4172", "20/08/13 0EU", "Digitizer / 5 wires / 0C Pins"} << firmwareAndRange;
    QTest::newRow("ids below 0x1000 keep four digits")
        << "hiddev0 vendor=0x0a1 product=0x4163 report2=01,02,03,10,08,00,0f"
        << QStringList{"Vid_00a1&Pid_4163", "01/02/03 0FU", "Mouse / 4 wires / 08 Pins"} << firmwareAndRange;
    QTest::newRow("ids from 0x8000 stay four digits")
        << "hiddev0 vendor=0xfedc product=0x4182"
        << QStringList{"Vid_fedc&Pid_4182", "20/08/13 0EU", "Digitizer / 5 wires / 0C Pins"} << firmwareAndRange;
    QTest::newRow("firmware report not described: no version, no range")
        << "hiddev0 fail=HIDIOCGREPORTINFO" << QStringList{"Vid_2a17&Pid_4172", "", ""} << QStringList{};
    // The kernel answers a get from its buffer even when the device stayed
    // silent, so the query succeeds with zeros.
    QTest::newRow("silent controller")
        << "hiddev0 fault=silent" << QStringList{"Vid_2a17&Pid_4172", "00/00/00 00U", "Driver / 4 wires / 00 Pins"}
        << firmwareAndRange;
}

// Over hiddev: the row, the stability range, and the file left alone.
void TestDeviceScan::usbController()
{
    QFETCH(QString, node);
    QFETCH(QStringList, row);
    QFETCH(QStringList, requests);

    HiddevSim hiddev;
    QVERIFY2(hiddev.start({node}), qPrintable(hiddev.error()));
    const QByteArray config = configText({USB, 1, 7});
    QVERIFY(writeConfig(config));
    const int descriptors = world::openDescriptorCount();

    OutputCapture output;
    MyWidgetView panel;
    QCOMPARE(output.text(), QStringLiteral("Touch Screen USB HIDDev is /dev/usb/hiddev0\n"));
    QCOMPARE(shownRow(panel), row);
    QCOMPARE(hiddev.requests(), requests);
    QCOMPARE(panel.deviceType, int(USB));
    QCOMPARE(panel.newDataFormat, 0);
    QCOMPARE(readConfig(), config);
    VERIFY_NOTHING_LEFT_OPEN(descriptors);
}

void TestDeviceScan::portController_data()
{
    QTest::addColumn<QStringList>("simulation");
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("stabilityRange");
    QTest::addColumn<QStringList>("row");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QStringList>("registerWrites");
    QTest::addColumn<int>("dataformat");

    const QStringList uartRow = {"Vid_1234&Pid_5678", "20/08/13 0ES", "Serial / 5 wires / 0C Pins"};
    const QStringList ps2Row = {"Vid_1234&Pid_5678", "20/08/13 0EP", "Serial / 5 wires / 0C Pins"};

    // Port 0 answers under a wrong report id, which the search passes over
    // quickly; the search itself enables touch on the port it finds.
    QTest::newRow("UART on port 1, new data format")
        << QStringList{"--serial", "/dev/ttyS0", "--mode", "wrong-id", "--serial", "/dev/ttyS1"} << int(UART) << 7
        << uartRow << "/dev/ttyS1" << QStringList{"3f 00", "51 07", "3f 00"} << 1;
    QTest::newRow("UART, old data format, range in its low 8 bits")
        << QStringList{"--serial", "/dev/ttyS0", "--firmware", "200813310c000d", "--vidpid", "2a17fe01"} << int(UART)
        << 300 << QStringList{"Vid_2A17&Pid_FE01", "20/08/13 0DS", "Serial / 5 wires / 0C Pins"} << "/dev/ttyS0"
        << QStringList{"3f 00", "51 2c", "3f 00"} << 0;
    QTest::newRow("PS2, new data format")
        << QStringList{"--ps2", "/dev/psaux"} << int(PS2) << 3 << ps2Row << "/dev/psaux" << QStringList{"51 03", "3f 00"}
        << 1;
    QTest::newRow("PS2, old data format")
        << QStringList{"--ps2", "/dev/psaux", "--firmware", "0102034207aa00"} << int(PS2) << 9
        << QStringList{"Vid_1234&Pid_5678", "01/02/03 00P", "PS2 / 8 wires / 07 Pins"} << "/dev/psaux"
        << QStringList{"51 09", "3f 00"} << 0;
    QTest::newRow("PS2 answering in pieces")
        << QStringList{"--ps2", "/dev/psaux", "--mode", "pieces"} << int(PS2) << 5 << ps2Row << "/dev/psaux"
        << QStringList{"51 05", "3f 00"} << 1;
}

// Over a port through the X input driver: the row, the register writes and
// the "dataformat=" line, the only line of the file that changes.
void TestDeviceScan::portController()
{
    QFETCH(QStringList, simulation);
    QFETCH(int, deviceType);
    QFETCH(int, stabilityRange);
    QFETCH(QStringList, row);
    QFETCH(QString, port);
    QFETCH(QStringList, registerWrites);
    QFETCH(int, dataformat);

    Simulator simulator;
    QVERIFY(simulator.start(simulation));
    ConfigValues values{deviceType, 1 - dataformat, stabilityRange, 1, 1};
    QVERIFY(writeConfig(configText(values)));
    // The rewrite keeps the file's mode.
    QVERIFY(chmod(tscConfigPath, 0640) == 0);
    const int descriptors = world::openDescriptorCount();

    OutputCapture output;
    MyWidgetView panel;
    QCOMPARE(output.text(), QString());
    QCOMPARE(shownRow(panel), row);
    QCOMPARE(panel.deviceType, deviceType);
    QCOMPARE(panel.newDataFormat, dataformat);

    values.dataformat = dataformat;
    QCOMPARE(readConfig(), configText(values));
    QCOMPARE(fileMode(configPath), 0640);

    QStringList expectedLog;
    for (const QString &write : registerWrites)
        expectedLog << port + " register " + write;
    // A write reaches the log a moment after the program has sent it.
    QTRY_COMPARE_WITH_TIMEOUT(simulator.logLines().filter(" register "), expectedLog, 20000);
    VERIFY_NOTHING_LEFT_OPEN(descriptors);
}

void TestDeviceScan::noController_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QStringList>("simulation");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("firmwareQueries"); // get requests for report 2 that reached the controller; -1: not counted

    const QString psNoAnswer = QStringLiteral("sending 0xf4 to PS/2 unsuccessful\nskip and keep going,,\n"
                                              "sending 0xb0 to PS/2 unsuccessful\nskip and keep going,,\n");

    QTest::newRow("no configuration file: USB") << QByteArray() << QStringList{}
                                                 << missingConfig + "No USB HID found\nNo device existed\n" << -1;
    QTest::newRow("USB without a hiddev node") << configText({USB}) << QStringList{}
                                               << "No USB HID found\nNo device existed\n" << -1;
    QTest::newRow("UART without a port")
        << configText({UART}) << QStringList{}
        << QStringLiteral("wait Ack Pipe creating by driver...\nsemget error\n").repeated(2)
               + "UART device not found\nNo device existed\n" << -1;
    QTest::newRow("PS2 without a port") << configText({PS2}) << QStringList{}
                                        << "open /dev/psaux failed\nNo device existed\n" << -1;
    QTest::newRow("PS2 without the ack pipe")
        << configText({PS2}) << QStringList{"--no-ack-pipe", "--ps2", "/dev/psaux"}
        << "wait Ack Pipe creating by driver...\nPS2 not found\nsemget error\nNo device existed\n" << -1;
    // Both searches ask port 0 three times.
    QTest::newRow("silent UART controller")
        << configText({UART}) << QStringList{"--serial", "/dev/ttyS0", "--mode", "silent"}
        << QStringLiteral("Get Feature Data Timeout\n").repeated(6) + "UART device not found\nNo device existed\n" << 6;
    QTest::newRow("silent PS2 controller: presence test twice")
        << configText({PS2}) << QStringList{"--ps2", "/dev/psaux", "--mode", "silent"}
        << psNoAnswer + psNoAnswer + "No device existed\n" << -1;
    // The presence test passes; the firmware query is made twice, two
    // seconds apart.
    QTest::newRow("PS2 controller that answers no report")
        << configText({PS2}) << QStringList{"--ps2", "/dev/psaux", "--mode", "no-reports"}
        << QStringLiteral("Get Feature Data Timeout\n").repeated(2) + "No device existed\n" << 2;
    QTest::newRow("unknown deviceType") << configText({3})
                                        << QStringList{"--serial", "/dev/ttyS0", "--ps2", "/dev/psaux"}
                                        << "No device existed\n" << 0;
}

// Nothing found: "No device existed", an empty list, the file untouched and
// nothing left open.
void TestDeviceScan::noController()
{
    QFETCH(QByteArray, config);
    QFETCH(QStringList, simulation);
    QFETCH(QString, output);
    QFETCH(int, firmwareQueries);

    Simulator simulator;
    if (!simulation.isEmpty())
        QVERIFY(simulator.start(simulation));
    if (!config.isEmpty())
        QVERIFY(writeConfig(config));
    const int descriptors = world::openDescriptorCount();

    OutputCapture capture;
    MyWidgetView panel;
    // Without the file the panel itself has no translation directory.
    const QString panelLines = config.isEmpty() ? missingConfig + "Can't load translation file\n" : QString();
    QCOMPARE(capture.text(), panelLines + output);
    QCOMPARE(panel.deviceList->topLevelItemCount(), 0);
    QCOMPARE(panel.lastItem, nullptr);
    QCOMPARE(readConfig(), config.isEmpty() ? QByteArray("(missing)") : config);
    VERIFY_NOTHING_LEFT_OPEN(descriptors);
    if (!simulation.isEmpty())
        QVERIFY(simulator.logLines().filter(" register ").isEmpty());

    if (firmwareQueries >= 0)
        QCOMPARE(simulator.logLines().filter(QStringLiteral(" get 02 ")).size(), firmwareQueries);
    if (firmwareQueries == 0) // nothing at all reached a port
        QCOMPARE(simulator.logLines(), QStringList{"ready"});
}

// A controller that answers, but at the ack pipe's name something another
// local user made: the driver's pipe handed over to that user, or that user's
// regular file with a read lease on it, which the scan must not wait on. What
// comes through a pipe not ours is not taken, so the scan finds nothing and
// changes nothing; the leased file is never opened, so its lease stays.
void TestDeviceScan::otherUsersAckPipe_data()
{
    QTest::addColumn<QStringList>("simulation");
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<bool>("leasedFile");
    QTest::addColumn<QString>("output");

    const QString noPipe = QStringLiteral("wait Ack Pipe creating by driver...\n");
    const QString uartOutput = (noPipe + QStringLiteral("Get Feature Data Timeout\n").repeated(3) + "semget error\n")
                                   .repeated(2)
                               + "UART device not found\nNo device existed\n";
    const QString ps2Output = noPipe + "PS2 not found\nsemget error\nNo device existed\n";
    QTest::newRow("UART, the driver's pipe") << QStringList{"--serial", "/dev/ttyS0"} << int(UART) << false
                                             << uartOutput;
    QTest::newRow("PS2, the driver's pipe") << QStringList{"--ps2", "/dev/psaux"} << int(PS2) << false << ps2Output;
    QTest::newRow("UART, a leased file") << QStringList{"--no-ack-pipe", "--serial", "/dev/ttyS0"} << int(UART)
                                         << true << uartOutput;
    QTest::newRow("PS2, a leased file") << QStringList{"--no-ack-pipe", "--ps2", "/dev/psaux"} << int(PS2) << true
                                        << ps2Output;
}

void TestDeviceScan::otherUsersAckPipe()
{
    QFETCH(QStringList, simulation);
    QFETCH(int, deviceType);
    QFETCH(bool, leasedFile);
    QFETCH(QString, output);

    Simulator simulator;
    QVERIFY(simulator.start(simulation));
    LeasedFile planted;
    if (leasedFile)
        QVERIFY(planted.start(ackPipePath, 65534));
    else
        QCOMPARE(chown(ackPipePath, 65534, 65534), 0);
    const QByteArray config = configText({deviceType, 0, 7});
    QVERIFY(writeConfig(config));
    const int descriptors = world::openDescriptorCount();

    OutputCapture capture;
    MyWidgetView panel;
    QCOMPARE(capture.text(), output);
    QCOMPARE(shownRow(panel), QStringList());
    QCOMPARE(readConfig(), config);
    VERIFY_NOTHING_LEFT_OPEN(descriptors);
    QVERIFY(simulator.logLines().filter(" register ").isEmpty());
    QVERIFY(simulator.logLines().filter(" pipe ").isEmpty());
    if (leasedFile)
        QCOMPARE(planted.outcome(), QStringLiteral("held"));
}

// A scan that finds nothing removes the row of the scan before.
void TestDeviceScan::failedRescanEmptiesTheList()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--ps2", "/dev/psaux"}));
    QVERIFY(writeConfig(configText({PS2})));
    OutputCapture output;
    MyWidgetView panel;
    QCOMPARE(panel.deviceList->topLevelItemCount(), 1);

    simulator.stop();
    rescan(panel);
    QCOMPARE(output.text(), QStringLiteral("open /dev/psaux failed\nNo device existed\n"));
    QCOMPARE(panel.deviceList->topLevelItemCount(), 0);
    QCOMPARE(panel.lastItem, nullptr);
}

void TestDeviceScan::settingsFollowTheFile_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("pointCheck");

    QTest::newRow("no file") << QByteArray() << int(Qt::Key_Escape) << 0;
    QTest::newRow("LeavebyBack 1") << configText({3, 0, 3, 0, 1}) << int(Qt::Key_Backspace) << 0;
    QTest::newRow("LeavebyBack 0, CalPChk 1") << configText({3, 0, 3, 1, 0}) << int(Qt::Key_Escape) << 1;
    QTest::newRow("both set") << configText({3, 0, 3, 1, 1}) << int(Qt::Key_Backspace) << 1;
    // The file's flags count only when they are 1.
    QTest::newRow("LeavebyBack 2, CalPChk 10") << configText({3, 0, 3, 0x10, 2}) << int(Qt::Key_Escape) << 0;
}

// abortKey and calPointCheck take the file's values at each scan, and only
// then.
void TestDeviceScan::settingsFollowTheFile()
{
    QFETCH(QByteArray, config);
    QFETCH(int, key);
    QFETCH(int, pointCheck);

    QVERIFY(writeConfig(configText({3, 0, 3, 1, 1})));
    OutputCapture quiet;
    MyWidgetView panel;
    QCOMPARE(abortKey, int(Qt::Key_Backspace));
    QCOMPARE(calPointCheck, 1);

    if (config.isEmpty())
        QVERIFY(QFile::remove(configPath));
    else
        QVERIFY(writeConfig(config));
    QCOMPARE(abortKey, int(Qt::Key_Backspace));
    QCOMPARE(calPointCheck, 1);
    rescan(panel);
    QCOMPARE(abortKey, key);
    QCOMPARE(calPointCheck, pointCheck);
}

// Rescan while a scan runs does nothing at all.
void TestDeviceScan::busyScanReturnsAtOnce()
{
    HiddevSim hiddev;
    QVERIFY2(hiddev.start({"hiddev0"}), qPrintable(hiddev.error()));
    QVERIFY(writeConfig(configText({USB, 0, 3, 0, 0})));
    OutputCapture output;
    MyWidgetView panel;
    const QStringList row = shownRow(panel);
    QCOMPARE(row.size(), 3);
    output.text();

    QVERIFY(writeConfig(configText({3, 0, 3, 1, 1})));
    hiddev.clearLog();
    panel.rescanBusy = true;
    OutputCapture again;
    rescan(panel);
    QCOMPARE(again.text(), QString());
    QCOMPARE(shownRow(panel), row);
    QCOMPARE(abortKey, int(Qt::Key_Escape));
    QVERIFY(hiddev.requests().isEmpty());
    QVERIFY(panel.rescanBusy);

    panel.rescanBusy = false;
    rescan(panel);
    QCOMPARE(abortKey, int(Qt::Key_Backspace));
    QVERIFY(shownRow(panel).isEmpty());
    QVERIFY(!panel.rescanBusy);
}

// Every press of Rescan runs one scan; a hundred of them leave nothing open.
void TestDeviceScan::hundredRescansLeaveNothingOpen()
{
    HiddevSim hiddev;
    QVERIFY2(hiddev.start({"hiddev0 product=0x4174"}), qPrintable(hiddev.error()));
    QVERIFY(writeConfig(configText({USB})));
    OutputCapture output;
    MyWidgetView panel;
    const int descriptors = world::openDescriptorCount();
    hiddev.clearLog();

    for (int press = 0; press < 100; ++press) {
        rescan(panel);
        QCOMPARE(shownRow(panel).value(0), QStringLiteral("Vid_2a17&Pid_4174"));
    }
    QCOMPARE(world::openDescriptorCount(), descriptors);
    QCOMPARE(hiddev.requests().filter(" get 02").size(), 100);
    QCOMPARE(output.text().count(QStringLiteral("Touch Screen USB HIDDev is /dev/usb/hiddev0\n")), 101);
    QVERIFY(!world::semaphoreExists(true));
}

QTEST_MAIN(TestDeviceScan)
#include "tst_devicescan.moc"
