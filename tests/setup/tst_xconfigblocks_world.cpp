// The script blocks where they need the test world: the serial-port probe
// of the UART device line, "/etc/rc.local", a file that cannot be replaced.
#include "setupsettings.h"
#include "simulator.h"
#include "outputcapture.h"
#include "touchdevice.h"
#include "xconfigblocks.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cerrno>
#include <sys/mount.h>

namespace {

QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(ZRV_TESTS_DIR "/data/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

const char xorgConf[] = "/etc/X11/xorg.conf";

} // namespace

class TestXConfigBlocksWorld : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void uartWithoutAnsweringPort();
    void uartPortThatAnswers();
    void noProbeOverPs2();
    void missingRcLocal();
    void fileThatCannotBeReplaced_data();
    void fileThatCannotBeReplaced();
};

void TestXConfigBlocksWorld::init()
{
    initSetupSettings();
    QFile::remove(xorgConf);
}

// No serial port answers: the device line names port 0.
void TestXConfigBlocksWorld::uartWithoutAnsweringPort()
{
    writeFile(xorgConf, fixture("xorg-one-layout.conf"));
    SetupSettings.deviceInterface = UART;
    SetupSettings.imouse = 1; // mouse lines only over USB
    OutputCapture capture;
    QVERIFY(insertScriptBlocks(serverLayoutHeader, xorgConf));
    QCOMPARE(capture.text().toUtf8(), QByteArray());
    QCOMPARE(contentOf(xorgConf), fixture("xorg-one-layout.uart-mouse.expected"));
}

// The controller answers on port 3 (ports 0 and 1 cannot be opened): that port
// is named, probed once, and touch is enabled on it.
void TestXConfigBlocksWorld::uartPortThatAnswers()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--unopenable", "/dev/ttyS0", "--unopenable", "/dev/ttyS1",
                             "--serial", "/dev/ttyS3"}));
    writeFile(xorgConf, fixture("xorg-one-layout.conf"));
    SetupSettings.deviceInterface = UART;
    SetupSettings.imouse = 1;
    OutputCapture capture;
    QVERIFY(insertScriptBlocks(serverLayoutHeader, xorgConf));
    QCOMPARE(capture.text().toUtf8(), QByteArray());
    QCOMPARE(contentOf(xorgConf), fixture("xorg-one-layout.uart-port3.expected"));

    QVERIFY(simulator.waitForLogLine("/dev/ttyS3 register 3f 00"));
    QCOMPARE(simulator.logLines().filter("/dev/ttyS3 get ").size(), 1);
}

void TestXConfigBlocksWorld::noProbeOverPs2()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--serial", "/dev/ttyS0"}));
    writeFile(xorgConf, fixture("xorg-one-layout.conf"));
    SetupSettings.deviceInterface = PS2;
    SetupSettings.imouse = 1;
    QVERIFY(insertScriptBlocks(serverLayoutHeader, xorgConf));
    QCOMPARE(contentOf(xorgConf), fixture("xorg-one-layout.ps2-mouse.expected"));
    simulator.stop();
    QCOMPARE(simulator.logLines(), QStringList({"ready", "stopped"}));
}

void TestXConfigBlocksWorld::missingRcLocal()
{
    QVERIFY(!QFileInfo::exists(rcLocalPath));
    OutputCapture capture;
    QVERIFY(!removeScriptBlocks(rcLocalPath));
    QCOMPARE(capture.text().toUtf8(), QByteArray("open source file error\n"));
    QVERIFY(!QFileInfo::exists(rcLocalPath));
}

// A file that reads but cannot be replaced keeps its content whole, and each
// step says that it could not write; a removal that finds no block has
// nothing to write. The install's one pass prints the same, but has nothing
// to write when the file holds already what it would leave.
void TestXConfigBlocksWorld::fileThatCannotBeReplaced_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("stepwisePrinted"); // by the removal, then the insertion
    QTest::addColumn<QByteArray>("replacePrinted");  // by the one pass
    const QByteArray twice = "open file error\nopen file error\n";
    QTest::newRow("blocks of other settings") << "xorg-one-layout.usb-mouse-epc.expected" << twice << twice;
    QTest::newRow("without blocks") << "xorg-one-layout.conf" << QByteArray("open file error\n")
                                    << QByteArray("open file error\n");
    QTest::newRow("the blocks these settings write") << "xorg-one-layout.usb.expected" << twice << QByteArray();
}

void TestXConfigBlocksWorld::fileThatCannotBeReplaced()
{
    QFETCH(QString, input);
    QFETCH(QByteArray, stepwisePrinted);
    QFETCH(QByteArray, replacePrinted);
    const QString mountPoint = "/tmp/.world/readonly";
    QVERIFY(QDir().mkpath(mountPoint));
    QVERIFY(mount("zrvro", mountPoint.toLocal8Bit().constData(), "tmpfs", 0, nullptr) == 0);
    const QString path = mountPoint + "/xorg.conf";
    const QByteArray before = fixture(input);
    writeFile(path, before);
    QVERIFY(mount(nullptr, mountPoint.toLocal8Bit().constData(), nullptr,
                  MS_REMOUNT | MS_RDONLY, nullptr) == 0);

    OutputCapture stepwiseCapture;
    const bool removed = removeScriptBlocks(path.toLocal8Bit().constData());
    const int removeError = errno;
    const bool inserted = insertScriptBlocks(serverLayoutHeader, path.toLocal8Bit().constData());
    const QByteArray stepwise = stepwiseCapture.bytes();
    OutputCapture capture;
    const bool replaced = replaceScriptBlocks(serverLayoutHeader, path.toLocal8Bit().constData());
    const int replaceError = errno;
    const QByteArray printed = capture.bytes();
    const QByteArray after = contentOf(path);
    umount(mountPoint.toLocal8Bit().constData());

    QVERIFY(!inserted);
    // The insertion prints one line in every row: a second is the removal's.
    QCOMPARE(removed, stepwisePrinted == "open file error\n");
    if (!removed)
        QCOMPARE(removeError, EROFS);
    QCOMPARE(replaced, replacePrinted.isEmpty());
    if (!replaced)
        QCOMPARE(replaceError, EROFS);
    QCOMPARE(stepwise, stepwisePrinted);
    QCOMPARE(printed, replacePrinted);
    QCOMPARE(after, before);
}

QTEST_GUILESS_MAIN(TestXConfigBlocksWorld)
#include "tst_xconfigblocks_world.moc"
