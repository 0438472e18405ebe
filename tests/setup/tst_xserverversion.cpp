// Choosing the X input driver module from the X server log.
#include "setupsettings.h"
#include "outputcapture.h"
#include "xserverversion.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Registers DriverModuleKind with Qt's meta-type system, which QTest::addColumn and QFETCH need
// before a column can hold that enum.
Q_DECLARE_METATYPE(DriverModuleKind)

namespace {

// The expected module directories as bytes: the rows compare them with choice.moduleDir, and
// driverNames maps them back to the library's modernModuleDir and x11r6ModuleDir.
const QByteArray modern = "/usr/lib/xorg/modules/input";
const QByteArray x11r6 = "/usr/X11R6/lib/modules/input";

// A log whose text starts at offset, the bytes before it filler lines.
QByteArray logWithTextAt(int offset, const QByteArray &text, int length = 0)
{
    QByteArray log = QByteArray(offset, '.');
    // A newline goes at index 79, 159, 239 and so on, so the filler reads as 80-byte lines. For
    // example, logWithTextAt(250, "X Server 1.4.0\n", 600) puts the phrase at bytes 250 to 264 and
    // pads the log to 600 bytes.
    for (int i = 79; i < offset; i += 80)
        log[i] = '\n';
    log += text;
    // Padding is added only when length exceeds the bytes already built; with the default 0 the
    // log ends right after text.
    if (log.size() < length)
        log += QByteArray(length - log.size(), '-');
    return log;
}

} // namespace

class TestXServerVersion : public QObject
{
    Q_OBJECT

private slots:
    void detect_data();
    void detect();
    void missingLog();
    void logIsADirectory();
    void driverNames_data();
    void driverNames();

private:
    // One temporary directory serves every slot. detect rewrites Xorg.0.log in it for each row,
    // missingLog names a file never created there, and logIsADirectory passes the directory
    // itself.
    QTemporaryDir dir;
};

void TestXServerVersion::detect_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<DriverModuleKind>("kind");
    QTest::addColumn<QByteArray>("moduleDir");
    QTest::addColumn<QByteArray>("printed");

    using K = DriverModuleKind;
    QTest::newRow("X Server 1.4.0") << QByteArray("\nX.Org X Server 1.4.0\nRelease Date: 2007\n")
                                    << K::X7_3 << modern << QByteArray("X Server version=1.4.0\n\n");
    QTest::newRow("X Server 1.5.2") << QByteArray("\nX.Org X Server 1.5.2\n") << K::Plain
                                    << modern << QByteArray("X Server version=1.5.2\n\n");
    QTest::newRow("X Server 1.21.1.7") << QByteArray("\nX.Org X Server 1.21.1.7\nX Protocol\n")
                                       << K::Plain << modern
                                       << QByteArray("X Server version=1.21.1\n\n");
    QTest::newRow("X Server 0.9.0") << QByteArray("X Server 0.9.0\n") << K::Legacy << x11r6
                                    << QByteArray("X Server version=0.9.0\n\n");
    QTest::newRow("X Server 2.4.0") << QByteArray("X Server 2.4.0\n") << K::X7_3 << modern
                                    << QByteArray("X Server version=2.4.0\n\n");

    // For System Version the rows expect 6.9 to give Legacy, 7.1 and 7.2 Plain, 7.3, 8.0 and 1.4
    // X7_3, and 1.3 Plain. 3.0.0 gives Plain yet the X11R6 directory, so kind and directory are
    // checked apart.
    QTest::newRow("System Version 6.9.0")
        << QByteArray("\nX Window System Version 6.9.0\n") << K::Legacy << x11r6
        << QByteArray("X system version=6.9.0\n\n");
    QTest::newRow("System Version 7.1.1")
        << QByteArray("\nX Window System Version 7.1.1\n") << K::Plain << modern
        << QByteArray("X system version=7.1.1\n\n");
    QTest::newRow("System Version 7.2.0") << QByteArray("System Version 7.2.0\n") << K::Plain
                                          << modern << QByteArray("X system version=7.2.0\n\n");
    QTest::newRow("System Version 7.3.0") << QByteArray("System Version 7.3.0\n") << K::X7_3
                                          << modern << QByteArray("X system version=7.3.0\n\n");
    QTest::newRow("System Version 8.0.0") << QByteArray("System Version 8.0.0\n") << K::X7_3
                                          << modern << QByteArray("X system version=8.0.0\n\n");
    QTest::newRow("System Version 1.3.0") << QByteArray("System Version 1.3.0\n") << K::Plain
                                          << modern << QByteArray("X system version=1.3.0\n\n");
    QTest::newRow("System Version 1.4.0") << QByteArray("System Version 1.4.0\n") << K::X7_3
                                          << modern << QByteArray("X system version=1.4.0\n\n");
    QTest::newRow("System Version 3.0.0") << QByteArray("System Version 3.0.0\n") << K::Plain
                                          << x11r6 << QByteArray("X system version=3.0.0\n\n");

    // The System Version line wins here even though the X Server line comes first in the log.
    QTest::newRow("both phrases: System Version decides")
        << QByteArray("X Server 1.4.0\nX Window System Version 6.9.0\n") << K::Legacy << x11r6
        << QByteArray("X system version=6.9.0\n\n");
    // These rows expect the log read in 256-byte chunks. At offset 300 the phrase lies whole in
    // bytes 256 to 511 and is found. At offset 250 it spans bytes 250 to 264, across the boundary,
    // so neither chunk holds it and only "\n" is printed with the Plain default.
    QTest::newRow("phrase in the second chunk")
        << logWithTextAt(300, "X Server 1.4.0\n", 600) << K::X7_3 << modern
        << QByteArray("X Server version=1.4.0\n\n");
    QTest::newRow("phrase across bytes 255 and 256 is found in neither chunk")
        << logWithTextAt(250, "X Server 1.4.0\n", 600) << K::Plain << modern << QByteArray("\n");
    // At offset 520 the phrase starts past byte 511, and the row expects no more than 512 bytes to
    // be looked at.
    QTest::newRow("phrase after byte 511 is not read")
        << logWithTextAt(520, "X Server 1.4.0\n") << K::Plain << modern << QByteArray("\n");
    // The length 18 keeps the two leading NUL bytes; without it the QByteArray would stop at the
    // first NUL and be empty.
    QTest::newRow("zero bytes before the phrase") << QByteArray("\0\0\nX Server 1.4.0\n", 18)
                                                  << K::X7_3 << modern
                                                  << QByteArray("X Server version=1.4.0\n\n");

    // A log under 256 bytes with no phrase leaves the second read returning 0 bytes, which the row
    // expects printed as "read failed 0"; the empty log gives the same.
    QTest::newRow("short log without a phrase: second chunk empty")
        << QByteArray("X.Org\n") << K::Plain << modern << QByteArray("read failed 0\n\n");
    QTest::newRow("empty log") << QByteArray() << K::Plain << modern
                               << QByteArray("read failed 0\n\n");
    // left(258) cuts the log right after the phrase: "System Version" ends at byte 253, two spaces
    // fill 254 and 255, and the second chunk holds only "\n\t", so no number follows anywhere.
    QTest::newRow("only blanks after the phrase")
        << logWithTextAt(240, "System Version  \n\t", 300) .left(258) << K::Plain << modern
        << QByteArray("\n");
    QTest::newRow("phrase ends the log") << QByteArray("X Server") << K::Plain << modern
                                         << QByteArray("\n");
    QTest::newRow("no number after the phrase") << QByteArray("System Version: unknown\n")
                                                << K::Plain << modern << QByteArray("\n");
    // "X Server 1." has a major number and nothing after the dot; the row expects the minor and
    // third numbers printed as 0 and the Plain kind.
    QTest::newRow("major number only: the minor counts as 0")
        << QByteArray("X Server 1.") << K::Plain << modern
        << QByteArray("X Server version=1.0.0\n\n");
    // "7. 3. 1" is expected to read as 7.3.1, blanks after each dot skipped, and 7.3 gives X7_3.
    QTest::newRow("blanks between the numbers as the scanner takes them")
        << QByteArray("System Version 7. 3. 1\n") << K::X7_3 << modern
        << QByteArray("X system version=7.3.1\n\n");
}

void TestXServerVersion::detect()
{
    QFETCH(QByteArray, log);
    QFETCH(DriverModuleKind, kind);
    QFETCH(QByteArray, moduleDir);
    QFETCH(QByteArray, printed);
    // isValid() is false when the temporary directory could not be created, so the row fails here
    // rather than at the write.
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Xorg.0.log");
    QFile file(path);
    // Truncate keeps a shorter row from inheriting bytes of a longer earlier row's log, and the
    // close flushes the file before detectXServerVersion reads it.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(log);
    file.close();

    OutputCapture capture;
    const DriverModuleChoice choice = detectXServerVersion(path.toLocal8Bit().constData());
    // The printed text and the returned choice are both compared, since a row can print the same
    // line for different kinds.
    QCOMPARE(capture.text().toUtf8(), printed);
    QCOMPARE(choice.kind, kind);
    QCOMPARE(QByteArray(choice.moduleDir), moduleDir);
}

void TestXServerVersion::missingLog()
{
    OutputCapture capture;
    const DriverModuleChoice choice =
        detectXServerVersion(dir.filePath("absent.log").toLocal8Bit().constData());
    // A file that cannot be opened prints "open failed" and still falls back to Plain with the
    // modern directory.
    QCOMPARE(capture.text().toUtf8(), QByteArray("open failed\n\n"));
    QCOMPARE(choice.kind, DriverModuleKind::Plain);
    QCOMPARE(QByteArray(choice.moduleDir), modern);
}

// A directory opens but cannot be read: no byte was read.
void TestXServerVersion::logIsADirectory()
{
    OutputCapture capture;
    const DriverModuleChoice choice = detectXServerVersion(dir.path().toLocal8Bit().constData());
    QCOMPARE(capture.text().toUtf8(), QByteArray("read failed 0\n\n"));
    QCOMPARE(choice.kind, DriverModuleKind::Plain);
    QCOMPARE(QByteArray(choice.moduleDir), modern);
}

void TestXServerVersion::driverNames_data()
{
    QTest::addColumn<DriverModuleKind>("kind");
    QTest::addColumn<QByteArray>("moduleDir");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("target");

    QTest::newRow("plain") << DriverModuleKind::Plain << modern
                           << QByteArray("zrvtouch_drv.so") << QByteArray("zrvtouch_drv.so");
    // Only X7_3 takes a source file with the .x7_3 suffix and installs it under the plain name;
    // Legacy uses the .o object name for both.
    QTest::newRow("X 7.3") << DriverModuleKind::X7_3 << modern
                           << QByteArray("zrvtouch_drv.so.x7_3") << QByteArray("zrvtouch_drv.so");
    QTest::newRow("legacy") << DriverModuleKind::Legacy << x11r6
                            << QByteArray("zrvtouch_drv.o") << QByteArray("zrvtouch_drv.o");
}

void TestXServerVersion::driverNames()
{
    QFETCH(DriverModuleKind, kind);
    QFETCH(QByteArray, moduleDir);
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, target);
    // Resets the global SetupSettings so every row starts from the same values before
    // setDriverModule fills in the names.
    initSetupSettings();
    // The column holds directory bytes, so they are mapped back to the library's constants here;
    // the last comparison then checks that those constants hold the same text.
    setDriverModule({kind, moduleDir == modern ? modernModuleDir : x11r6ModuleDir});
    QCOMPARE(QByteArray(SetupSettings.sourceDriverName), source);
    QCOMPARE(QByteArray(SetupSettings.targetDriverName), target);
    QCOMPARE(QByteArray(SetupSettings.driverModuleDir), moduleDir);
}

// Runs the slots without creating a QCoreApplication.
QTEST_APPLESS_MAIN(TestXServerVersion)
#include "tst_xserverversion.moc"
