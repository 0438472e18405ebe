// The byte transport under the PS/2 and serial requests, driven through plain
// pipes: what the PS/2 send writes for each acknowledge, and where the
// bounded reads and the discarding stop.
#include "touchdevice.h"
#include "outputcapture.h"

#include <QElapsedTimer>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// A pipe whose two ends close with the test, however it ends.
class Pipe {
public:
    // If pipe() fails, both ends stay -1: isOpen is false and the destructor closes nothing.
    Pipe()
    {
        if (pipe(ends) != 0)
            ends[0] = ends[1] = -1;
    }
    ~Pipe()
    {
        closeWriteEnd();
        if (ends[0] >= 0)
            close(ends[0]);
    }
    // A copy would close the same two descriptors twice.
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;

    bool isOpen() const { return ends[0] >= 0; }
    int readEnd() const { return ends[0]; }
    int writeEnd() const { return ends[1]; }
    bool put(const QByteArray &bytes) const
    {
        return write(ends[1], bytes.constData(), bytes.size()) == bytes.size();
    }
    void closeWriteEnd()
    {
        if (ends[1] >= 0)
            close(ends[1]);
        // Set to -1 so the destructor does not close it again. Once the pipe is drained, readers
        // see end of file.
        ends[1] = -1;
    }
    // What waits in the pipe now, without waiting for more.
    QByteArray pending() const
    {
        QByteArray bytes;
        char chunk[4096];
        pollfd waiter{ends[0], POLLIN, 0};
        // A zero timeout makes poll return at once, so the loop stops as soon as nothing is
        // waiting.
        while (poll(&waiter, 1, 0) > 0 && (waiter.revents & POLLIN)) {
            const ssize_t got = read(ends[0], chunk, sizeof chunk);
            // After the write end closes, read returns 0, which ends the loop.
            if (got <= 0)
                break;
            bytes.append(chunk, got);
        }
        return bytes;
    }

private:
    int ends[2] = {-1, -1};
};

} // namespace

class TestPortIo : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void ps2Send_data();
    void ps2Send();
    void ps2SendOfNothing();
    void readExactGathersPieces();
    void readExactKeepsWhatCame();
    void drainInputStopsAfter5000Bytes();
    void drainInputOnlyForPs2_data();
    void drainInputOnlyForPs2();
};

void TestPortIo::cleanup()
{
    // ackPipeFd still names a pipe the finished test closed. Resetting it keeps the next test from
    // reading through that stale descriptor.
    ackPipeFd = -1;
}

void TestPortIo::ps2Send_data()
{
    QTest::addColumn<QByteArray>("acknowledges"); // waiting in the ack pipe before the send
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("written");      // what reached the port
    QTest::addColumn<QByteArray>("printed");

    // Each byte is written, then one acknowledge is read from the ack pipe. 0xFA moves on to the
    // next byte, and 0xFE writes the same byte again with a message.
    const QByteArray resend = QByteArray::fromHex("fe");
    const QByteArray fe = "got FE, re-send\n";
    QTest::newRow("every byte acknowledged") << QByteArray::fromHex("fafafa") << 1 << QByteArray("abc") << QByteArray();
    QTest::newRow("a resend repeats only that byte")
        << QByteArray::fromHex("fafefefafa") << 1 << QByteArray("abbbc") << fe + fe;
    QTest::newRow("nine resends, then taken")
        << QByteArray::fromHex("fa") + resend.repeated(9) + QByteArray::fromHex("fafa") << 1 << "a" + QByteArray("b").repeated(10) + "c"
        << fe.repeated(9);
    // The write comes before each acknowledge, so b goes out ten times before the tenth resend
    // fails the send with 0, and c is never written.
    QTest::newRow("ten resends: the byte went ten times, the rest never")
        << QByteArray::fromHex("fa") + resend.repeated(10) << 0 << "a" + QByteArray("b").repeated(10)
        << fe.repeated(10) + "retry 10 times fail\n";
    // Each byte gets nine resends and then 0xFA, so each is written ten times, 27 messages print
    // and the send succeeds. The resend count starts again for every byte.
    QTest::newRow("resends count per byte")
        << (resend.repeated(9) + QByteArray::fromHex("fa")).repeated(3) << 1
        << QByteArray("a").repeated(10) + QByteArray("b").repeated(10) + QByteArray("c").repeated(10)
        << fe.repeated(27);
    // 0xFC after b prints its message and stops the send, which still returns 1. c is never
    // written.
    QTest::newRow("0xFC ends the send") << QByteArray::fromHex("fafcfa") << 1 << QByteArray("ab")
                                        << QByteArray("FC error\nskip and keep going,,\n");
    QTest::newRow("any other byte ends the send") << QByteArray::fromHex("00") << 1 << QByteArray("a")
                                                  << QByteArray("Other error\nskip and keep going,,\n");
    // Only one acknowledge waits, so b gets none. The message names b in hex, the send stops, and
    // the result is still 1.
    QTest::newRow("no acknowledge") << QByteArray::fromHex("fa") << 1 << QByteArray("ab")
                                    << QByteArray("sending 0x62 to PS/2 unsuccessful\nskip and keep going,,\n");
}

void TestPortIo::ps2Send()
{
    QFETCH(QByteArray, acknowledges);
    QFETCH(int, result);
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, printed);
    Pipe port;
    Pipe acks;
    QVERIFY(port.isOpen() && acks.isOpen());
    QVERIFY(acks.put(acknowledges));
    // The send reads its acknowledges through ackPipeFd, here the read end of the pipe filled
    // above.
    ackPipeFd = acks.readEnd();

    const unsigned char bytes[3] = {'a', 'b', 'c'};
    OutputCapture output;
    QCOMPARE(sendBytesWithAck(port.writeEnd(), bytes, 3), result);
    QCOMPARE(output.bytes(), printed);
    QCOMPARE(port.pending(), written);
}

void TestPortIo::ps2SendOfNothing()
{
    Pipe port;
    QVERIFY(port.isOpen());
    const unsigned char byte = 0xF4;
    QElapsedTimer clock;
    clock.start();
    OutputCapture output;
    // A count of zero or less returns 1 at once, with nothing written or printed. ackPipeFd is -1
    // here because of cleanup.
    QCOMPARE(sendBytesWithAck(port.writeEnd(), &byte, 0), 1);
    QCOMPARE(sendBytesWithAck(port.writeEnd(), &byte, -3), 1);
    QCOMPARE(output.bytes(), QByteArray());
    // Finishing within 400 ms shows that no acknowledge was waited for.
    QVERIFY(clock.elapsed() < 400);
    QCOMPARE(port.pending(), QByteArray());
}

// Reads take at most 8 bytes at a time, never more than are missing: what
// follows the answer stays for the next reader.
void TestPortIo::readExactGathersPieces()
{
    Pipe pipe;
    QVERIFY(pipe.isOpen());
    const QByteArray sent = "0123456789abcdefghijklmnopqrstuvwxyz";
    QVERIFY(pipe.put(sent));
    unsigned char buffer[21] = {};
    QCOMPARE(readExact(pipe.readEnd(), buffer, 20), 1);
    // Byte 20 is still zero, so readExact adds no terminator.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(buffer), 21), sent.left(20) + '\0');
    QCOMPARE(pipe.pending(), sent.mid(20));
}

void TestPortIo::readExactKeepsWhatCame()
{
    Pipe pipe;
    QVERIFY(pipe.isOpen());
    QVERIFY(pipe.put("abcde"));
    unsigned char buffer[8] = {'-', '-', '-', '-', '-', '-', '-', '-'};
    QElapsedTimer clock;
    clock.start();
    // Only five of eight bytes come. After waiting at least 400 ms the read returns 0, keeping the
    // bytes that came and leaving the rest of the buffer untouched.
    QCOMPARE(readExact(pipe.readEnd(), buffer, 8), 0);
    QVERIFY2(clock.elapsed() >= 400, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(buffer), 8), QByteArray("abcde---"));

    // A writer that goes away ends the read at once.
    QVERIFY(pipe.put("fg"));
    pipe.closeWriteEnd();
    clock.restart();
    QCOMPARE(readExact(pipe.readEnd(), buffer, 8), 0);
    QVERIFY(clock.elapsed() < 400);
    // The second read writes from the start again: fg lands in bytes 0 and 1, and cde--- remains
    // from before.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(buffer), 8), QByteArray("fgcde---"));
}

void TestPortIo::drainInputStopsAfter5000Bytes()
{
    Pipe pipe;
    QVERIFY(pipe.isOpen());
    QVERIFY(pipe.put(QByteArray(6000, 'x')));
    // Discarding stops after 5000 of the 6000 bytes, so 1000 remain.
    drainInput(PS2, pipe.readEnd(), 200);
    QCOMPARE(pipe.pending().size(), 1000);
}

void TestPortIo::drainInputOnlyForPs2_data()
{
    QTest::addColumn<int>("interface");
    QTest::addColumn<int>("left");
    // Only PS2 discards. USB, UART and any other value leave all three bytes in the pipe.
    QTest::newRow("PS2") << int(PS2) << 0;
    QTest::newRow("USB") << int(USB) << 3;
    QTest::newRow("UART") << int(UART) << 3;
    QTest::newRow("other value") << 5 << 3;
}

void TestPortIo::drainInputOnlyForPs2()
{
    QFETCH(int, interface);
    QFETCH(int, left);
    Pipe pipe;
    QVERIFY(pipe.isOpen());
    QVERIFY(pipe.put("abc"));
    drainInput(interface, pipe.readEnd(), 10);
    QCOMPARE(pipe.pending().size(), left);
}

QTEST_GUILESS_MAIN(TestPortIo)
#include "tst_portio.moc"
