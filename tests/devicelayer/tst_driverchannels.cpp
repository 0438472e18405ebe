// The ack pipe and the two semaphores through which the programs ask the X
// input driver for help.
#include "touchdevice.h"
#include "outputcapture.h"
#include "worldfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class AtPipePath { Fifo, Nothing, SymlinkToFifo, RegularFile, Directory };

void placeAtPipePath(AtPipePath what)
{
    unlink(ackPipePath);
    rmdir(ackPipePath);
    switch (what) {
    case AtPipePath::Fifo:
        mkfifo(ackPipePath, 0666);
        break;
    case AtPipePath::Nothing:
        break;
    case AtPipePath::SymlinkToFifo:
        mkfifo("/tmp/elsewhere", 0666);
        symlink("/tmp/elsewhere", ackPipePath);
        break;
    case AtPipePath::RegularFile:
        QFile(QLatin1String(ackPipePath)).open(QIODevice::WriteOnly);
        break;
    case AtPipePath::Directory:
        mkdir(ackPipePath, 0755);
        break;
    }
}

// The semaphore arrays as ipcs lists them: "key perms nsems" per array.
QStringList ipcsSemaphores()
{
    QProcess ipcs;
    ipcs.start(QStringLiteral("ipcs"), {QStringLiteral("-s")});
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
    return QStringLiteral("0x%1").arg(static_cast<uint>(ftok(keyFile, 'J')), 8, 16, QLatin1Char('0'));
}

int semaphoreValue(const char *keyFile)
{
    const int id = semget(ftok(keyFile, 'J'), 1, 0);
    return id == -1 ? -1 : semctl(id, 0, GETVAL);
}

} // namespace

Q_DECLARE_METATYPE(AtPipePath)

class TestDriverChannels : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void openAckPipe_data();
    void openAckPipe();
    void reopeningClosesTheOldPipe();
    void closeAckPipeByInterface();
    void semaphoresSeenAndGone();
    void existingSemaphoreReused();
    void missingKeyFiles();
};

void TestDriverChannels::init()
{
    QVERIFY(world::writeSemaphoreKeyFiles());
}

void TestDriverChannels::cleanup()
{
    OutputCapture quiet;
    closeAckPipe(UART);
    removeDriverSemaphore(0);
}

void TestDriverChannels::openAckPipe_data()
{
    QTest::addColumn<AtPipePath>("atPath");
    QTest::addColumn<int>("interface");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("message");

    const QString waiting = QStringLiteral("wait Ack Pipe creating by driver...\n");
    QTest::newRow("uart, fifo") << AtPipePath::Fifo << int(UART) << true << "";
    QTest::newRow("ps2, fifo") << AtPipePath::Fifo << int(PS2) << true << "";
    QTest::newRow("usb, fifo") << AtPipePath::Fifo << int(USB) << false << "";
    QTest::newRow("other value, fifo") << AtPipePath::Fifo << 7 << false << "";
    QTest::newRow("uart, nothing") << AtPipePath::Nothing << int(UART) << false << waiting;
    QTest::newRow("uart, symbolic link to a fifo") << AtPipePath::SymlinkToFifo << int(UART) << false << waiting;
    QTest::newRow("ps2, regular file") << AtPipePath::RegularFile << int(PS2) << false << waiting;
    QTest::newRow("uart, directory") << AtPipePath::Directory << int(UART) << false << waiting;
}

void TestDriverChannels::openAckPipe()
{
    QFETCH(AtPipePath, atPath);
    QFETCH(int, interface);
    QFETCH(bool, opens);
    QFETCH(QString, message);
    placeAtPipePath(atPath);
    const int descriptorsBefore = world::openDescriptorCount();

    OutputCapture output;
    const int fd = ::openAckPipe(interface);
    QCOMPARE(output.text(), message);
    QCOMPARE(fd >= 0, opens);
    QCOMPARE(ackPipeFd, fd >= 0 ? fd : -1);
    QCOMPARE(world::semaphoreExists(true), opens);
    QCOMPARE(world::openDescriptorCount(), descriptorsBefore + (opens ? 1 : 0));
    if (opens) {
        struct stat info;
        QVERIFY(fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode));
    }
}

void TestDriverChannels::reopeningClosesTheOldPipe()
{
    placeAtPipePath(AtPipePath::Fifo);
    const int descriptorsBefore = world::openDescriptorCount();
    QVERIFY(::openAckPipe(UART) >= 0);
    QVERIFY(::openAckPipe(PS2) >= 0);
    QCOMPARE(world::openDescriptorCount(), descriptorsBefore + 1);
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

    closeAckPipe(PS2);
    QCOMPARE(ackPipeFd, -1);
    QVERIFY(!world::semaphoreExists(true));
    QCOMPARE(output.text(), QString());

    // Already closed: the semaphore is still asked for, and found missing.
    createDriverSemaphore(1);
    OutputCapture again;
    closeAckPipe(PS2);
    QVERIFY(!world::semaphoreExists(true));
    closeAckPipe(UART);
    QCOMPARE(again.text(), QStringLiteral("semget error\n"));
}

void TestDriverChannels::semaphoresSeenAndGone()
{
    QCOMPARE(ipcsSemaphores(), QStringList());
    OutputCapture output;
    createDriverSemaphore(1);
    createDriverSemaphore(0);
    QCOMPARE(output.text(), QString());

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
    QVERIFY(semctl(id, 0, SETVAL, 0) == 0);

    createDriverSemaphore(0);
    QCOMPARE(semget(ftok(xorgConfPath, 'J'), 1, 0), id);
    QCOMPARE(semaphoreValue(xorgConfPath), 1);
    QCOMPARE(ipcsSemaphores().size(), 1);

    OutputCapture output;
    removeDriverSemaphore(0);
    removeDriverSemaphore(0);
    QCOMPARE(output.text(), QStringLiteral("semget error\n"));
}

void TestDriverChannels::missingKeyFiles()
{
    QVERIFY(QFile::remove(QLatin1String(rcLocalPath)));
    QVERIFY(QFile::remove(QLatin1String(xorgConfPath)));
    placeAtPipePath(AtPipePath::Fifo);

    OutputCapture output;
    QVERIFY(::openAckPipe(UART) >= 0); // the pipe opens, the driver just is not asked to relay
    createDriverSemaphore(0);
    removeDriverSemaphore(0);
    closeAckPipe(UART);
    QCOMPARE(output.text(), QStringLiteral("ftok error\n").repeated(4));
    QCOMPARE(ipcsSemaphores(), QStringList());
    QCOMPARE(ackPipeFd, -1);
}

QTEST_GUILESS_MAIN(TestDriverChannels)
#include "tst_driverchannels.moc"
