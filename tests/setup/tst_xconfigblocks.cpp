// The script blocks of the X configuration file and "/etc/rc.local", checked
// against hand-written expected files in data/.
#include "setupsettings.h"
#include "outputcapture.h"
#include "touchdevice.h"
#include "xconfigblocks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>

namespace {

QByteArray fixture(const QString &name)
{
    // The file is read from the data directory below a build-time string macro. qFatal ends the
    // whole run on a missing fixture instead of failing a single row.
    QFile file(QStringLiteral(ZRV_TESTS_DIR "/data/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    // "<missing>" stands for an unopenable path, so a comparison with any fixture fails instead of
    // matching an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // Truncate lets a path be rewritten by a later row or test without leftover bytes from longer
    // content.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// The settings the blocks are made from, packed into one table column.
struct BlockSettings {
    int deviceInterface = USB;
    int imouse = 0;
    int epc = 0;
    int RtmLBtn = 0;
    int RevRelease = 0;
    int poll = 0;
    int pnp = 0;
    int devon = 0;
};

// Resets the shared settings first so fields not listed return to their starting values. It then
// copies the eight fields into SetupSettings, from which the block functions take their output.
void apply(const BlockSettings &b)
{
    initSetupSettings();
    SetupSettings.deviceInterface = b.deviceInterface;
    SetupSettings.imouse = b.imouse;
    SetupSettings.epc = b.epc;
    SetupSettings.RtmLBtn = b.RtmLBtn;
    SetupSettings.RevRelease = b.RevRelease;
    SetupSettings.poll = b.poll;
    SetupSettings.pnp = b.pnp;
    SetupSettings.devon = b.devon;
}

// The settings of "xorg-one-layout.usb-mouse-epc.expected".
BlockSettings usbMouseEpc()
{
    BlockSettings b;
    b.imouse = 1;
    b.epc = 1;
    b.RtmLBtn = 1;
    b.RevRelease = 2;
    b.poll = 3;
    b.pnp = 4;
    b.devon = 5;
    return b;
}

// Table markers only: noFile writes nothing before the call; aDirectory makes directories at both
// paths.
const char *const noFile = "<missing>";
const char *const aDirectory = "<directory>"; // opens, but does not read

} // namespace

// Registers the struct with the meta-type system so it can be a data column read by QFETCH.
Q_DECLARE_METATYPE(BlockSettings)

class TestXConfigBlocks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void insert_data();
    void insert();
    void insertTwice();
    void insertKeepsUnreadableFile();
    void insertCannotWrite();
    void insertMakesNoFileOthersMayWrite_data();
    void insertMakesNoFileOthersMayWrite();
    void remove_data();
    void remove();
    void removeTakesBackInsert_data();
    void removeTakesBackInsert();
    void removeMissingFile();
    void removeUnreadableFile();
    void replaceKeepsModeAndLink();
    void replaceIsRemoveThenInsert_data();
    void replaceIsRemoveThenInsert();
    void replaceLeavesSameContentAlone_data();
    void replaceLeavesSameContentAlone();

private:
    QTemporaryDir dir;
    // The target file inside the temporary directory, shared by every test and rebuilt in init.
    QString path;
};

// Each test starts with no "xorg.conf" and default settings, so a missing-file row really finds
// none.
void TestXConfigBlocks::init()
{
    QVERIFY(dir.isValid());
    path = dir.filePath("xorg.conf");
    QFile::remove(path);
    apply({});
}

void TestXConfigBlocks::insert_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<BlockSettings>("settings");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QByteArray>("printed");

    const BlockSettings mouseEpc = usbMouseEpc();
    BlockSettings ps2Mouse;
    ps2Mouse.deviceInterface = PS2;
    ps2Mouse.imouse = 1;

    QTest::newRow("one layout, USB") << "xorg-one-layout.conf" << BlockSettings()
                                     << "xorg-one-layout.usb.expected" << QByteArray();
    QTest::newRow("one layout, USB, mouse and epc")
        << "xorg-one-layout.conf" << mouseEpc << "xorg-one-layout.usb-mouse-epc.expected"
        << QByteArray();
    // PS2 with imouse 1 is expected to leave out the mouse lines that USB with imouse writes.
    QTest::newRow("one layout, PS2: no mouse lines")
        << "xorg-one-layout.conf" << ps2Mouse << "xorg-one-layout.ps2-mouse.expected"
        << QByteArray();
    QTest::newRow("two layouts, CR LF, no last line end")
        << "xorg-two-layouts.conf" << BlockSettings() << "xorg-two-layouts.usb.expected"
        << QByteArray();
    QTest::newRow("unrecognised headers, indented EndSection")
        << "xorg-odd-layouts.conf" << BlockSettings() << "xorg-odd-layouts.usb.expected"
        << QByteArray();
    QTest::newRow("indented EndSection of the last section")
        << "xorg-indented-last.conf" << BlockSettings() << "xorg-indented-last.usb.expected"
        << QByteArray();
    QTest::newRow("no layout") << "xorg-no-layout.conf" << BlockSettings()
                               << "xorg-no-layout.usb.expected" << QByteArray();
    QTest::newRow("empty file") << "" << BlockSettings() << "section-only.usb.expected"
                                << QByteArray();
    // The read step fails and prints its message, yet the call still returns true and the file is
    // created holding only the section.
    QTest::newRow("missing file is created") << noFile << BlockSettings()
                                             << "section-only.usb.expected"
                                             << QByteArray("open target file error\n");
}

void TestXConfigBlocks::insert()
{
    QFETCH(QString, input);
    QFETCH(BlockSettings, settings);
    QFETCH(QString, expected);
    QFETCH(QByteArray, printed);
    // An empty input string writes an empty file; noFile writes nothing, so the path does not
    // exist.
    if (input != noFile)
        writeFile(path, input.isEmpty() ? QByteArray() : fixture(input));
    apply(settings);

    OutputCapture capture;
    // Every row must return true, including the missing-file row that prints an error.
    const bool written = insertScriptBlocks(serverLayoutHeader, path.toLocal8Bit().constData());
    QCOMPARE(capture.text().toUtf8(), printed);
    QVERIFY(written);
    QCOMPARE(contentOf(path), fixture(expected));
}

// A second insert adds a second set of blocks rather than leaving the file as it was. One removal
// then brings back the original, so removal takes out every marked block, not just the last.
void TestXConfigBlocks::insertTwice()
{
    writeFile(path, fixture("xorg-one-layout.conf"));
    QVERIFY(insertScriptBlocks(serverLayoutHeader, path.toLocal8Bit().constData()));
    QVERIFY(insertScriptBlocks(serverLayoutHeader, path.toLocal8Bit().constData()));
    QCOMPARE(contentOf(path), fixture("xorg-one-layout.twice.expected"));

    QVERIFY(removeScriptBlocks(path.toLocal8Bit().constData()));
    QCOMPARE(contentOf(path), fixture("xorg-one-layout.conf"));
}

// A path that opens but does not read (here a directory) is not replaced by
// the blocks alone.
void TestXConfigBlocks::insertKeepsUnreadableFile()
{
    const QString unreadable = dir.filePath("unreadable");
    QVERIFY(QDir(dir.path()).mkpath("unreadable"));
    OutputCapture capture;
    // The directory opens but does not read, so the call fails after printing, and the path is
    // still a directory, not replaced by a file of blocks.
    QVERIFY(!insertScriptBlocks(serverLayoutHeader, unreadable.toLocal8Bit().constData()));
    QCOMPARE(capture.text().toUtf8(), QByteArray("open target file error\n"));
    QVERIFY(QFileInfo(unreadable).isDir());
}

void TestXConfigBlocks::insertCannotWrite()
{
    const QString nowhere = dir.filePath("no-such-dir/xorg.conf");
    OutputCapture capture;
    QVERIFY(!insertScriptBlocks(serverLayoutHeader, nowhere.toLocal8Bit().constData()));
    // Both messages in order: the read of the missing target fails, then opening it for writing
    // fails because its directory does not exist.
    QCOMPARE(capture.text().toUtf8(), QByteArray("open target file error\nopen file error\n"));
    QVERIFY(!QFileInfo::exists(nowhere));
}

// An install that makes the X configuration makes it as the X packages
// ship theirs, whatever the umask; a file already there keeps its mode.
void TestXConfigBlocks::insertMakesNoFileOthersMayWrite_data()
{
    QTest::addColumn<int>("umaskValue");
    QTest::addColumn<int>("modeBefore"); // -1: no file yet
    QTest::addColumn<int>("modeAfter");
    // 0644 under both 000 and 077 shows the mode is set on creation and not left to the umask.
    QTest::newRow("made under umask 000") << 0 << -1 << 0644;
    QTest::newRow("made under umask 077") << 077 << -1 << 0644;
    // An existing file keeps its 0600 even though umask 000 would allow more.
    QTest::newRow("an administrator's, 0600, under umask 000") << 0 << 0600 << 0600;
}

void TestXConfigBlocks::insertMakesNoFileOthersMayWrite()
{
    QFETCH(int, umaskValue);
    QFETCH(int, modeBefore);
    QFETCH(int, modeAfter);
    const QByteArray name = path.toLocal8Bit();
    if (modeBefore >= 0) {
        writeFile(path, fixture("xorg-one-layout.conf"));
        QVERIFY(chmod(name.constData(), mode_t(modeBefore)) == 0);
    }

    OutputCapture capture;
    // The umask is restored right after the call so later tests create files as before.
    const mode_t saved = umask(mode_t(umaskValue));
    const bool written = insertScriptBlocks(serverLayoutHeader, name.constData());
    umask(saved);
    QVERIFY(written);
    struct stat st;
    QVERIFY(stat(name.constData(), &st) == 0);
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type bits of
    // st_mode.
    QCOMPARE(int(st.st_mode & 07777), modeAfter);
}

void TestXConfigBlocks::remove_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("old, mixed and lone markers; markers with extra blanks stay")
        << "rc-markers.local"
        << "rc-markers.expected";
    QTest::newRow("start marker without an end keeps the lines after it")
        << "unclosed-start.conf"
        << "unclosed-start.expected";
    QTest::newRow("no markers: line ends become line feeds") << "line-ends.conf"
                                                             << "line-ends.expected";
    // An expected file from an insert serves as input, and removal must give back the original
    // configuration byte for byte.
    QTest::newRow("blocks of one insert") << "xorg-one-layout.usb-mouse-epc.expected"
                                          << "xorg-one-layout.conf";
    QTest::newRow("blocks in two layouts") << "xorg-two-layouts.usb.expected"
                                           << "xorg-two-layouts.usb.expected-removed";
}

void TestXConfigBlocks::remove()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    writeFile(path, fixture(input));
    OutputCapture capture;
    // A successful removal prints nothing.
    QVERIFY(removeScriptBlocks(path.toLocal8Bit().constData()));
    QCOMPARE(capture.text().toUtf8(), QByteArray());
    QCOMPARE(contentOf(path), fixture(expected));
}

void TestXConfigBlocks::removeTakesBackInsert_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("one layout") << "xorg-one-layout.conf";
    QTest::newRow("odd layouts") << "xorg-odd-layouts.conf";
    QTest::newRow("no layout") << "xorg-no-layout.conf";
}

void TestXConfigBlocks::removeTakesBackInsert()
{
    QFETCH(QString, input);
    writeFile(path, fixture(input));
    QVERIFY(insertScriptBlocks(serverLayoutHeader, path.toLocal8Bit().constData()));
    // The insert must change the file; otherwise the round trip proves nothing.
    QVERIFY(contentOf(path) != fixture(input));
    QVERIFY(removeScriptBlocks(path.toLocal8Bit().constData()));
    QCOMPARE(contentOf(path), fixture(input));
}

void TestXConfigBlocks::removeMissingFile()
{
    OutputCapture capture;
    const bool removed = removeScriptBlocks(path.toLocal8Bit().constData());
    // errno is saved at once, before QVERIFY or QCOMPARE can change it. The printed message must
    // leave ENOENT from the failed open in place.
    const int error = errno;
    QVERIFY(!removed);
    QCOMPARE(error, ENOENT);
    QCOMPARE(capture.text().toUtf8(), QByteArray("open source file error\n"));
    QVERIFY(!QFileInfo::exists(path));
}

void TestXConfigBlocks::removeUnreadableFile()
{
    OutputCapture capture;
    // The temporary directory itself is the path, so the open fails with EISDIR.
    const bool removed = removeScriptBlocks(dir.path().toLocal8Bit().constData());
    const int error = errno;
    QVERIFY(!removed);
    QCOMPARE(error, EISDIR);
    QCOMPARE(capture.text().toUtf8(), QByteArray("open source file error\n"));
    QVERIFY(QFileInfo(dir.path()).isDir());
    // Printed onto a full disk, the line fails too, but the reason stays.
    const QByteArray path = dir.path().toLocal8Bit();
    // The child returns 0 on success or the errno left by the call. EISDIR back means the failed
    // print did not overwrite the reason.
    QCOMPARE(inChildWithFullOutput([&] { return removeScriptBlocks(path.constData()) ? 0 : errno; }), EISDIR);
}

// The file is replaced whole, with its permissions; through a symbolic link
// the file it names is replaced and the link stays.
void TestXConfigBlocks::replaceKeepsModeAndLink()
{
    const QString target = dir.filePath("rc.local.real");
    const QString link = dir.filePath("rc.local");
    writeFile(target, fixture("rc-markers.local"));
    QVERIFY(chmod(target.toLocal8Bit().constData(), 0750) == 0);
    QFile::remove(link);
    // rc.local becomes a symbolic link to rc.local.real, so the removal is done through the link.
    QVERIFY(QFile::link(target, link));

    QVERIFY(removeScriptBlocks(link.toLocal8Bit().constData()));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(contentOf(target), fixture("rc-markers.expected"));
    struct stat st;
    QVERIFY(stat(target.toLocal8Bit().constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0750));
    // Exactly two entries, the link and the target, so no temporary or backup file is left in the
    // directory.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}

// The install's one pass leaves what the removal and then the insertion
// leave, and prints what they print, whatever the file holds.
void TestXConfigBlocks::replaceIsRemoveThenInsert_data()
{
    QTest::addColumn<QString>("input"); // a fixture, "" for an empty file, or noFile
    QTest::addColumn<BlockSettings>("settings");

    const BlockSettings mouseEpc = usbMouseEpc();
    BlockSettings ps2;
    ps2.deviceInterface = PS2;

    QTest::newRow("no blocks yet") << "xorg-one-layout.conf" << BlockSettings();
    QTest::newRow("blocks of an install with other settings")
        << "xorg-one-layout.usb-mouse-epc.expected" << BlockSettings();
    QTest::newRow("blocks of the same settings") << "xorg-one-layout.usb-mouse-epc.expected" << mouseEpc;
    QTest::newRow("two layouts with blocks, PS2") << "xorg-two-layouts.usb.expected" << ps2;
    QTest::newRow("odd layouts") << "xorg-odd-layouts.conf" << mouseEpc;
    QTest::newRow("old, mixed and lone markers") << "rc-markers.local" << BlockSettings();
    QTest::newRow("start marker without an end") << "unclosed-start.conf" << BlockSettings();
    QTest::newRow("CR LF line ends") << "line-ends.conf" << BlockSettings();
    QTest::newRow("empty file") << "" << BlockSettings();
    QTest::newRow("missing file") << noFile << BlockSettings();
    QTest::newRow("a file that does not read") << aDirectory << BlockSettings();
}

void TestXConfigBlocks::replaceIsRemoveThenInsert()
{
    QFETCH(QString, input);
    QFETCH(BlockSettings, settings);
    // A second file that receives the removal and then the insertion, for comparison with one
    // replace call on path.
    const QString stepwise = dir.filePath("stepwise.conf");
    QFile::remove(stepwise);
    if (input == aDirectory) {
        // Both paths become directories, so both ways face a file that opens but does not read.
        QVERIFY(QDir().mkpath(path) && QDir().mkpath(stepwise));
    } else if (input != noFile) {
        writeFile(path, input.isEmpty() ? QByteArray() : fixture(input));
        writeFile(stepwise, input.isEmpty() ? QByteArray() : fixture(input));
    }
    apply(settings);

    OutputCapture stepwiseCapture;
    // The result is ignored: for a missing file the removal fails and prints, yet the insertion
    // still runs, and replace must print the same.
    removeScriptBlocks(stepwise.toLocal8Bit().constData());
    const bool stepwiseWritten = insertScriptBlocks(serverLayoutHeader, stepwise.toLocal8Bit().constData());
    const QString stepwisePrinted = stepwiseCapture.text();
    OutputCapture capture;
    const bool written = replaceScriptBlocks(serverLayoutHeader, path.toLocal8Bit().constData());

    QCOMPARE(capture.text(), stepwisePrinted);
    QCOMPARE(written, stepwiseWritten);
    // Every row succeeds except the directory one.
    QCOMPARE(written, input != aDirectory);
    QCOMPARE(contentOf(path), contentOf(stepwise));
    QCOMPARE(QFileInfo(path).isDir(), input == aDirectory);
    // Clears the directories of the last row; plain files are removed at the start of the next row
    // and in init.
    QDir(path).removeRecursively();
    QDir(stepwise).removeRecursively();
}

// A file that already holds what the pass would leave is not written: the
// same inode, the same modification time.
void TestXConfigBlocks::replaceLeavesSameContentAlone_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<BlockSettings>("settings");

    const BlockSettings mouseEpc = usbMouseEpc();
    QTest::newRow("one layout, USB") << "xorg-one-layout.usb.expected" << BlockSettings();
    QTest::newRow("one layout, USB, mouse and epc") << "xorg-one-layout.usb-mouse-epc.expected" << mouseEpc;
    QTest::newRow("two layouts") << "xorg-two-layouts.usb.expected" << BlockSettings();
}

void TestXConfigBlocks::replaceLeavesSameContentAlone()
{
    QFETCH(QString, input);
    QFETCH(BlockSettings, settings);
    // Each input is exactly what an insert with the row's settings leaves, so the pass has nothing
    // to change.
    writeFile(path, fixture(input));
    apply(settings);
    struct stat before;
    QVERIFY(stat(path.toLocal8Bit().constData(), &before) == 0);

    OutputCapture capture;
    // Nothing is printed when the content is already right.
    QVERIFY(replaceScriptBlocks(serverLayoutHeader, path.toLocal8Bit().constData()));
    QCOMPARE(capture.text(), QString());
    QCOMPARE(contentOf(path), fixture(input));
    struct stat after;
    QVERIFY(stat(path.toLocal8Bit().constData(), &after) == 0);
    // The same inode and the same modification time to the nanosecond show that the file was
    // neither replaced nor rewritten in place.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// No QApplication with widgets is needed; only file functions are called.
QTEST_GUILESS_MAIN(TestXConfigBlocks)
#include "tst_xconfigblocks.moc"
