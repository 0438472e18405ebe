// The one-step file replacement that every writer of a file other programs
// read goes through (the touch configuration, tapvue's settings rewrite, the
// X configuration, "/etc/rc.local", setup's copies): what it keeps of the
// file it replaces. Owners and bind mounts need root and a private mount
// namespace, so this runs in the test world, in its scratch space.
#include "filereplace.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString scratch = QStringLiteral("/tmp/.world/filereplace");

enum class Writer { Replace, Copy }; // replaceFileContents, replaceFileContentsWithMode

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

struct stat statOf(const QString &path)
{
    struct stat st {};
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        st.st_ino = 0;
    return st;
}

int write(Writer writer, const QString &path, const QByteArray &content, unsigned mode)
{
    const QByteArray name = QFile::encodeName(path);
    if (writer == Writer::Replace)
        return replaceFileContents(name.constData(), content.constData(), std::size_t(content.size()));
    return replaceFileContentsWithMode(name.constData(), content.constData(), std::size_t(content.size()), mode);
}

} // namespace

Q_DECLARE_METATYPE(Writer)

class TestFileReplace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void keeps_data();
    void keeps();
    void symbolicLinkAtPath_data();
    void symbolicLinkAtPath();
    void boundFileOnFullDisk_data();
    void boundFileOnFullDisk();

private:
    QStringList mounts;
};

void TestFileReplace::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("ZRV_IN_WORLD"))
        QSKIP("runs only inside the test world");
}

void TestFileReplace::init()
{
    QDir(scratch).removeRecursively();
    QVERIFY(QDir().mkpath(scratch));
}

void TestFileReplace::cleanup()
{
    for (const QString &mounted : std::as_const(mounts))
        QVERIFY2(umount2(QFile::encodeName(mounted).constData(), MNT_DETACH) == 0, strerror(errno));
    mounts.clear();
}

void TestFileReplace::keeps_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<QByteArray>("newContent");
    QTest::addColumn<bool>("owned");      // the file belongs to 123:456
    QTest::addColumn<bool>("bound");      // bind-mounted onto its path
    QTest::addColumn<bool>("readOnlyDir"); // its directory cannot be written
    QTest::addColumn<int>("modeAfter");
    QTest::addColumn<bool>("sameInode");
    QTest::addColumn<bool>("written");

    const QByteArray same = "old content\n";
    const QByteArray other = "new content, longer than the old\n";
    // The copy's mode is 0604 throughout; the file stands with 0640.
    QTest::newRow("same content: not written") << Writer::Replace << same << false << false << false << 0640
                                               << true << false;
    QTest::newRow("copy, same content: not written, mode set in place")
        << Writer::Copy << same << false << false << false << 0604 << true << false;
    QTest::newRow("new content: a new file with owner, group and mode kept")
        << Writer::Replace << other << true << false << false << 0640 << false << true;
    QTest::newRow("copy, new content: owner and group kept, the source's mode")
        << Writer::Copy << other << true << false << false << 0604 << false << true;
    QTest::newRow("shorter content") << Writer::Replace << QByteArray("x\n") << true << false << false << 0640
                                     << false << true;
    QTest::newRow("bind-mounted: rewritten in place") << Writer::Replace << other << true << true << false
                                                      << 0640 << true << true;
    QTest::newRow("bind-mounted, shorter content") << Writer::Replace << QByteArray("x\n") << false << true
                                                   << false << 0640 << true << true;
    QTest::newRow("copy, bind-mounted: rewritten in place with the source's mode")
        << Writer::Copy << other << false << true << false << 0604 << true << true;
    QTest::newRow("directory cannot be written: rewritten in place")
        << Writer::Replace << other << true << false << true << 0640 << true << true;
}

void TestFileReplace::keeps()
{
    QFETCH(Writer, writer);
    QFETCH(QByteArray, newContent);
    QFETCH(bool, owned);
    QFETCH(bool, bound);
    QFETCH(bool, readOnlyDir);
    QFETCH(int, modeAfter);
    QFETCH(bool, sameInode);
    QFETCH(bool, written);

    const QString dir = scratch + "/dir";
    const QString path = dir + "/file";
    QVERIFY(QDir().mkpath(dir));
    QString host = path;
    if (bound) {
        host = scratch + "/host";
        QVERIFY(writeFile(path, "the mount point's own\n"));
    }
    const QByteArray hostName = QFile::encodeName(host);
    QVERIFY(writeFile(host, "old content\n"));
    QVERIFY(chmod(hostName.constData(), 0640) == 0);
    if (owned)
        QVERIFY(chown(hostName.constData(), 123, 456) == 0);
    const QByteArray pathName = QFile::encodeName(path);
    if (bound) {
        QVERIFY2(mount(hostName.constData(), pathName.constData(), nullptr, MS_BIND, nullptr) == 0,
                 strerror(errno));
        mounts << path;
    }
    if (readOnlyDir) {
        // Root writes any directory: only a read-only mount stops it. The
        // file itself is bound back writable.
        const QByteArray dirName = QFile::encodeName(dir);
        QVERIFY(mount(dirName.constData(), dirName.constData(), nullptr, MS_BIND, nullptr) == 0);
        mounts.prepend(dir);
        QVERIFY(mount(nullptr, dirName.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0);
        QVERIFY(mount(pathName.constData(), pathName.constData(), nullptr, MS_BIND, nullptr) == 0);
        mounts.prepend(path);
        QVERIFY(mount(nullptr, pathName.constData(), nullptr, MS_REMOUNT | MS_BIND, nullptr) == 0);
    }
    const struct stat before = statOf(path);
    QVERIFY(before.st_ino != 0);

    QCOMPARE(write(writer, path, newContent, 0604), 1);
    QCOMPARE(contentOf(path), newContent);
    QCOMPARE(contentOf(host), newContent);
    const struct stat after = statOf(path);
    QCOMPARE(int(after.st_mode & 07777), modeAfter);
    QCOMPARE(after.st_uid, owned ? uid_t(123) : uid_t(0));
    QCOMPARE(after.st_gid, owned ? gid_t(456) : gid_t(0));
    QCOMPARE(after.st_ino == before.st_ino, sameInode);
    const bool modified = after.st_mtim.tv_sec != before.st_mtim.tv_sec
                          || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec || !sameInode;
    QCOMPARE(modified, written);
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"file"});
}

// replaceFileContents writes through a link (the touch configuration or
// "/etc/rc.local" may be one) and leaves the file it names alone when that
// holds the content already; a copy takes the link's place, whatever the
// file it names holds.
void TestFileReplace::symbolicLinkAtPath_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<QByteArray>("newContent");
    QTest::addColumn<bool>("linkStays");
    QTest::addColumn<bool>("targetWritten");
    QTest::newRow("replace: through the link") << Writer::Replace << QByteArray("new\n") << true << true;
    QTest::newRow("replace, same content: nothing written")
        << Writer::Replace << QByteArray("linked\n") << true << false;
    QTest::newRow("copy: the link is replaced") << Writer::Copy << QByteArray("new\n") << false << false;
    QTest::newRow("copy, same content: the link is replaced still")
        << Writer::Copy << QByteArray("linked\n") << false << false;
}

void TestFileReplace::symbolicLinkAtPath()
{
    QFETCH(Writer, writer);
    QFETCH(QByteArray, newContent);
    QFETCH(bool, linkStays);
    QFETCH(bool, targetWritten);
    const QString target = scratch + "/target";
    const QString link = scratch + "/link";
    QVERIFY(writeFile(target, "linked\n"));
    QVERIFY(QFile::link(target, link));
    const struct stat before = statOf(target);

    QCOMPARE(write(writer, link, newContent, 0644), 1);
    QCOMPARE(QFileInfo(link).isSymLink(), linkStays);
    QCOMPARE(contentOf(link), newContent);
    const struct stat after = statOf(target);
    QCOMPARE(contentOf(target), targetWritten ? newContent : QByteArray("linked\n"));
    QCOMPARE(after.st_ino == before.st_ino && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec
                 && after.st_mtim.tv_sec == before.st_mtim.tv_sec,
             !targetWritten);
}

// A file bind-mounted onto its path is rewritten in place: on a full disk the
// room for the longer content is not there, and the old content stays whole.
void TestFileReplace::boundFileOnFullDisk_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addRow("replace") << Writer::Replace;
    QTest::addRow("copy") << Writer::Copy;
}

void TestFileReplace::boundFileOnFullDisk()
{
    QFETCH(Writer, writer);
    const QString disk = scratch + "/disk";
    const QString host = disk + "/host";
    const QString path = scratch + "/file";
    QVERIFY(QDir().mkpath(disk));
    QVERIFY2(mount("zrvsmall", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=64k") == 0,
             strerror(errno));
    mounts.prepend(disk);
    const QByteArray old = "old content\n";
    QVERIFY(writeFile(host, old));
    QVERIFY(writeFile(path, "the mount point's own\n"));
    QFile filler(disk + "/filler");
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    QVERIFY(mount(QFile::encodeName(host).constData(), QFile::encodeName(path).constData(), nullptr,
                  MS_BIND, nullptr) == 0);
    mounts.prepend(path);

    QCOMPARE(write(writer, path, QByteArray(32 * 1024, 'n'), 0644), 0);
    QCOMPARE(contentOf(path), old);
    QCOMPARE(contentOf(host), old);
}

QTEST_GUILESS_MAIN(TestFileReplace)
#include "tst_filereplace.moc"
