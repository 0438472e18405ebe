// The command protocol over hiddev against simulated controllers: what each
// request sends to the controller, what a get leaves in the command, the
// messages, and how the faults of a device show.
#include "hiddevsim.h"
#include "outputcapture.h"
#include "touchdevice.h"

#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The node under test, opened as the programs open it and closed however a
// test ends.
class OpenNode {
public:
    // Opens read-write. When the open fails, fd is -1, and the tests pass that to stand for a
    // descriptor that never opened.
    explicit OpenNode(const char *path = "/dev/usb/hiddev0") : fd(open(path, O_RDWR)) {}
    ~OpenNode()
    {
        // A failed open leaves -1, so there is nothing to close.
        if (fd >= 0)
            close(fd);
    }
    // Kept const so no test can replace the descriptor that the destructor closes.
    const int fd;
};

// Copies the command's eight bytes into a QByteArray, so whole commands compare in one QCOMPARE
// and print readably when they differ.
QByteArray bytes(const FeatureCommand command)
{
    return QByteArray(reinterpret_cast<const char *>(command), 8);
}

} // namespace

class TestHiddevReports : public QObject {
    Q_OBJECT

private slots:
    void setRequest_data();
    void setRequest();
    void setRequestFailures_data();
    void setRequestFailures();
    void getRequest_data();
    void getRequest();
    void getRequestWithoutDescription();
    void severalFieldsAndUsages();
    void registerWrites();
    void calibrationMode_data();
    void calibrationMode();
    void firmwareInfo_data();
    void firmwareInfo();
    void vidPidStringNotOverUsb();
    void touchState();
    void dumpFeatureReport();
};

void TestHiddevReports::setRequest_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("received");
    // The simulator logs each set with all eight bytes. Byte 0 is both the report id and the first
    // data byte, so 0951000000000000 shows up as "set 09 51 00 00 00 00 00 00".
    QTest::newRow("select register") << QByteArray::fromHex("0951000000000000") << "set 09 51 00 00 00 00 00 00";
    QTest::newRow("write byte") << QByteArray::fromHex("0801ff0000000000") << "set 08 01 ff 00 00 00 00 00";
    QTest::newRow("all seven data bytes") << QByteArray::fromHex("0201020304050607") << "set 02 01 02 03 04 05 06 07";
}

void TestHiddevReports::setRequest()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, received);
    HiddevSim sim;
    QVERIFY2(sim.start({"hiddev0"}), qPrintable(sim.error()));
    OpenNode node;
    FeatureCommand sent;
    memcpy(sent, command.constData(), 8);
    OutputCapture out;
    // A set that gets through returns 1 and prints nothing.
    QCOMPARE(setFeatureReport(USB, node.fd, sent), 1);
    QCOMPARE(out.bytes(), QByteArray());
    QCOMPARE(sim.requests(), QStringList{"hiddev0 " + received});
    QCOMPARE(bytes(sent), command); // a set request leaves the command as it was
}

void TestHiddevReports::setRequestFailures_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("openNode");
    QTest::addColumn<QByteArray>("printed");
    QTest::addColumn<QStringList>("received");

    QTest::newRow("no usage code") << "fail=HIDIOCGUCODE" << true << QByteArray("Get Ucode error\n") << QStringList{};
    // Only reports 2 and 3 are described, so the select-register report 09 has no usage code. The
    // message is the same one a failing HIDIOCGUCODE or an unopened descriptor gives.
    QTest::newRow("undescribed report") << "reports=2,3" << true << QByteArray("Get Ucode error\n") << QStringList{};
    QTest::newRow("descriptor not open") << "" << false << QByteArray("Get Ucode error\n") << QStringList{};
    // The report still goes out, with what the usages held before.
    QTest::newRow("usages cannot be set") << "fail=HIDIOCSUSAGE" << true << QByteArray("fail to set usage\n")
                                          << QStringList{"hiddev0 set 09 00 00 00 00 00 00 00"};
    // ENODEV from the send prints the message, and the controller logs nothing.
    QTest::newRow("report cannot be sent") << "fail=HIDIOCSREPORT:ENODEV" << true
                                           << QByteArray("ERROR: failed: HIOIOCSREPORT\n") << QStringList{};
}

void TestHiddevReports::setRequestFailures()
{
    QFETCH(QString, settings);
    QFETCH(bool, openNode);
    QFETCH(QByteArray, printed);
    QFETCH(QStringList, received);
    HiddevSim sim;
    QVERIFY2(sim.start({"hiddev0 " + settings}), qPrintable(sim.error()));
    // A path that does not exist leaves fd at -1.
    OpenNode node(openNode ? "/dev/usb/hiddev0" : "/nonexistent");
    FeatureCommand command = {selectRegisterCommand, 0x51, 0, 0, 0, 0, 0, 0};
    OutputCapture out;
    // Every failure still returns 1; only the message and the controller's log tell the rows
    // apart.
    QCOMPARE(setFeatureReport(USB, node.fd, command), 1);
    QCOMPARE(out.bytes(), printed);
    QCOMPARE(sim.requests(), received);
}

void TestHiddevReports::getRequest_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QByteArray>("result"); // all eight command bytes after the get

    // Byte 7 keeps the 0xee it had before.
    QTest::newRow("firmware") << "report2=20,08,13,31,0c,00,0e" << QByteArray::fromHex("200813310c000eee");
    // A one-byte answer fills byte 0, zeros bytes 1 to 6, and byte 7 still keeps 0xee.
    QTest::newRow("short answer padded") << "report2=aa" << QByteArray::fromHex("aa000000000000ee");
    // The kernel's buffer for report 2 never gets the answer: the get still
    // succeeds, with the zeros the buffer held.
    QTest::newRow("silent controller") << "fault=silent" << QByteArray::fromHex("00000000000000ee");
    // An answer under report 3 is not taken, so the command ends as with a silent controller.
    QTest::newRow("answer under another id") << "answerid=3" << QByteArray::fromHex("00000000000000ee");
    // When usages or fields cannot be read, the command comes back as it went in, with byte 0
    // still 0x02. Compare the failed fetch below, where byte 0 is overwritten with zero.
    QTest::newRow("usages unreadable") << "fail=HIDIOCGUSAGE" << QByteArray::fromHex("02000000000000ee");
    QTest::newRow("fields not described") << "fail=HIDIOCGFIELDINFO" << QByteArray::fromHex("02000000000000ee");
    QTest::newRow("report not fetched") << "fail=HIDIOCGREPORT" << QByteArray::fromHex("00000000000000ee");
}

void TestHiddevReports::getRequest()
{
    QFETCH(QString, settings);
    QFETCH(QByteArray, result);
    HiddevSim sim;
    QVERIFY2(sim.start({"hiddev0 " + settings}), qPrintable(sim.error()));
    OpenNode node;
    FeatureCommand command = {firmwareInfoReport, 0, 0, 0, 0, 0, 0, 0xee};
    OutputCapture out;
    // Every row returns 1 and prints nothing, so a failed get shows only in the bytes.
    QCOMPARE(getFeatureReport(USB, node.fd, command), 1);
    QCOMPARE(out.bytes(), QByteArray());
    QCOMPARE(bytes(command), result);
}

void TestHiddevReports::getRequestWithoutDescription()
{
    HiddevSim sim;
    // Only report 2 is described, while byte 0 of the command below asks for report 3. The get
    // returns 0 and leaves all eight bytes as they were.
    QVERIFY2(sim.start({"hiddev0 reports=2"}), qPrintable(sim.error()));
    const QByteArray before = QByteArray::fromHex("0311223344556677");
    FeatureCommand command;
    {
        OpenNode node;
        memcpy(command, before.constData(), 8);
        QCOMPARE(getFeatureReport(USB, node.fd, command), 0);
        QCOMPARE(bytes(command), before);
    }
    {
        // A descriptor that never opened gives the same 0 with the bytes untouched.
        OpenNode closed("/nonexistent");
        QCOMPARE(getFeatureReport(USB, closed.fd, command), 0);
        QCOMPARE(bytes(command), before);
    }
    // Neither refused get reaches the controller.
    QCOMPARE(sim.requests(), QStringList{});
}

void TestHiddevReports::severalFieldsAndUsages()
{
    // Each field writes from byte 0 again, and nothing goes past the command's
    // eight bytes.
    HiddevSim sim;
    // Two fields of nine usages give eighteen bytes. The first field writes 01 to 08 and drops 09.
    // The second overwrites bytes 0 to 7 with 11 to 18 and drops 19.
    QVERIFY2(sim.start({"hiddev0 fields=2 usages=9 report2=01,02,03,04,05,06,07,08,09,11,12,13,14,15,16,17,18,19"}),
             qPrintable(sim.error()));
    OpenNode node;
    FeatureCommand command = {firmwareInfoReport, 0, 0, 0, 0, 0, 0, 0};
    QCOMPARE(getFeatureReport(USB, node.fd, command), 1);
    QCOMPARE(bytes(command), QByteArray::fromHex("1112131415161718"));
}

void TestHiddevReports::registerWrites()
{
    HiddevSim sim;
    QVERIFY2(sim.start({"hiddev0"}), qPrintable(sim.error()));
    OpenNode node;
    // Each register write is two sets: select the register, then write one byte. 0x105 goes out as
    // 05 after selecting 0x51, and 0x20 with 7 goes out as select 20, write 07.
    QCOMPARE(setStabilityRange(USB, node.fd, 0x105), 1);
    QCOMPARE(writeRegister(USB, node.fd, 0x20, 7), 1);
    // Touch is enabled over hiddev by the controller itself.
    QCOMPARE(enableTouch(USB, node.fd, 0), 1);
    // Four sets, two per register write, and none for enableTouch.
    QCOMPARE(sim.requests(), (QStringList{"hiddev0 set 09 51 00 00 00 00 00 00", "hiddev0 set 08 01 05 00 00 00 00 00",
                                          "hiddev0 set 09 20 00 00 00 00 00 00", "hiddev0 set 08 01 07 00 00 00 00 00"}));
}

void TestHiddevReports::calibrationMode_data()
{
    QTest::addColumn<int>("interface");
    QTest::addColumn<bool>("validDescriptor");
    QTest::addColumn<int>("on");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("received");

    // A non-zero on sends report 04 and zero sends 05. A descriptor of 0 or any interface other
    // than USB, even 7, returns 0 and sends nothing.
    QTest::newRow("on") << int(USB) << true << 1 << 1 << QStringList{"hiddev0 set 04 00 00 00 00 00 00 00"};
    QTest::newRow("any non-zero is on") << int(USB) << true << -3 << 1
                                        << QStringList{"hiddev0 set 04 00 00 00 00 00 00 00"};
    QTest::newRow("off") << int(USB) << true << 0 << 1 << QStringList{"hiddev0 set 05 00 00 00 00 00 00 00"};
    QTest::newRow("descriptor 0") << int(USB) << false << 1 << 0 << QStringList{};
    QTest::newRow("UART") << int(UART) << true << 1 << 0 << QStringList{};
    QTest::newRow("PS2") << int(PS2) << true << 0 << 0 << QStringList{};
    QTest::newRow("other interface") << 7 << true << 1 << 0 << QStringList{};
}

void TestHiddevReports::calibrationMode()
{
    QFETCH(int, interface);
    QFETCH(bool, validDescriptor);
    QFETCH(int, on);
    QFETCH(int, result);
    QFETCH(QStringList, received);
    HiddevSim sim;
    QVERIFY2(sim.start({"hiddev0"}), qPrintable(sim.error()));
    OpenNode node;
    // The real descriptor must differ from 0, or the "descriptor 0" row would test nothing.
    QVERIFY(node.fd > 0);
    QCOMPARE(setHidCalibrationMode(interface, validDescriptor ? node.fd : 0, on), result);
    QCOMPARE(sim.requests(), received);
}

void TestHiddevReports::firmwareInfo_data()
{
    QTest::addColumn<QString>("report2");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("type");

    // The version joins bytes 0 to 2 with slashes, then adds byte 6 in upper-case hex and a U. The
    // type comes from byte 3, with byte 4 as the pins. Byte 5 (00 or ff) shows in neither text.
    QTest::newRow("example controller") << "20,08,13,31,0c,00,0e" << "20/08/13 0EU" << "Serial / 5 wires / 0C Pins";
    QTest::newRow("digitizer, 8 wires") << "21,03,04,22,0a,ff,0c" << "21/03/04 0CU" << "Digitizer / 8 wires / 0A Pins";
    QTest::newRow("driver, 4 wires") << "00,00,00,00,00,00,00" << "00/00/00 00U" << "Driver / 4 wires / 00 Pins";
}

void TestHiddevReports::firmwareInfo()
{
    QFETCH(QString, report2);
    QFETCH(QString, version);
    QFETCH(QString, type);
    HiddevSim sim;
    QVERIFY2(sim.start({"hiddev0 report2=" + report2}), qPrintable(sim.error()));
    OpenNode node;
    char fwVersion[64] = {};
    char typeText[64] = {};
    // Starts at -1 so that a written 0 can be seen.
    int newDataFormat = -1;
    QCOMPARE(getFirmwareInfo(USB, node.fd, fwVersion, typeText, &newDataFormat), 1);
    QCOMPARE(QString::fromLatin1(fwVersion), version);
    QCOMPARE(QString::fromLatin1(typeText), type);
    QCOMPARE(newDataFormat, 0); // never the new data format over USB
    // Exactly one get of report 2 serves both texts.
    QCOMPARE(sim.requests(), QStringList{"hiddev0 get 02"});
}

void TestHiddevReports::vidPidStringNotOverUsb()
{
    // Over USB the hardware id comes from the node's device information.
    HiddevSim sim;
    QVERIFY2(sim.start({"hiddev0"}), qPrintable(sim.error()));
    OpenNode node;
    char text[64] = "untouched";
    // Over USB the call returns 0, writes nothing into the buffer and sends nothing.
    QCOMPARE(getVidPidString(USB, node.fd, text), 0);
    QCOMPARE(QString::fromLatin1(text), "untouched");
    QCOMPARE(sim.requests(), QStringList{});
}

void TestHiddevReports::touchState()
{
    HiddevSim sim;
    const QString script = sim.filePath("touch");
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Each line reads "x y touch", and each get takes the next line: first 1000, 2000 touching,
    // then 4095, 0 released.
    file.write("1000 2000 1\n4095 0 0\n");
    file.close();
    QVERIFY2(sim.start({"hiddev0 touch=" + script}), qPrintable(sim.error()));
    OpenNode node;

    // Touch is bit 0 of byte 0. y is bytes 1 and 2 and x is bytes 3 and 4, low byte first, so 1000
    // arrives as 0xe8 in byte 3 and 3 in byte 4.
    const auto poll = [&node](int &touch, int &x, int &y) {
        FeatureCommand command = {touchStateReport, 0, 0, 0, 0, 0, 0, 0};
        const int result = getFeatureReport(USB, node.fd, command);
        touch = command[0] & 1;
        x = command[3] + 256 * command[4];
        y = command[1] + 256 * command[2];
        return result;
    };
    int touch = -1, x = -1, y = -1;
    QCOMPARE(poll(touch, x, y), 1);
    QCOMPARE(touch, 1);
    QCOMPARE(x, 1000);
    QCOMPARE(y, 2000);
    QCOMPARE(poll(touch, x, y), 1);
    QCOMPARE(touch, 0);
    QCOMPARE(x, 4095);
    QCOMPARE(y, 0);
}

void TestHiddevReports::dumpFeatureReport()
{
    HiddevSim sim;
    QVERIFY2(sim.start({"hiddev0"}), qPrintable(sim.error()));
    {
        OpenNode node;
        OutputCapture out;
        // On an open node the dump puts nothing into the captured output.
        dumpHidFeatureReport(node.fd);
        QCOMPARE(out.bytes(), QByteArray());
    }
    {
        OpenNode closed("/nonexistent");
        // A descriptor that never opened sends no get, so the log below holds exactly one.
        dumpHidFeatureReport(closed.fd);
    }
    QCOMPARE(sim.requests(), QStringList{"hiddev0 get 02"});
}

QTEST_GUILESS_MAIN(TestHiddevReports)
#include "tst_hiddevreports.moc"
