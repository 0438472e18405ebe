// The simulated hiddev controllers answer the kernel's hiddev ioctls the way
// the kernel does, so that the code under test can run its real calls.
#include "hiddevsim.h"

#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <linux/hiddev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// An open node, closed again however a test ends.
class Node {
public:
    // errno is taken right after open and only means something when fd is -1; a successful open
    // may leave an older value in it.
    explicit Node(const char *path) : fd(open(path, O_RDWR | O_CLOEXEC)), openError(errno) {}
    ~Node()
    {
        if (fd >= 0)
            close(fd);
    }
    int fd;
    int openError;
};

// Points at one usage (one byte) of a feature report; field_index stays 0, the report's only
// field.
hiddev_usage_ref usageRef(unsigned reportId, unsigned usage)
{
    hiddev_usage_ref ref{};
    ref.report_type = HID_REPORT_TYPE_FEATURE;
    ref.report_id = reportId;
    ref.usage_index = usage;
    return ref;
}

// What the kernel's buffer holds for the seven usages of a report.
QByteArray usageValues(int fd, unsigned reportId)
{
    QByteArray bytes;
    // Seven usages, matching the field's maxusage of 7; HIDIOCGUSAGE reads the kernel-side buffer
    // and sends nothing to the device.
    for (unsigned i = 0; i < 7; ++i) {
        hiddev_usage_ref ref = usageRef(reportId, i);
        // A marker string makes a failed step show up plainly in QCOMPARE instead of as a short
        // run of bytes.
        if (ioctl(fd, HIDIOCGUSAGE, &ref) != 0)
            return "usage failed";
        // ref.value is an int; the cast keeps its low byte.
        bytes.append(static_cast<char>(ref.value));
    }
    return bytes;
}

QByteArray getReport(int fd, unsigned reportId)
{
    // num_fields 0: HIDIOCGREPORT asks the device to fill the buffer, and only then are its usages
    // read back.
    hiddev_report_info info{HID_REPORT_TYPE_FEATURE, reportId, 0};
    if (ioctl(fd, HIDIOCGREPORT, &info) != 0)
        return "report failed";
    return usageValues(fd, reportId);
}

bool setReport(int fd, unsigned reportId, const QByteArray &bytes)
{
    // bytes must hold at least seven bytes; every usage is staged first and nothing reaches the
    // device until HIDIOCSREPORT.
    for (unsigned i = 0; i < 7; ++i) {
        hiddev_usage_ref ref = usageRef(reportId, i);
        ref.value = static_cast<unsigned char>(bytes.at(i));
        if (ioctl(fd, HIDIOCSUSAGE, &ref) != 0)
            return false;
    }
    // The report request itself is what sends the staged usages as one set request.
    hiddev_report_info info{HID_REPORT_TYPE_FEATURE, reportId, 1};
    return ioctl(fd, HIDIOCSREPORT, &info) == 0;
}

} // namespace

class TestHiddevFs : public QObject {
    Q_OBJECT

private slots:
    void deviceInformation();
    void reportDescription();
    void featureReportRoundTrip();
    void undescribedReport();
    void faults_data();
    void faults();
    void nodeAtFurtherPlace();
    void touchScript();
    void stopWithNodeOpen();
    void badConfiguration_data();
    void badConfiguration();
};

void TestHiddevFs::deviceInformation()
{
    HiddevSim sim;
    QVERIFY2(sim.start({"hiddev0 vendor=0x1234 product=0xfedc version=0x0203 busnum=3 devnum=7 ifnum=1"}),
             qPrintable(sim.error()));
    Node node("/dev/usb/hiddev0");
    QVERIFY(node.fd >= 0);
    hiddev_devinfo info{};
    QCOMPARE(ioctl(node.fd, HIDIOCGDEVINFO, &info), 0);
    // bustype is expected to be 3 although the settings line does not give one.
    QCOMPARE(info.bustype, 3u);
    QCOMPARE(info.busnum, 3u);
    QCOMPARE(info.devnum, 7u);
    QCOMPARE(info.ifnum, 1u);
    QCOMPARE(static_cast<quint16>(info.vendor), quint16(0x1234));
    QCOMPARE(static_cast<quint16>(info.product), quint16(0xfedc));
    QCOMPARE(static_cast<quint16>(info.version), quint16(0x0203));
    // Only the open is logged; the HIDIOCGDEVINFO call adds no line.
    QCOMPARE(sim.log(), QStringList{"hiddev0 open"});
}

void TestHiddevFs::reportDescription()
{
    HiddevSim sim;
    QVERIFY2(sim.start({"hiddev0"}), qPrintable(sim.error()));
    Node node("/dev/usb/hiddev0");

    hiddev_report_info report{HID_REPORT_TYPE_FEATURE, 2, 0};
    // The request goes in with num_fields 0 and the simulator fills in the count.
    QCOMPARE(ioctl(node.fd, HIDIOCGREPORTINFO, &report), 0);
    QCOMPARE(report.num_fields, 1u);

    hiddev_field_info field{};
    field.report_type = HID_REPORT_TYPE_FEATURE;
    field.report_id = 2;
    QCOMPARE(ioctl(node.fd, HIDIOCGFIELDINFO, &field), 0);
    QCOMPARE(field.maxusage, 7u);
    QCOMPARE(field.logical_maximum, 255);
    field.field_index = 1;
    // Index 1 is past the report's only field.
    QCOMPARE(ioctl(node.fd, HIDIOCGFIELDINFO, &field), -1);

    // The seven usages of a report share one usage code.
    hiddev_usage_ref first = usageRef(2, 0);
    hiddev_usage_ref last = usageRef(2, 6);
    QCOMPARE(ioctl(node.fd, HIDIOCGUCODE, &first), 0);
    QCOMPARE(ioctl(node.fd, HIDIOCGUCODE, &last), 0);
    QCOMPARE(first.usage_code, last.usage_code);
    hiddev_usage_ref past = usageRef(2, 7);
    // Usage 7 is one past maxusage, so it is refused with EINVAL.
    QCOMPARE(ioctl(node.fd, HIDIOCGUCODE, &past), -1);
    QCOMPARE(errno, EINVAL);

    // The kernel's way of walking the reports: 2, 3, 4, 5, 8, 9.
    QList<unsigned> ids;
    // HID_REPORT_ID_FIRST asks for the lowest id; OR-ing HID_REPORT_ID_NEXT into an id asks for
    // the one after it, and the loop ends when no further report exists.
    hiddev_report_info walk{HID_REPORT_TYPE_FEATURE, HID_REPORT_ID_FIRST, 0};
    while (ioctl(node.fd, HIDIOCGREPORTINFO, &walk) == 0) {
        ids << walk.report_id;
        walk.report_id |= HID_REPORT_ID_NEXT;
    }
    QCOMPARE(ids, (QList<unsigned>{2, 3, 4, 5, 8, 9}));
}

void TestHiddevFs::featureReportRoundTrip()
{
    HiddevSim sim;
    QVERIFY2(sim.start({"hiddev0 report2=20,08,13,31,0c,00,0e"}), qPrintable(sim.error()));
    Node node("/dev/usb/hiddev0");

    // The configured bytes come back unchanged and the get is recorded as "hiddev0 get 02".
    QCOMPARE(getReport(node.fd, 2), QByteArray::fromHex("200813310c000e"));
    // Report 3 follows the device's ids unless a test gives its own bytes.
    QCOMPARE(getReport(node.fd, 3), QByteArray::fromHex("2a17417200000000").left(7));

    QVERIFY(setReport(node.fd, 9, QByteArray::fromHex("51000000000000")));
    // Sets are recorded in the order the report requests are made, 09 before 08.
    QVERIFY(setReport(node.fd, 8, QByteArray::fromHex("01050000000000")));
    // Setting usages alone sends nothing; only the report request does.
    hiddev_usage_ref ref = usageRef(4, 0);
    ref.value = 1;
    // Report 4 is staged but never requested, so no "set 04" appears below.
    QCOMPARE(ioctl(node.fd, HIDIOCSUSAGE, &ref), 0);
    QCOMPARE(sim.requests(), (QStringList{"hiddev0 get 02", "hiddev0 get 03",
                                          "hiddev0 set 09 51 00 00 00 00 00 00",
                                          "hiddev0 set 08 01 05 00 00 00 00 00"}));
}

void TestHiddevFs::undescribedReport()
{
    HiddevSim sim;
    // reports=2 describes report 2 only, so id 3 and any input report are unknown to the node.
    QVERIFY2(sim.start({"hiddev0 reports=2"}), qPrintable(sim.error()));
    Node node("/dev/usb/hiddev0");
    hiddev_report_info report{HID_REPORT_TYPE_FEATURE, 3, 0};
    QCOMPARE(ioctl(node.fd, HIDIOCGREPORTINFO, &report), -1);
    QCOMPARE(errno, EINVAL);
    QCOMPARE(ioctl(node.fd, HIDIOCSREPORT, &report), -1);
    hiddev_usage_ref ref = usageRef(3, 0);
    QCOMPARE(ioctl(node.fd, HIDIOCGUCODE, &ref), -1);
    report.report_type = HID_REPORT_TYPE_INPUT;
    report.report_id = 2;
    QCOMPARE(ioctl(node.fd, HIDIOCGREPORTINFO, &report), -1);
    // None of the refused calls reached the simulated device.
    QVERIFY(sim.requests().isEmpty());
}

void TestHiddevFs::faults_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("openError");
    QTest::addColumn<QByteArray>("report2");   // what a get of report 2 leaves in its buffer
    QTest::addColumn<QByteArray>("report3");   // what report 3's buffer holds afterwards
    QTest::addColumn<int>("setError");

    // Buffers start all zero, so zeros mean nothing was answered into that report.
    const QByteArray zeros(7, '\0');
    const QByteArray firmware = QByteArray::fromHex("200813210c000e");
    QTest::newRow("none") << "" << 0 << firmware << zeros << 0;
    // When open is refused, the report columns go unused.
    QTest::newRow("cannot be opened") << "fault=noopen" << EACCES << QByteArray() << QByteArray() << 0;
    QTest::newRow("silent") << "fault=silent" << 0 << zeros << zeros << 0;
    // The answer to the get of report 2 lands in report 3's buffer, leaving report 2 at zero.
    QTest::newRow("answers under report 3") << "answerid=3" << 0 << zeros << firmware << 0;
    // An answer under an id with no description is dropped, so both buffers stay zero.
    QTest::newRow("answers under undescribed id") << "answerid=7" << 0 << zeros << zeros << 0;
    // Only the set fails, with the configured errno; the get of report 2 still succeeds.
    QTest::newRow("report request fails") << "fail=HIDIOCSREPORT:ENODEV" << 0 << firmware << zeros << ENODEV;
    // Here getReport returns its marker string; the failing call's errno is not checked.
    QTest::newRow("get fails") << "fail=HIDIOCGREPORT" << 0 << QByteArray("report failed") << zeros << 0;
}

void TestHiddevFs::faults()
{
    QFETCH(QString, settings);
    QFETCH(int, openError);
    QFETCH(QByteArray, report2);
    QFETCH(QByteArray, report3);
    QFETCH(int, setError);

    HiddevSim sim;
    QVERIFY2(sim.start({"hiddev0 " + settings}), qPrintable(sim.error()));
    Node node("/dev/usb/hiddev0");
    if (openError) {
        QCOMPARE(node.fd, -1);
        QCOMPARE(node.openError, openError);
        // The refusal is logged in place of the open.
        QCOMPARE(sim.log(), QStringList{"hiddev0 open refused"});
        return;
    }
    QVERIFY(node.fd >= 0);
    QCOMPARE(getReport(node.fd, 2), report2);
    // Reading report 3 without a request shows where an answer to report 2 ended up.
    QCOMPARE(usageValues(node.fd, 3), report3);

    hiddev_report_info info{HID_REPORT_TYPE_FEATURE, 4, 1};
    // Report 4 is sent with its buffer untouched, so only the fault setting decides the result.
    QCOMPARE(ioctl(node.fd, HIDIOCSREPORT, &info), setError ? -1 : 0);
    if (setError)
        QCOMPARE(errno, setError);
}

void TestHiddevFs::nodeAtFurtherPlace()
{
    // Checked first so that the later checks prove the simulator both made and removed this node.
    QVERIFY(!QFile::exists("/dev/hiddev4"));
    {
        HiddevSim sim;
        // other4 is bound at /dev/hiddev4 while hiddev1 gets the default place under /dev/usb;
        // only the first is opened, so it alone is logged.
        QVERIFY2(sim.start({"other4 product=0x1111 bind=/dev/hiddev4", "hiddev1"}), qPrintable(sim.error()));
        Node node("/dev/hiddev4");
        QVERIFY(node.fd >= 0);
        hiddev_devinfo info{};
        QCOMPARE(ioctl(node.fd, HIDIOCGDEVINFO, &info), 0);
        QCOMPARE(info.product, 0x1111);
        QVERIFY(QFile::exists("/dev/usb/hiddev1"));
        QVERIFY(!QFile::exists("/dev/usb/hiddev4"));
        QCOMPARE(sim.log(), QStringList{"other4 open"});
    }
    // Nothing is left behind that a later search could open.
    QVERIFY(!QFile::exists("/dev/hiddev4"));
    // Leaving the block destroys the simulator, which removes the bound node and the whole
    // /dev/usb directory.
    QVERIFY(!QFile::exists("/dev/usb"));
}

void TestHiddevFs::touchScript()
{
    HiddevSim sim;
    // The script is complete before start, so the first requests already find its lines.
    const QString script = sim.filePath("touch");
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The comment and blank lines are skipped; "100 200 1 2" answers twice, then "0x1234 0x0506 0"
    // answers once and repeats.
    file.write("# x y touch count\n100 200 1 2\n\n0x1234 0x0506 0\n");
    file.flush();
    QVERIFY2(sim.start({"hiddev0 touch=" + script}), qPrintable(sim.error()));
    Node node("/dev/usb/hiddev0");

    // State byte, y and x little-endian.
    const QByteArray pressed = QByteArray::fromHex("01c8006400") + QByteArray(2, '\0');
    const QByteArray lifted = QByteArray::fromHex("0006053412") + QByteArray(2, '\0');
    QCOMPARE(getReport(node.fd, 9), pressed);
    QCOMPARE(getReport(node.fd, 9), pressed);
    // The first line's count of 2 is used up by the third request.
    QCOMPARE(getReport(node.fd, 9), lifted);
    QCOMPARE(getReport(node.fd, 9), lifted); // the last state repeats

    // A line still being written is not taken; once complete it is next.
    file.write("7 8 1");
    file.flush();
    // The line without a line feed is not taken yet, so the last state repeats once more.
    QCOMPARE(getReport(node.fd, 9), lifted);
    file.write("\n");
    file.flush();
    // x 7, y 8 and touch 1 give 01, 08 00, 07 00, then the two zero bytes.
    QCOMPARE(getReport(node.fd, 9), QByteArray::fromHex("01080007000000"));
}

void TestHiddevFs::stopWithNodeOpen()
{
    HiddevSim sim;
    QVERIFY2(sim.start({"hiddev0"}), qPrintable(sim.error()));
    Node node("/dev/usb/hiddev0");
    QVERIFY(node.fd >= 0);
    sim.stop();
    hiddev_devinfo info{};
    // The descriptor stays open but the stopped simulator no longer answers on it.
    QCOMPARE(ioctl(node.fd, HIDIOCGDEVINFO, &info), -1);
    QVERIFY(!QFile::exists("/dev/usb/hiddev0"));
}

void TestHiddevFs::badConfiguration_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("unknown key") << "hiddev0 colour=red";
    QTest::newRow("vendor too large") << "hiddev0 vendor=0x10000";
    QTest::newRow("byte not hexadecimal") << "hiddev0 report2=20,zz";
    QTest::newRow("unknown ioctl") << "hiddev0 fail=HIDIOCFOO";
    QTest::newRow("unknown fault") << "hiddev0 fault=slow";
    // A bind place must be an absolute path.
    QTest::newRow("relative place") << "hiddev0 bind=dev/hiddev0";
}

void TestHiddevFs::badConfiguration()
{
    QFETCH(QString, line);
    HiddevSim sim;
    QVERIFY(!sim.start({line}));
    QVERIFY2(sim.error().contains("bad setting"), qPrintable(sim.error()));
    // A refused configuration leaves no device directory behind.
    QVERIFY(!QFile::exists("/dev/usb"));
}

QTEST_GUILESS_MAIN(TestHiddevFs)
#include "tst_hiddevfs.moc"
