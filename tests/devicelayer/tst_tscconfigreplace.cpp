// How /etc/zrvtsc.conf is replaced. The X input driver reads the file at any
// time, so a writer must never leave it truncated: a failed write reports 0 and
// keeps the old file, and a reader that has the old file open reads it whole.
#include "touchdevice.h"
#include "outputcapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The old file's text in the same key=value form the writers produce; after a failed write it must
// come back byte for byte, and readTscConfig must still parse APPath=/old from it.
const QByteArray oldText = "Calibrated=1\na1=5\nb1=0\nc1=0\na2=0\nb2=5\nc2=0\ndelta=1\n"
                           "deviceType=0\ndataformat=1\nstabilityRange=3\nAPPath=/old\n"
                           "CalPChk=1\nLeavebyBack=0\nXYSwap=0\n";

// A record unlike oldText: value-initialised, so every field not set here is zero. a1 is negative
// so the written file shows it as 32-bit hex, -100 giving ffffff9c (see symbolicLinkKept), and
// APPath "/new" is what openReaderKeepsOldContent reads back.
TscConfig newRecord()
{
    TscConfig c{};
    c.Calibrated = 1;
    c.a1 = -100;
    c.delta = 7;
    c.stabilityRange = 3;
    strcpy(c.APPath, "/new");
    return c;
}

bool writeFile(const char *path, const QByteArray &text)
{
    QFile file(path);
    // True only when the open succeeds and write accepts every byte, so a short write counts as a
    // failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

QByteArray fileText(const char *path)
{
    QFile file(path);
    // A marker rather than an empty array, so QCOMPARE prints it when the file is missing or is a
    // directory.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// The names in /etc that belong to the configuration file or to a temporary
// copy of it.
QStringList configNames()
{
    // Hidden and System widen the listing, so a leftover temporary copy is counted whatever kind
    // of entry it is.
    return QDir("/etc").entryList({"zrvtsc.conf*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

mode_t filePermissions(const char *path)
{
    struct stat st {};
    // stat follows links, so for the link test this is the target's mode; masking with 07777 drops
    // the file-type bits, and -1 stands for a missing file, which no expected mode equals.
    return stat(path, &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

// Runs one of the two writers and returns its result: 1 when the file was replaced, 0 when the
// write failed. The head writer gets coefficients 1 to 7, so its file starts with a1=1.
int writeWith(bool headWriter)
{
    if (headWriter) {
        const int coefficients[7] = {1, 2, 3, 4, 5, 6, 7};
        return writeTscConfigHead(1, coefficients, USB, 1);
    }
    const TscConfig record = newRecord();
    return writeTscConfig(&record);
}

// Three ways to make replacing the file fail: /etc remounted read-only, /etc a tiny full tmpfs, or
// a directory standing at the config path.
enum class Failure { ReadOnly, Full, DirectoryInTheWay };

} // namespace

// Lets QTest::addColumn and QFETCH carry the enum.
Q_DECLARE_METATYPE(Failure)

class TscConfigReplaceTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void permissions_data();
    void permissions();
    void openReaderKeepsOldContent();
    void symbolicLinkKept();

private:
    // Set once a test has mounted over /etc, so cleanup unmounts only then and no mount reaches
    // the next test.
    bool etcMounted = false;
    mode_t savedUmask = 0;
};

void TscConfigReplaceTest::init()
{
    // umask cannot be read without setting it: set a value to learn the old mask, then put it back
    // at once.
    savedUmask = umask(022);
    umask(savedUmask);
}

void TscConfigReplaceTest::cleanup()
{
    // Unmount first, so the removal below acts on the real /etc, where the read-only case wrote
    // its old file before the bind mount.
    if (etcMounted) {
        QCOMPARE(umount2("/etc", 0), 0);
        etcMounted = false;
    }
    umask(savedUmask);
    // The path is a directory in the directory-in-the-way case and a file or link otherwise; both
    // removals run because the kind is not known here.
    QDir(tscConfigPath).removeRecursively();
    QFile::remove(tscConfigPath);
}

void TscConfigReplaceTest::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<bool>("headWriter");

    QTest::newRow("read-only /etc") << Failure::ReadOnly << false;
    QTest::newRow("read-only /etc, head writer") << Failure::ReadOnly << true;
    QTest::newRow("/etc full") << Failure::Full << false;
    QTest::newRow("/etc full, head writer") << Failure::Full << true;
    QTest::newRow("directory in the way") << Failure::DirectoryInTheWay << false;
}

void TscConfigReplaceTest::failedWriteKeepsOldFile()
{
    QFETCH(Failure, failure);
    QFETCH(bool, headWriter);

    const char *oldPath = tscConfigPath;
    QByteArray keptPath = QByteArray(tscConfigPath) + "/kept";
    switch (failure) {
    case Failure::ReadOnly:
        QVERIFY(writeFile(tscConfigPath, oldText));
        // A bind mount cannot be made read-only in the call that creates it, so /etc is bound onto
        // itself and then remounted read-only in a second call.
        QVERIFY2(mount("/etc", "/etc", nullptr, MS_BIND, nullptr) == 0, strerror(errno));
        etcMounted = true;
        QVERIFY2(mount(nullptr, "/etc", nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0,
                 strerror(errno));
        break;
    case Failure::Full: {
        // One page: the old file fills it, so the new content finds no room.
        QVERIFY2(mount("zrvfull", "/etc", "tmpfs", 0, "size=4k,mode=755") == 0, strerror(errno));
        etcMounted = true;
        QVERIFY(writeFile(tscConfigPath, oldText));
        QFile filler("/etc/filler");
        // Unbuffered so each write reaches the tmpfs and the loop stops at the first one that
        // finds no room.
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        while (filler.write(QByteArray(512, 'f')) > 0) {
        }
        break;
    }
    case Failure::DirectoryInTheWay:
        // With a directory at the config path, the writer can neither open it as a file nor
        // replace it; the old text sits in a file inside it.
        QVERIFY(QDir().mkpath(tscConfigPath));
        QVERIFY(writeFile(keptPath.constData(), oldText));
        oldPath = keptPath.constData();
        break;
    }

    OutputCapture output;
    QCOMPARE(writeWith(headWriter), 0);
    QCOMPARE(output.bytes(), QByteArray("open /etc/zrvtsc.conf error\n"));
    QCOMPARE(fileText(oldPath), oldText);
    // Exactly the one name: a failed write must leave no temporary copy in /etc.
    QCOMPARE(configNames(), QStringList{"zrvtsc.conf"});

    TscConfig read{};
    // In the directory case the path holds no configuration to read back.
    if (failure != Failure::DirectoryInTheWay) {
        QCOMPARE(readTscConfig(&read), 1);
        QCOMPARE(QByteArray(read.APPath), QByteArray("/old"));
    }
}

void TscConfigReplaceTest::permissions_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("expected");

    QTest::newRow("existing 0640 stays") << true << 0640 << 022 << 0640;
    // Existing files keep their mode whatever the umask; new files get 0666 less the umask, e.g.
    // 0666 & ~027 = 0640.
    QTest::newRow("existing 0664 not narrowed by the umask") << true << 0664 << 077 << 0664;
    QTest::newRow("existing 0600 not widened by the umask") << true << 0600 << 0 << 0600;
    QTest::newRow("new under umask 022") << false << 0 << 022 << 0644;
    QTest::newRow("new under umask 027") << false << 0 << 027 << 0640;
    QTest::newRow("new under umask 0") << false << 0 << 0 << 0666;
}

void TscConfigReplaceTest::permissions()
{
    QFETCH(bool, existing);
    QFETCH(int, mode);
    QFETCH(int, mask);
    QFETCH(int, expected);

    if (existing) {
        QVERIFY(writeFile(tscConfigPath, oldText));
        QCOMPARE(chmod(tscConfigPath, mode_t(mode)), 0);
    }
    umask(mode_t(mask));
    // The second pass finds the file the first pass wrote, so in the "new" rows it checks that the
    // head writer keeps the mode the record writer created.
    for (bool headWriter : {false, true}) {
        QCOMPARE(writeWith(headWriter), 1);
        QCOMPARE(filePermissions(tscConfigPath), mode_t(expected));
        QCOMPARE(configNames(), QStringList{"zrvtsc.conf"});
    }
}

void TscConfigReplaceTest::openReaderKeepsOldContent()
{
    QVERIFY(writeFile(tscConfigPath, oldText));
    QFile reader(tscConfigPath);
    // Opened before the write and unbuffered, so readAll reads from this handle's file only after
    // the write; it sees the old text only if the writer replaced the file rather than rewriting
    // it in place.
    QVERIFY(reader.open(QIODevice::ReadOnly | QIODevice::Unbuffered));

    QCOMPARE(writeWith(false), 1);

    QCOMPARE(reader.readAll(), oldText);
    TscConfig read{};
    // A fresh open after the write must see the new record.
    QCOMPARE(readTscConfig(&read), 1);
    QCOMPARE(QByteArray(read.APPath), QByteArray("/new"));
    QCOMPARE(read.a1, -100);
}

// An administrator's link stays a link, and the file it names gets the new
// content and keeps its permissions.
void TscConfigReplaceTest::symbolicLinkKept()
{
    const char target[] = "/etc/zrvlinked/zrvtsc.conf";
    QVERIFY(QDir().mkpath("/etc/zrvlinked"));
    QVERIFY(writeFile(target, oldText));
    QCOMPARE(chmod(target, 0640), 0);
    // A relative link, resolved from /etc to /etc/zrvlinked/zrvtsc.conf.
    QCOMPARE(symlink("zrvlinked/zrvtsc.conf", tscConfigPath), 0);

    for (bool headWriter : {false, true}) {
        QCOMPARE(writeWith(headWriter), 1);
        const QFileInfo link{QString::fromLatin1(tscConfigPath)};
        QVERIFY(link.isSymLink());
        QCOMPARE(link.symLinkTarget(), QStringLiteral("/etc/zrvlinked/zrvtsc.conf"));
        QVERIFY(fileText(target).startsWith(headWriter ? "Calibrated=1\na1=1\n" : "Calibrated=1\na1=ffffff9c\n"));
        QCOMPARE(filePermissions(target), mode_t(0640));
        // Only the target itself in its directory: no temporary copy left beside it.
        QCOMPARE(QDir("/etc/zrvlinked").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"zrvtsc.conf"});
    }
    // cleanup removes the link at the config path but not this directory.
    QVERIFY(QDir("/etc/zrvlinked").removeRecursively());
}

QTEST_GUILESS_MAIN(TscConfigReplaceTest)
#include "tst_tscconfigreplace.moc"
