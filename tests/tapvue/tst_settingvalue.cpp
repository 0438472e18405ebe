// The panel's rewrite of one key's value in a settings file, and the check
// box slot built on it. Runs in the test world: the panel reads
// /etc/zrvtsc.conf, and the read-only case mounts a directory.
#include "mywidgetview.h"
#include "outputcapture.h"
#include "touchdevice.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

namespace {

// Truncate empties an existing file first. The write succeeds only if every byte is written, so a
// short write counts as failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing file reads as "(missing)", which matches no expected content here. For example, a
    // deleted file fails the empty-file row instead of passing as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

int fileMode(const QString &path)
{
    struct stat status;
    // Only the permission, setuid, setgid and sticky bits (07777) are kept and the file type is
    // dropped. For example, st_mode 0100604 gives 0604; a failed stat gives -1.
    return stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

QStringList entries(const QString &directory)
{
    // Hidden and system entries are listed too, so a leftover temporary file of any name shows up
    // in the comparison.
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Makes a directory read-only for everybody, root included, while it lives.
class ReadOnlyMount {
public:
    explicit ReadOnlyMount(const QString &directory)
        : path(QFile::encodeName(directory))
    {
        // The directory is first bind-mounted onto itself, because a bind mount cannot be made
        // read-only in the same call; the read-only flag takes effect only through a remount of
        // that bind.
        mounted = mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0;
        // readOnly is set only when both calls succeed; callers check isReadOnly before relying on
        // it.
        readOnly = mounted
                   && mount(nullptr, path.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnlyMount()
    {
        // The bind mount is undone whenever it was made, even if the read-only remount failed.
        if (mounted)
            umount2(path.constData(), 0);
    }
    bool isReadOnly() const { return readOnly; }

private:
    QByteArray path;
    bool mounted = false;
    bool readOnly = false;
};

} // namespace

class TestSettingValue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void rewrite_data();
    void rewrite();
    void replacedInOneStep();
    void failureLeavesFileAlone_data();
    void failureLeavesFileAlone();
    void checkBoxes_data();
    void checkBoxes();

private:
    // The panel is built once and shared by every test function; cleanupTestCase destroys it.
    std::unique_ptr<MyWidgetView> panel;
    QTemporaryDir scratch;
};

void TestSettingValue::initTestCase()
{
    QVERIFY(scratch.isValid());
    // An interface without a controller: the panel's first scan touches nothing.
    QVERIFY(writeFile(QString::fromLatin1(tscConfigPath), "Calibrated=0\na1=0\nb1=0\nc1=0\na2=0\nb2=0\nc2=0\n"
                                                          "delta=0\ndeviceType=7\ndataformat=0\n"));
    OutputCapture quiet;
    panel = std::make_unique<MyWidgetView>();
}

void TestSettingValue::cleanupTestCase()
{
    panel.reset();
}

void TestSettingValue::rewrite_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // The key includes its separator, so the value is whatever follows "dataformat=" on the line.
    const QString dataformat = QStringLiteral("dataformat=");
    QTest::newRow("value replaced, other lines kept")
        << QByteArray("deviceType=1\ndataformat=0\nstabilityRange=3\n") << dataformat << "1"
        << QByteArray("deviceType=1\ndataformat=1\nstabilityRange=3\n");
    QTest::newRow("empty value after the key") << QByteArray("a=1\ndataformat=\nb=2\n") << dataformat << "0"
                                               << QByteArray("a=1\ndataformat=0\nb=2\n");
    QTest::newRow("old value a letter of the key") << QByteArray("dataformat=a\n") << dataformat << "1"
                                                   << QByteArray("dataformat=1\n");
    // The old value may repeat letters or the tail of the key. For example, "dataformat=mat="
    // becomes "dataformat=0", because everything after the key up to the line end is replaced.
    QTest::newRow("old value the key's last letters") << QByteArray("dataformat=mat=\n") << dataformat << "0"
                                                      << QByteArray("dataformat=0\n");
    QTest::newRow("longer old value dropped") << QByteArray("dataformat=12 # note\n") << dataformat << "1"
                                              << QByteArray("dataformat=1\n");
    // Text before the key stays, but everything after the old value goes too: "  # dataformat=0
    // old" becomes "  # dataformat=1".
    QTest::newRow("text before the key stays") << QByteArray("  # dataformat=0 old\n") << dataformat << "1"
                                               << QByteArray("  # dataformat=1\n");
    QTest::newRow("every matching line") << QByteArray("dataformat=0\nx=1\ndataformat=0\n") << dataformat << "1"
                                         << QByteArray("dataformat=1\nx=1\ndataformat=1\n");
    // Every line is written back ending in a single \n. A last line without one gets it, and CR LF
    // or lone CR endings become \n.
    QTest::newRow("last line without line end") << QByteArray("a=1\ndataformat=0") << dataformat << "1"
                                                << QByteArray("a=1\ndataformat=1\n");
    QTest::newRow("CR LF line ends") << QByteArray("a=1\r\ndataformat=0\r\nb=2\r\n") << dataformat << "1"
                                     << QByteArray("a=1\ndataformat=1\nb=2\n");
    QTest::newRow("CR line ends") << QByteArray("a=1\rdataformat=0\rb=2") << dataformat << "1"
                                  << QByteArray("a=1\ndataformat=1\nb=2\n");
    // The file is written back even when no line matches, which is why "a=1\r\nb=2" returns as
    // "a=1\nb=2\n".
    QTest::newRow("key missing: written back with line ends") << QByteArray("a=1\r\nb=2") << dataformat << "1"
                                                              << QByteArray("a=1\nb=2\n");
    QTest::newRow("blank lines kept") << QByteArray("a=1\n\n\ndataformat=0\n") << dataformat << "1"
                                      << QByteArray("a=1\n\n\ndataformat=1\n");
    // An empty file stays empty: no line end is added.
    QTest::newRow("empty file") << QByteArray() << dataformat << "1" << QByteArray();
    QTest::newRow("bytes outside ASCII kept") << QByteArray("APPath=/opt/t\xc3\xa4st\xff\ndataformat=1\n")
                                              << dataformat << "0"
                                              << QByteArray("APPath=/opt/t\xc3\xa4st\xff\ndataformat=0\n");
    // The key is matched as a case-sensitive regular expression: "." matches the X, but upper-case
    // DATAFORMAT is left as it was.
    QTest::newRow("key as a regular expression") << QByteArray("dataformat=0\ndXtaformat=0\nDATAFORMAT=0\n")
                                                 << "d.taformat=" << "1"
                                                 << QByteArray("dataformat=1\ndXtaformat=1\nDATAFORMAT=0\n");
    // The check box slot uses keys that end in a colon, and a rewrite of "rightbutton:" must leave
    // liftupbeep alone.
    QTest::newRow("check box key") << QByteArray("rightbutton:0x01\nliftupbeep:0x00\n") << "rightbutton:"
                                   << "0x00" << QByteArray("rightbutton:0x00\nliftupbeep:0x00\n");
}

void TestSettingValue::rewrite()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);

    const QString path = scratch.filePath(QStringLiteral("settings.conf"));
    QVERIFY(writeFile(path, before));
    // Mode 0604 is set before the rewrite and checked after it, so the rewritten file must keep
    // the original permissions.
    QVERIFY(chmod(QFile::encodeName(path).constData(), 0604) == 0);

    OutputCapture output;
    QVERIFY(panel->replaceSettingValue(path, key, value));
    // A successful rewrite prints nothing.
    QCOMPARE(output.text(), QString());
    QCOMPARE(readFile(path), after);
    QCOMPARE(fileMode(path), 0604);
    // settings.conf must be the only entry afterwards, so no helper file may be left beside it.
    QCOMPARE(entries(scratch.path()), QStringList{"settings.conf"});
}

// A reader that has the file open keeps reading the whole old content: the
// file is never emptied on the way.
void TestSettingValue::replacedInOneStep()
{
    const QString path = scratch.filePath(QStringLiteral("reader.conf"));
    const QByteArray old = "Calibrated=1\na1=ffffff9c\ndataformat=0\nXYSwap=1\n";
    QVERIFY(writeFile(path, old));
    // This descriptor is opened before the rewrite and read after it. It still sees the old bytes
    // only if the path is pointed at a new file, rather than the file it refers to being truncated
    // and refilled.
    const int reader = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(reader >= 0);

    QVERIFY(panel->replaceSettingValue(path, QStringLiteral("dataformat="), QStringLiteral("1")));
    // 256 bytes is more than the old content, so a single read returns all of it if it is intact.
    char seen[256] = {};
    const ssize_t got = read(reader, seen, sizeof seen);
    close(reader);
    QCOMPARE(QByteArray(seen, int(got)), old);
    QCOMPARE(readFile(path), QByteArray("Calibrated=1\na1=ffffff9c\ndataformat=1\nXYSwap=1\n"));
    // The scratch directory is shared, and the rewrite test expects settings.conf to be its only
    // entry.
    QVERIFY(QFile::remove(path));
}

void TestSettingValue::failureLeavesFileAlone_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("readOnlyPlace");

    QTest::newRow("missing file") << "missing.conf" << false;
    QTest::newRow("a directory, not a file") << "directory.conf" << false;
    QTest::newRow("file in a read-only place") << "zrvtsc.conf" << true;
}

void TestSettingValue::failureLeavesFileAlone()
{
    QFETCH(QString, name);
    QFETCH(bool, readOnlyPlace);

    QTemporaryDir place;
    QVERIFY(place.isValid());
    const QString path = place.filePath(name);
    const QByteArray content = "a=1\r\ndataformat=0\r\nb=2";
    // Only the read-only case gets a real file. The missing case leaves the place empty, and the
    // directory case puts a directory where the file would be.
    if (name.startsWith(QLatin1String("directory")))
        QVERIFY(QDir().mkdir(path));
    else if (readOnlyPlace)
        QVERIFY(writeFile(path, content));
    // The entries are taken before the call, so the comparison afterwards shows that a failing
    // rewrite creates nothing, even in the writable places.
    const QStringList before = entries(place.path());

    std::optional<ReadOnlyMount> mount;
    if (readOnlyPlace) {
        mount.emplace(place.path());
        // If the read-only remount cannot be made, the test stops here instead of running against
        // a writable place.
        QVERIFY(mount->isReadOnly());
    }

    OutputCapture output;
    QVERIFY(!panel->replaceSettingValue(path, QStringLiteral("dataformat="), QStringLiteral("1")));
    // Every failing case prints this same single line.
    QCOMPARE(output.text(), QStringLiteral("open file error\n"));
    QCOMPARE(entries(place.path()), before);
    if (readOnlyPlace)
        QCOMPARE(readFile(path), content);
}

void TestSettingValue::checkBoxes_data()
{
    QTest::addColumn<bool>("rightButton");
    QTest::addColumn<bool>("touchDownBeep");
    QTest::addColumn<bool>("liftUpBeep");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("all checked") << true << true << true
                                 << QByteArray("rightbutton:0x00\ntouchdownbeep:0x01\nliftupbeep:0x01\nother:5\n");
    QTest::newRow("none checked") << false << false << false
                                  << QByteArray("rightbutton:0x01\ntouchdownbeep:0x00\nliftupbeep:0x00\nother:5\n");
    QTest::newRow("mixed") << false << true << false
                           << QByteArray("rightbutton:0x01\ntouchdownbeep:0x01\nliftupbeep:0x00\nother:5\n");
}

// The slot writes "setting.txt" in the current directory from the boxes; the
// panel never makes them, and without them the file is left as it is.
void TestSettingValue::checkBoxes()
{
    QFETCH(bool, rightButton);
    QFETCH(bool, touchDownBeep);
    QFETCH(bool, liftUpBeep);
    QFETCH(QByteArray, after);

    QTemporaryDir place;
    QVERIFY(place.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(place.path()));
    // The old values 0x05 and an empty value, together with CR LF ends and no final line end, show
    // that values are replaced whole and line ends converted.
    const QByteArray before = "rightbutton:0x05\r\ntouchdownbeep:0x05\r\nliftupbeep:\r\nother:5";
    QVERIFY(writeFile(QStringLiteral("setting.txt"), before));

    OutputCapture output;
    // The panel was built without these boxes, so this first call, made while the pointers are
    // null, must leave the file as it is.
    QCOMPARE(panel->rightButtonCheckBox, nullptr);
    panel->checkBoxClicked();
    QCOMPARE(readFile(QStringLiteral("setting.txt")), before);

    QCheckBox boxes[3];
    boxes[0].setChecked(rightButton);
    boxes[1].setChecked(touchDownBeep);
    boxes[2].setChecked(liftUpBeep);
    panel->rightButtonCheckBox = &boxes[0];
    panel->touchDownBeepCheckBox = &boxes[1];
    panel->liftUpBeepCheckBox = &boxes[2];
    panel->checkBoxClicked();
    // The pointers are cleared right away, because the boxes are destroyed when this function
    // returns while the shared panel lives on.
    panel->rightButtonCheckBox = panel->touchDownBeepCheckBox = panel->liftUpBeepCheckBox = nullptr;

    QCOMPARE(output.text(), QString());
    QCOMPARE(readFile(QStringLiteral("setting.txt")), after);
    // The working directory is restored so that later tests do not run inside a removed directory.
    QVERIFY(QDir::setCurrent(previous));
}

QTEST_MAIN(TestSettingValue)
#include "tst_settingvalue.moc"
