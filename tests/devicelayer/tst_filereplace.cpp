// The one-step file replacement that every writer of a file other programs
// read goes through (the touch configuration, tapvue's settings rewrite, the
// X configuration, "/etc/rc.local", setup's copies): what it keeps of the
// file it replaces. Owners and bind mounts need root and a private mount
// namespace, so this runs in the test world, in its scratch space.
#include "filereplace.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Set in the child that runs a write: the interposed write below lets this
// many more bytes through, then fails once with EIO, as a disk may fail
// whatever room was reserved on it. -1: writes pass.
long bytesBeforeIoError = -1;

// A call that succeeds may still change errno. Once the I/O error is given,
// each write that succeeds does, so that only an errno kept from the failure
// still says why.
bool ioErrorGiven = false;

} // namespace

extern "C" ssize_t write(int fd, const void *data, size_t size)
{
    static const auto realWrite =
        reinterpret_cast<ssize_t (*)(int, const void *, size_t)>(dlsym(RTLD_NEXT, "write"));
    if (bytesBeforeIoError == 0) {
        bytesBeforeIoError = -1;
        ioErrorGiven = true;
        errno = EIO;
        return -1;
    }
    if (bytesBeforeIoError > 0)
        size = std::min(size, static_cast<size_t>(bytesBeforeIoError));
    const ssize_t written = realWrite(fd, data, size);
    if (bytesBeforeIoError > 0 && written > 0)
        bytesBeforeIoError -= written;
    if (ioErrorGiven && written >= 0)
        errno = EAGAIN;
    return written;
}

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

int writeWith(Writer writer, const QString &path, const QByteArray &content, unsigned mode)
{
    const QByteArray name = QFile::encodeName(path);
    if (writer == Writer::Replace)
        return replaceFileContents(name.constData(), content.constData(), std::size_t(content.size()));
    return replaceFileContentsWithMode(name.constData(), content.constData(), std::size_t(content.size()), mode);
}

const uid_t otherUser = 789;

// Where a write stops after its first 16 bytes: at a file size limit, or at
// an I/O error (the interposed write above).
enum class Stop { Never, AtSizeLimit, AtIoError };
const int bytesBeforeStop = 16;

// The write as a program that is not root runs it, or one that stops part
// way: in a child process, so that neither sticks to the test. Its result, or
// -1 when the child failed; error gets errno after a failed write.
int writeInChild(Writer writer, const QString &path, const QByteArray &content, unsigned mode, bool asOtherUser,
                 Stop stop, int &error)
{
    // The child's exit status: 1 for a write done, 2 + errno for one failed,
    // childFailed and above when it could not start the write.
    const int childFailed = 200;
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (stop == Stop::AtSizeLimit) {
            signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
            const rlimit limit{bytesBeforeStop, bytesBeforeStop};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(childFailed);
        }
        if (asOtherUser && (setgid(otherUser) != 0 || setuid(otherUser) != 0))
            _exit(childFailed + 1);
        if (stop == Stop::AtIoError)
            bytesBeforeIoError = bytesBeforeStop;
        _exit(writeWith(writer, path, content, mode) == 1 ? 1 : 2 + errno);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) < 1
        || WEXITSTATUS(status) >= childFailed)
        return -1;
    error = std::max(WEXITSTATUS(status) - 2, 0);
    return WEXITSTATUS(status) == 1 ? 1 : 0;
}

bool sameTimes(const struct stat &a, const struct stat &b)
{
    return a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

QStringList entriesOf(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A file of user 123:456 that anyone may write, in a directory anyone may
// write: what a program not running as root finds when it cannot keep the
// owner.
const QByteArray othersContent = "abc";

QString othersFileIn(const QString &dir)
{
    return dir + "/file";
}

bool makeOthersFile(const QString &dir)
{
    const QByteArray name = QFile::encodeName(othersFileIn(dir));
    return QDir().mkpath(dir) && chmod(QFile::encodeName(dir).constData(), 0777) == 0
           && writeFile(othersFileIn(dir), othersContent) && chmod(name.constData(), 0666) == 0
           && chown(name.constData(), 123, 456) == 0;
}

bool keptAsMade(const struct stat &before, const struct stat &after)
{
    return after.st_ino == before.st_ino && (after.st_mode & 07777) == 0666 && after.st_uid == 123
           && after.st_gid == 456;
}

} // namespace

Q_DECLARE_METATYPE(Writer)
Q_DECLARE_METATYPE(Stop)

class TestFileReplace : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keeps_data();
    void keeps();
    void symbolicLinkAtPath_data();
    void symbolicLinkAtPath();
    void boundFileOnFullDisk_data();
    void boundFileOnFullDisk();
    void ownerCannotBeKept_data();
    void ownerCannotBeKept();
    void writeStopsPartWay_data();
    void writeStopsPartWay();

private:
    QStringList mounts;
};

void TestFileReplace::init()
{
    QDir(scratch).removeRecursively();
    // Another user's writes reach below it, whatever the umask.
    QVERIFY(QDir().mkpath(scratch) && chmod(QFile::encodeName(scratch).constData(), 0755) == 0);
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

    QCOMPARE(writeWith(writer, path, newContent, 0604), 1);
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
    QCOMPARE(entriesOf(dir), QStringList{"file"});
}

// replaceFileContents writes through a link (the touch configuration or
// "/etc/rc.local" may be one): it leaves the file the link names alone when
// that holds the content already, and makes it when it does not exist yet. A
// copy takes the link's place, whatever the link names.
void TestFileReplace::symbolicLinkAtPath_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<QString>("linkText");
    QTest::addColumn<QByteArray>("targetBefore");
    QTest::addColumn<QByteArray>("newContent");
    QTest::addColumn<bool>("linkStays");
    QTest::addColumn<QByteArray>("targetAfter");

    const QString absolute = scratch + "/target";
    const QByteArray linked = "linked\n";
    const QByteArray fresh = "new\n";
    const QByteArray missing = "<missing>";
    QTest::newRow("replace: through the link") << Writer::Replace << absolute << linked << fresh << true << fresh;
    QTest::newRow("replace, same content: nothing written")
        << Writer::Replace << absolute << linked << linked << true << linked;
    QTest::newRow("replace, the file named not made yet: made")
        << Writer::Replace << absolute << missing << fresh << true << fresh;
    QTest::newRow("replace, relative link to a file not made yet: made")
        << Writer::Replace << QStringLiteral("target") << missing << fresh << true << fresh;
    QTest::newRow("copy: the link is replaced") << Writer::Copy << absolute << linked << fresh << false << linked;
    QTest::newRow("copy, same content: the link is replaced still")
        << Writer::Copy << absolute << linked << linked << false << linked;
    QTest::newRow("copy, the file named not made yet: the link is replaced, nothing made")
        << Writer::Copy << absolute << missing << fresh << false << missing;
}

void TestFileReplace::symbolicLinkAtPath()
{
    QFETCH(Writer, writer);
    QFETCH(QString, linkText);
    QFETCH(QByteArray, targetBefore);
    QFETCH(QByteArray, newContent);
    QFETCH(bool, linkStays);
    QFETCH(QByteArray, targetAfter);
    const QString target = scratch + "/target";
    const QString link = scratch + "/link";
    if (targetBefore != "<missing>")
        QVERIFY(writeFile(target, targetBefore));
    QVERIFY(symlink(QFile::encodeName(linkText).constData(), QFile::encodeName(link).constData()) == 0);
    const struct stat before = statOf(target);

    QCOMPARE(writeWith(writer, link, newContent, 0644), 1);
    QCOMPARE(QFileInfo(link).isSymLink(), linkStays);
    QCOMPARE(contentOf(link), newContent);
    QCOMPARE(contentOf(target), targetAfter);
    const struct stat after = statOf(target);
    QCOMPARE(after.st_ino == before.st_ino && sameTimes(after, before), targetAfter == targetBefore);
}

// A file bind-mounted onto its path is rewritten in place: on a full disk the
// room for the longer content is not there, and the old content stays whole,
// the old mode too (a copy sets its mode before it asks for the room).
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
    QVERIFY(chmod(QFile::encodeName(host).constData(), 0640) == 0);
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

    const int result = writeWith(writer, path, QByteArray(32 * 1024, 'n'), 0604);
    const int error = errno;
    QCOMPARE(result, 0);
    QCOMPARE(error, ENOSPC);
    QCOMPARE(contentOf(path), old);
    QCOMPARE(contentOf(host), old);
    QCOMPARE(int(statOf(host).st_mode & 07777), 0640);
}

// A program that is not root, or root where it cannot give a file away (a
// user namespace, NFS with root squash), cannot keep another owner on a new
// file: the file is rewritten in place. A mode change it may not make is
// refused before the first byte changes.
void TestFileReplace::ownerCannotBeKept_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("error"); // errno when refused
    QTest::addRow("replace: in place, owner and mode kept") << Writer::Replace << 0 << 1 << 0;
    QTest::addRow("copy, the same mode: in place") << Writer::Copy << 0666 << 1 << 0;
    QTest::addRow("copy, another mode: refused, the file as it was") << Writer::Copy << 0644 << 0 << EPERM;
}

void TestFileReplace::ownerCannotBeKept()
{
    QFETCH(Writer, writer);
    QFETCH(int, mode);
    QFETCH(int, result);
    QFETCH(int, error);
    const QString dir = scratch + "/dir";
    const QString path = othersFileIn(dir);
    const QByteArray newContent = "new content, longer than the old\n";
    QVERIFY(makeOthersFile(dir));
    const struct stat before = statOf(path);

    int writeError = 0;
    QCOMPARE(writeInChild(writer, path, newContent, unsigned(mode), true, Stop::Never, writeError), result);
    if (result == 0)
        QCOMPARE(writeError, error);
    QCOMPARE(contentOf(path), result ? newContent : othersContent);
    const struct stat after = statOf(path);
    QVERIFY(keptAsMade(before, after));
    QCOMPARE(!sameTimes(after, before), result == 1);
    QCOMPARE(entriesOf(dir), QStringList{"file"});
}

// A write that stops part way leaves the file as it was, whether it went to
// a new file or was made in place. At a file size limit the scratch space's
// tmpfs refuses the room for an in-place rewrite before the first byte
// changes (ext4 would grant it); an I/O error stops the write itself, on any
// file system, and the old content is written back.
void TestFileReplace::writeStopsPartWay_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<bool>("asOtherUser");
    QTest::addColumn<Stop>("stop");
    QTest::addColumn<int>("error");
    QTest::addRow("replace: a new file") << Writer::Replace << false << Stop::AtSizeLimit << EFBIG;
    QTest::addRow("copy: a new file") << Writer::Copy << false << Stop::AtSizeLimit << EFBIG;
    QTest::addRow("replace, owner cannot be kept: in place, at the size limit")
        << Writer::Replace << true << Stop::AtSizeLimit << EFBIG;
    QTest::addRow("copy, owner cannot be kept: in place, at the size limit")
        << Writer::Copy << true << Stop::AtSizeLimit << EFBIG;
    QTest::addRow("replace, owner cannot be kept: in place, an I/O error")
        << Writer::Replace << true << Stop::AtIoError << EIO;
    QTest::addRow("copy, owner cannot be kept: in place, an I/O error")
        << Writer::Copy << true << Stop::AtIoError << EIO;
}

void TestFileReplace::writeStopsPartWay()
{
    QFETCH(Writer, writer);
    QFETCH(bool, asOtherUser);
    QFETCH(Stop, stop);
    QFETCH(int, error);
    const QString dir = scratch + "/dir";
    const QString path = othersFileIn(dir);
    QVERIFY(makeOthersFile(dir));
    const struct stat before = statOf(path);

    int writeError = 0;
    QCOMPARE(writeInChild(writer, path, QByteArray(32 * 1024, 'n'), 0666, asOtherUser, stop, writeError), 0);
    QCOMPARE(writeError, error);
    QCOMPARE(contentOf(path), othersContent);
    QVERIFY(keptAsMade(before, statOf(path)));
    QCOMPARE(entriesOf(dir), QStringList{"file"});
}

QTEST_GUILESS_MAIN(TestFileReplace)
#include "tst_filereplace.moc"
