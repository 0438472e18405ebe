// The ack pipe and the two semaphores through which the programs ask the X
// input driver for help.
#include "touchdevice.h"
#include "leasedfile.h"
#include "outputcapture.h"
#include "worldfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// A name that another user swaps between openDriverFifo's lstat and its open:
// the next lstat of name renames replacement over it, right after the real
// call has seen what stood there. The layer needs no hook for it.
struct NameSwap {
    const char *name = nullptr;
    const char *replacement = nullptr;
};
// Shared by the lstat below and nameSwappedAfterJudgement; a null name means no swap is pending,
// and the swap fires on the first matching lstat only.
NameSwap nextSwap;

} // namespace

// A definition of lstat in the test program itself, so the layer's lstat calls reach it; the libc
// function it replaces is still called for the real answer.
extern "C" int lstat(const char *path, struct stat *info) noexcept
{
    // Looked up once, on the first call: RTLD_NEXT finds the next lstat in lookup order after this
    // one.
    static const auto realLstat =
        reinterpret_cast<int (*)(const char *, struct stat *)>(dlsym(RTLD_NEXT, "lstat"));
    // The real call runs before the rename, so the caller is told what stood at the name before
    // the swap, not after it.
    const int result = realLstat(path, info);
    if (nextSwap.name && strcmp(path, nextSwap.name) == 0) {
        // rename puts the replacement at the name in one step, and the replacement's own name is
        // gone afterwards.
        rename(nextSwap.replacement, nextSwap.name);
        // Cleared at once, so that later lstat calls on the same name, fileId's among them, see it
        // unchanged.
        nextSwap = {};
    }
    return result;
}

namespace {

// What placeAtPipePath leaves at ackPipePath before a row runs.
enum class AtPipePath { Fifo, Nothing, SymlinkToFifo, RegularFile, Directory, OtherUsersFifo };

// What is done at a name that another user holds.
enum class FifoStep { OpenAckPipe, OpenWithoutBlocking, MakeThenOpen };

// A local user other than root, and another one.
const uid_t otherUser = 65534;
// A user that is neither root nor otherUser, so that as otherUser it is neither the owner the
// layer accepts as root nor the effective user.
const uid_t thirdUser = 65533;

void placeAtPipePath(AtPipePath what)
{
    // Clears whatever an earlier row left: unlink takes a file, fifo or link, rmdir an empty
    // directory. Their errors are ignored, and so are the results of the calls below.
    unlink(ackPipePath);
    rmdir(ackPipePath);
    switch (what) {
    case AtPipePath::Fifo:
        mkfifo(ackPipePath, 0666);
        break;
    case AtPipePath::Nothing:
        break;
    case AtPipePath::SymlinkToFifo:
        // If an earlier row left a fifo at this name, mkfifo fails and the old fifo stays, which
        // is still a fifo for the link to name.
        mkfifo("/tmp/elsewhere", 0666);
        symlink("/tmp/elsewhere", ackPipePath);
        break;
    case AtPipePath::RegularFile:
        // The temporary QFile creates an empty regular file and closes it when it is destroyed.
        QFile(QLatin1String(ackPipePath)).open(QIODevice::WriteOnly);
        break;
    case AtPipePath::Directory:
        mkdir(ackPipePath, 0755);
        break;
    case AtPipePath::OtherUsersFifo:
        mkfifo(ackPipePath, 0666);
        // Giving the fifo to another user needs privilege; the suite runs as root, the user
        // EffectiveUser returns to.
        chown(ackPipePath, otherUser, otherUser);
        break;
    }
}

// Identifies the entry at a name by device and inode. A missing name yields {0, 0}, so two missing
// names compare equal.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId &other) const { return device == other.device && inode == other.inode; }
};

FileId fileId(const char *path)
{
    struct stat info;
    // Goes through the lstat above and does not follow links, so a symbolic link is identified by
    // its own inode.
    if (lstat(path, &info) != 0)
        return {};
    return {info.st_dev, info.st_ino};
}

// Runs with the effective user id set to user, and back to root afterwards.
class EffectiveUser
{
public:
    // changed records whether seteuid succeeded. The destructor returns to root only then, and
    // tests check changed before relying on the switch.
    explicit EffectiveUser(uid_t user) : changed(seteuid(user) == 0) {}
    ~EffectiveUser()
    {
        if (changed)
            seteuid(0);
    }
    const bool changed;
};

// The semaphore arrays as ipcs lists them: "key perms nsems" per array.
QStringList ipcsSemaphores()
{
    // ipcs -s prints rows of key, semid, owner, perms and nsems. Header lines do not start with
    // "0x", so only rows for arrays are kept, reduced to key, perms and nsems.
    QProcess ipcs;
    ipcs.start(QStringLiteral("ipcs"), {QStringLiteral("-s")});
    // After a 5 second timeout the one-element list never equals an expected list, so any
    // comparison against it fails.
    if (!ipcs.waitForFinished(5000))
        return {QStringLiteral("ipcs did not run")};
    QStringList arrays;
    for (const QString &line : QString::fromLatin1(ipcs.readAllStandardOutput()).split('\n')) {
        const QStringList fields = line.simplified().split(' ');
        if (fields.size() == 5 && fields[0].startsWith(QLatin1String("0x")))
            arrays << fields[0] + ' ' + fields[3] + ' ' + fields[4];
    }
    return arrays;
}

QString keyText(const char *keyFile)
{
    // Formats the key as ipcs prints it: ftok's value with project id 'J' as 8 zero-padded hex
    // digits, so a key of 0x1234 reads "0x00001234".
    return QStringLiteral("0x%1").arg(static_cast<uint>(ftok(keyFile, 'J')), 8, 16, QLatin1Char('0'));
}

int semaphoreValue(const char *keyFile)
{
    // Flags 0 only look up an existing array. semaphoreValue returns -1 when there is none,
    // otherwise GETVAL of semaphore 0.
    const int id = semget(ftok(keyFile, 'J'), 1, 0);
    return id == -1 ? -1 : semctl(id, 0, GETVAL);
}

} // namespace

// Lets the enums be QTest data columns and be read back by QFETCH.
Q_DECLARE_METATYPE(AtPipePath)
Q_DECLARE_METATYPE(FifoStep)

class TestDriverChannels : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void openAckPipe_data();
    void openAckPipe();
    void ownerWhenNotRoot_data();
    void ownerWhenNotRoot();
    void makeDriverFifo_data();
    void makeDriverFifo();
    void leasedFileIsNeverOpened_data();
    void leasedFileIsNeverOpened();
    void nameSwappedAfterJudgement_data();
    void nameSwappedAfterJudgement();
    void reopeningClosesTheOldPipe();
    void closeAckPipeByInterface();
    void semaphoresSeenAndGone();
    void existingSemaphoreReused();
    void missingKeyFiles();
};

void TestDriverChannels::init()
{
    // Run before each test: semaphore keys come from these files, and missingKeyFiles deletes
    // them.
    QVERIFY(world::writeSemaphoreKeyFiles());
}

void TestDriverChannels::cleanup()
{
    // Keeps the layer's messages out of the test log, even when the pipe is already closed.
    OutputCapture quiet;
    // Closing with a port interface also removes a semaphore, as closeAckPipeByInterface shows;
    // with removeDriverSemaphore(0) this leaves no semaphore array for the next test.
    closeAckPipe(UART);
    removeDriverSemaphore(0);
}

void TestDriverChannels::openAckPipe_data()
{
    QTest::addColumn<AtPipePath>("atPath");
    QTest::addColumn<int>("interface");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("message");

    // Printed when no acceptable fifo stands at the name; the USB and other-value rows are refused
    // before that, with no output.
    const QString waiting = QStringLiteral("wait Ack Pipe creating by driver...\n");
    QTest::newRow("uart, fifo") << AtPipePath::Fifo << int(UART) << true << "";
    QTest::newRow("ps2, fifo") << AtPipePath::Fifo << int(PS2) << true << "";
    QTest::newRow("usb, fifo") << AtPipePath::Fifo << int(USB) << false << "";
    QTest::newRow("other value, fifo") << AtPipePath::Fifo << 7 << false << "";
    QTest::newRow("uart, nothing") << AtPipePath::Nothing << int(UART) << false << waiting;
    QTest::newRow("uart, symbolic link to a fifo") << AtPipePath::SymlinkToFifo << int(UART) << false << waiting;
    QTest::newRow("ps2, regular file") << AtPipePath::RegularFile << int(PS2) << false << waiting;
    QTest::newRow("uart, directory") << AtPipePath::Directory << int(UART) << false << waiting;
    QTest::newRow("uart, another user's fifo") << AtPipePath::OtherUsersFifo << int(UART) << false << waiting;
    QTest::newRow("ps2, another user's fifo") << AtPipePath::OtherUsersFifo << int(PS2) << false << waiting;
}

// Root's fifo and the effective user's own are trusted, anybody else's not.
void TestDriverChannels::ownerWhenNotRoot_data()
{
    QTest::addColumn<uint>("owner");
    QTest::addColumn<bool>("opens");
    QTest::newRow("root's") << 0u << true;
    QTest::newRow("the effective user's") << uint(otherUser) << true;
    QTest::newRow("a third user's") << uint(thirdUser) << false;
}

void TestDriverChannels::ownerWhenNotRoot()
{
    QFETCH(uint, owner);
    QFETCH(bool, opens);
    placeAtPipePath(AtPipePath::Fifo);
    // Makes the fifo openable by otherUser whatever the umask left on it.
    QCOMPARE(chmod(ackPipePath, 0666), 0);
    QCOMPARE(chown(ackPipePath, owner, owner), 0);

    // Set up while still root, then written to after the switch to otherUser.
    OutputCapture output; // opened as root, written as the other user
    int fd = -1;
    {
        EffectiveUser user(otherUser);
        QVERIFY(user.changed);
        fd = ::openAckPipe(UART);
        // Closed inside the scope, while still otherUser, before the destructor returns to root.
        closeAckPipe(UART);
    }
    QCOMPARE(fd >= 0, opens);
}

void TestDriverChannels::makeDriverFifo_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<uint>("owner");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<bool>("opens");

    // replaced means the name's device and inode changed. With nothing planted, before is {0, 0},
    // so any entry made there counts as replaced.
    QTest::newRow("nothing") << "" << 0u << true << true;
    QTest::newRow("our fifo is kept") << "fifo" << 0u << false << true;
    QTest::newRow("our file is kept, and does not open") << "file" << 0u << false << false;
    QTest::newRow("another user's fifo") << "fifo" << uint(otherUser) << true << true;
    QTest::newRow("another user's file") << "file" << uint(otherUser) << true << true;
    QTest::newRow("another user's link to our file") << "link" << uint(otherUser) << true << true;
    QTest::newRow("another user's directory stays, and does not open")
        << "directory" << uint(otherUser) << false << false;
}

void TestDriverChannels::makeDriverFifo()
{
    QFETCH(QString, planted);
    QFETCH(uint, owner);
    QFETCH(bool, replaced);
    QFETCH(bool, opens);

    const char path[] = "/tmp/driver-fifo";
    // The link row points at this file; its content is compared at the end to show that nothing
    // was written through the link.
    const char target[] = "/tmp/.world/precious";
    QFile precious{QLatin1String(target)};
    QVERIFY(precious.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(precious.write("precious\n"), 9);
    precious.close();
    if (planted == "fifo")
        QCOMPARE(mkfifo(path, 0666), 0);
    else if (planted == "file")
        QVERIFY(QFile(QLatin1String(path)).open(QIODevice::WriteOnly));
    else if (planted == "link")
        QCOMPARE(symlink(target, path), 0);
    else if (planted == "directory")
        QCOMPARE(mkdir(path, 0755), 0);
    // lchown changes the owner of the planted entry itself, of the link rather than the file it
    // names.
    if (!planted.isEmpty())
        QCOMPARE(lchown(path, owner, owner), 0);
    const FileId before = fileId(path);

    ::makeDriverFifo(path);
    const FileId after = fileId(path);
    struct stat info;
    QCOMPARE(lstat(path, &info), 0);
    // Only a fifo owned by root counts as the layer's own.
    const bool ourFifo = S_ISFIFO(info.st_mode) && info.st_uid == 0;
    const int fd = openDriverFifo(path, 0);
    if (fd >= 0)
        close(fd);
    // The entry is removed before the checks because a failing QCOMPARE returns from the function
    // and would leave it for the next row.
    if (planted == "directory")
        rmdir(path);
    else
        unlink(path);

    // For the directory row the name keeps its inode, and for the rows with root's fifo or root's
    // file, neither of which is replaced.
    QCOMPARE(!(after == before), replaced);
    QCOMPARE(ourFifo, opens);
    QCOMPARE(fd >= 0, opens);
    QFile kept{QLatin1String(target)};
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("precious\n"));
}

void TestDriverChannels::leasedFileIsNeverOpened_data()
{
    QTest::addColumn<FifoStep>("step");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("message");

    QTest::newRow("the ack pipe") << FifoStep::OpenAckPipe << false
                                  << QStringLiteral("wait Ack Pipe creating by driver...\n");
    QTest::newRow("a fifo opened without blocking") << FifoStep::OpenWithoutBlocking << false << "";
    // As the calibration makes its fifo: the user's name is taken back, the
    // file itself is left to its user.
    QTest::newRow("a fifo made in its place") << FifoStep::MakeThenOpen << true << "";
}

// Another local user's regular file at the name, with that user's read lease
// on it: opening it would wait for the lease-break time, and even an open
// that does not wait breaks the lease. The lease is still held afterwards:
// the file was never opened.
void TestDriverChannels::leasedFileIsNeverOpened()
{
    QFETCH(FifoStep, step);
    QFETCH(bool, opens);
    QFETCH(QString, message);
    placeAtPipePath(AtPipePath::Nothing);
    // Another user's regular file at the pipe's name, with that user's read lease on it; outcome()
    // below shows whether the lease survived.
    LeasedFile planted;
    QVERIFY(planted.start(ackPipePath, otherUser));
    const FileId plantedId = fileId(ackPipePath);

    OutputCapture output;
    int fd = -1;
    if (step == FifoStep::OpenAckPipe) {
        fd = ::openAckPipe(UART);
        // The open's result is stored in ackPipeFd, -1 included.
        QCOMPARE(ackPipeFd, fd);
    } else {
        if (step == FifoStep::MakeThenOpen)
            ::makeDriverFifo(ackPipePath);
        fd = openDriverFifo(ackPipePath, O_NONBLOCK);
    }
    QCOMPARE(output.text(), message);
    QCOMPARE(fd >= 0, opens);
    // No semaphore is made in any of these rows.
    QVERIFY(!world::semaphoreExists(true));
    // The planted file still holds the name exactly when nothing was opened; in the row that
    // opens, makeDriverFifo has put a fifo in its place.
    QCOMPARE(fileId(ackPipePath) == plantedId, !opens);
    if (fd >= 0) {
        struct stat info;
        // The descriptor is root's fifo, not the planted file, and carries O_NONBLOCK as asked.
        QVERIFY(fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode) && info.st_uid == 0);
        QVERIFY(fcntl(fd, F_GETFL) & O_NONBLOCK);
        close(fd);
    }
    QCOMPARE(planted.outcome(), QStringLiteral("held"));
}

void TestDriverChannels::nameSwappedAfterJudgement_data()
{
    QTest::addColumn<bool>("leased");
    QTest::newRow("another user's leased file") << true;
    QTest::newRow("another user's fifo") << false;
}

// Our fifo is judged, then another user's file takes its name before the
// open, asked for a blocking descriptor as the ack pipe asks. A leased file
// is refused at once: its holder's lease is left breaking, where an open
// that waited would have outlasted it. A fifo is opened but not handed out.
void TestDriverChannels::nameSwappedAfterJudgement()
{
    QFETCH(bool, leased);
    const char swappedIn[] = "/tmp/swapped-in";
    placeAtPipePath(AtPipePath::Fifo);
    LeasedFile planted;
    if (leased) {
        QVERIFY(planted.start(swappedIn, otherUser));
    } else {
        QCOMPARE(mkfifo(swappedIn, 0666), 0);
        QCOMPARE(chown(swappedIn, otherUser, otherUser), 0);
    }
    const FileId swappedId = fileId(swappedIn);

    // The swap fires at openDriverFifo's first lstat of ackPipePath, right after that lstat has
    // reported root's fifo.
    nextSwap = {ackPipePath, swappedIn};
    const int fd = openDriverFifo(ackPipePath, 0);
    // Cleared before fileId, whose own lstat would otherwise do the rename and make swapped true
    // even if openDriverFifo had never looked.
    nextSwap = {};
    const bool swapped = fileId(ackPipePath) == swappedId;
    if (fd >= 0)
        close(fd);
    unlink(ackPipePath);
    unlink(swappedIn);

    QVERIFY(swapped);
    // Both rows refuse, the fifo as well as the leased file.
    QCOMPARE(fd, -1);
    if (leased)
        QCOMPARE(planted.outcome(), QStringLiteral("breaking"));
}

void TestDriverChannels::openAckPipe()
{
    QFETCH(AtPipePath, atPath);
    QFETCH(int, interface);
    QFETCH(bool, opens);
    QFETCH(QString, message);
    placeAtPipePath(atPath);
    // Counted before and after, so that a successful open adds exactly one descriptor and a
    // refused one adds none.
    const int descriptorsBefore = world::openDescriptorCount();

    OutputCapture output;
    const int fd = ::openAckPipe(interface);
    QCOMPARE(output.text(), message);
    QCOMPARE(fd >= 0, opens);
    // On failure the global is reset to -1, not left holding an earlier value.
    QCOMPARE(ackPipeFd, fd >= 0 ? fd : -1);
    QCOMPARE(world::semaphoreExists(true), opens);
    QCOMPARE(world::openDescriptorCount(), descriptorsBefore + (opens ? 1 : 0));
    if (opens) {
        struct stat info;
        // The descriptor belongs to a fifo, which rules out a regular file or a directory.
        QVERIFY(fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode));
        // Opened without waiting, read as the protocol always read it.
        QCOMPARE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    }
}

void TestDriverChannels::reopeningClosesTheOldPipe()
{
    placeAtPipePath(AtPipePath::Fifo);
    const int descriptorsBefore = world::openDescriptorCount();
    // The PS2 open closes the UART descriptor first, so only one new descriptor stays open.
    QVERIFY(::openAckPipe(UART) >= 0);
    QVERIFY(::openAckPipe(PS2) >= 0);
    QCOMPARE(world::openDescriptorCount(), descriptorsBefore + 1);
    // A refused interface also closes the pipe that was held, returning the count to where it
    // started.
    QCOMPARE(::openAckPipe(USB), -1);
    QCOMPARE(ackPipeFd, -1);
    QCOMPARE(world::openDescriptorCount(), descriptorsBefore);
}

void TestDriverChannels::closeAckPipeByInterface()
{
    placeAtPipePath(AtPipePath::Fifo);
    const int fd = ::openAckPipe(UART);
    QVERIFY(fd >= 0);

    OutputCapture output;
    closeAckPipe(USB); // not a port interface: nothing happens
    closeAckPipe(42);
    QCOMPARE(ackPipeFd, fd);
    QVERIFY(world::semaphoreExists(true));

    // A port interface closes the pipe and removes the semaphore, without printing anything.
    closeAckPipe(PS2);
    QCOMPARE(ackPipeFd, -1);
    QVERIFY(!world::semaphoreExists(true));
    QCOMPARE(output.text(), QString());

    // Already closed: the semaphore is still asked for, and found missing.
    createDriverSemaphore(1);
    OutputCapture again;
    // Removes the semaphore just made, silently; the UART close that follows finds none and prints
    // the one error line.
    closeAckPipe(PS2);
    QVERIFY(!world::semaphoreExists(true));
    closeAckPipe(UART);
    QCOMPARE(again.text(), QStringLiteral("semget error\n"));
}

void TestDriverChannels::semaphoresSeenAndGone()
{
    // The test world starts with no semaphore arrays at all.
    QCOMPARE(ipcsSemaphores(), QStringList());
    OutputCapture output;
    createDriverSemaphore(1);
    createDriverSemaphore(0);
    QCOMPARE(output.text(), QString());

    // Each array has permissions 666 and one semaphore. Index 1 is keyed on rcLocalPath and 0 on
    // xorgConfPath, as the removals below show. Both lists are sorted so that ipcs's order does
    // not matter.
    QStringList expected{keyText(rcLocalPath) + " 666 1", keyText(xorgConfPath) + " 666 1"};
    QStringList listed = ipcsSemaphores();
    listed.sort();
    expected.sort();
    QCOMPARE(listed, expected);
    QCOMPARE(semaphoreValue(rcLocalPath), 1);
    QCOMPARE(semaphoreValue(xorgConfPath), 1);

    removeDriverSemaphore(1);
    QCOMPARE(ipcsSemaphores(), QStringList{keyText(xorgConfPath) + " 666 1"});
    removeDriverSemaphore(0);
    QCOMPARE(ipcsSemaphores(), QStringList());
}

void TestDriverChannels::existingSemaphoreReused()
{
    createDriverSemaphore(0);
    const int id = semget(ftok(xorgConfPath, 'J'), 1, 0);
    QVERIFY(id != -1);
    // Set to 0 so that the second create can be seen to set the value to 1 again.
    QVERIFY(semctl(id, 0, SETVAL, 0) == 0);

    createDriverSemaphore(0);
    // The existing array is found and reused: same id, value back to 1, and still one array.
    QCOMPARE(semget(ftok(xorgConfPath, 'J'), 1, 0), id);
    QCOMPARE(semaphoreValue(xorgConfPath), 1);
    QCOMPARE(ipcsSemaphores().size(), 1);

    OutputCapture output;
    removeDriverSemaphore(0);
    removeDriverSemaphore(0);
    // Only the second removal prints, because by then the array is gone.
    QCOMPARE(output.text(), QStringLiteral("semget error\n"));
}

void TestDriverChannels::missingKeyFiles()
{
    // With the key files gone ftok fails, so each of the four calls below prints "ftok error"
    // once.
    QVERIFY(QFile::remove(QLatin1String(rcLocalPath)));
    QVERIFY(QFile::remove(QLatin1String(xorgConfPath)));
    placeAtPipePath(AtPipePath::Fifo);

    OutputCapture output;
    // The pipe opens even though no semaphore can be made for it.
    QVERIFY(::openAckPipe(UART) >= 0); // the pipe opens, the driver just is not asked to relay
    createDriverSemaphore(0);
    removeDriverSemaphore(0);
    closeAckPipe(UART);
    QCOMPARE(output.text(), QStringLiteral("ftok error\n").repeated(4));
    QCOMPARE(ipcsSemaphores(), QStringList());
    // The close still drops the descriptor, even though its semaphore step failed.
    QCOMPARE(ackPipeFd, -1);
}

QTEST_GUILESS_MAIN(TestDriverChannels)
#include "tst_driverchannels.moc"
