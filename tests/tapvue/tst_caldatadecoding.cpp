// Decoding of each input path's unit: touch packets with their resync, input
// event records with their halved values, and the touch-down skip count.
#include "caltesthelpers.h"
#include "outputcapture.h"
#include "touchpacket.h"

#include <QtTest>

#include <linux/input.h>

#include <climits>

using ByteReads = QList<QByteArray>;

namespace {

// Builds one five-byte touch packet in the order status, y high, y low, x high, x low, so y comes
// before x; packet(touchMake, 0x123, 0x456) gives the status byte, then 0x04 0x56 0x01 0x23.
QByteArray packet(unsigned char status, int x, int y)
{
    const char bytes[] = {char(status), char(y >> 8), char(y & 0xff), char(x >> 8), char(x & 0xff)};
    return QByteArray(bytes, sizeof bytes);
}

// Hands the same whole packet to handleTouchPacket the given number of times, one decoded packet
// per call, with no assembler in between.
void feedPackets(CalDataThread &thread, const QByteArray &bytes, int times)
{
    for (int i = 0; i < times; ++i)
        thread.handleTouchPacket(reinterpret_cast<const unsigned char *>(bytes.constData()));
}

// Only type, code and value matter to the decoding; the two leading fields stay zero, and type and
// code are narrowed to 16 bits as the record stores them.
CalibrationEventRecord record(int type, int code, int value)
{
    return {0, 0, std::uint16_t(type), std::uint16_t(code), std::int32_t(value)};
}

} // namespace

class TestCalDataDecoding : public QObject
{
    Q_OBJECT

private slots:
    void assembler_data();
    void assembler();
    void everyFifthTouchDownIsSampled();
    void takePointRestartsSkipCount();
    void packetsTrackTheLift();
    void halvedEventValues_data();
    void halvedEventValues();
    void eventPathTracksTheLift();
};

// Each row gives the reads in order, the packets they complete, what missing() reports after the
// last read, and the sync text printed. A status byte can start a packet only when the next byte
// is below 0x80 or the read ends there: in 01 81 90 80 05 the 0x81 is passed over and the sync is
// found at index 3, leaving 80 05 and 3 bytes missing.
void TestCalDataDecoding::assembler_data()
{
    QTest::addColumn<ByteReads>("reads");
    QTest::addColumn<ByteReads>("packets");
    QTest::addColumn<int>("missing");
    QTest::addColumn<QString>("output");

    // A read that is exactly one packet passes through whole, with no sync message and missing()
    // back at 5.
    QTest::newRow("whole packet")
        << ByteReads{QByteArray::fromHex("8001020304")}
        << ByteReads{QByteArray::fromHex("8001020304")} << 5 << QString();
    QTest::newRow("one stray byte in front")
        << ByteReads{QByteArray::fromHex("0581010203"), QByteArray::fromHex("04")}
        << ByteReads{QByteArray::fromHex("8101020304")} << 5
        << QString("try to sync 0x81 or 0x80...\nfound sync. 1\n");
    QTest::newRow("no status byte: dropped whole")
        << ByteReads{QByteArray::fromHex("0102030405")} << ByteReads{} << 5
        << QString("try to sync 0x81 or 0x80...\n");
    QTest::newRow("status byte before a high byte is no start")
        << ByteReads{QByteArray::fromHex("0181908005")} << ByteReads{} << 3
        << QString("try to sync 0x81 or 0x80...\nfound sync. 3\n");
    QTest::newRow("status byte ending the read")
        << ByteReads{QByteArray::fromHex("01020304" "81"), QByteArray::fromHex("0a0b0c0d")}
        << ByteReads{QByteArray::fromHex("810a0b0c0d")} << 5
        << QString("try to sync 0x81 or 0x80...\nfound sync. 4\n");
    QTest::newRow("status bytes in a row: only the last can start")
        << ByteReads{QByteArray::fromHex("0080808080")} << ByteReads{} << 4
        << QString("try to sync 0x81 or 0x80...\nfound sync. 4\n");
    // A two-byte read starting with a status byte, with nothing pending, is dropped with no
    // message, and the next whole read is taken as a packet.
    QTest::newRow("short read dropped")
        << ByteReads{QByteArray::fromHex("8101"), QByteArray::fromHex("8005060708")}
        << ByteReads{QByteArray::fromHex("8005060708")} << 5 << QString();
    // ff is not a status byte, so the sync lands at index 2. 80 01 02 is kept and 2 bytes are
    // missing, which 0304 supplies; the third read is then one whole packet.
    QTest::newRow("two stray bytes, then in step")
        << ByteReads{QByteArray::fromHex("ffff800102"), QByteArray::fromHex("0304"),
                     QByteArray::fromHex("8102030405")}
        << ByteReads{QByteArray::fromHex("8001020304"), QByteArray::fromHex("8102030405")} << 5
        << QString("try to sync 0x81 or 0x80...\nfound sync. 2\n");
}

void TestCalDataDecoding::assembler()
{
    QFETCH(ByteReads, reads);
    QFETCH(ByteReads, packets);
    QFETCH(int, missing);
    QFETCH(QString, output);

    TouchPacketAssembler assembler;
    ByteReads handled;
    // Starts collecting printed text here, so that output only holds what the assembler prints.
    OutputCapture capture;
    for (const QByteArray &read : reads) {
        // Each read is cut to what the assembler still lacks, as a reader asking for missing()
        // bytes would get; in the stray-byte rows the next read then finishes exactly one packet.
        QByteArray part = read.left(assembler.missing());
        // A true result means a packet is complete; it is copied out right away, before the next
        // read.
        if (assembler.addRead(reinterpret_cast<const unsigned char *>(part.constData()), part.size()))
            handled << QByteArray(reinterpret_cast<const char *>(assembler.packet()), touchPacketSize);
    }
    QCOMPARE(capture.text(), output);
    QCOMPARE(handled, packets);
    QCOMPARE(assembler.missing(), missing);
}

void TestCalDataDecoding::everyFifthTouchDownIsSampled()
{
    CalDataThread thread;
    anchorAt(thread, {0x123, 0x456});
    TouchSample point = {};
    // Only every fifth touch-down packet is sampled, so 24 packets give samples at packets 5, 10,
    // 15 and 20: four samples, one short of a point.
    feedPackets(thread, packet(touchMake, 0x123, 0x456), 24);
    QVERIFY(!thread.takePoint(&point));
    // Packet 25 is the fifth sample, and the mean of identical samples is the packet's own point.
    feedPackets(thread, packet(touchMake, 0x123, 0x456), 1);
    QVERIFY(thread.takePoint(&point));
    QCOMPARE(point, (TouchSample{0x123, 0x456}));
}

void TestCalDataDecoding::takePointRestartsSkipCount()
{
    CalDataThread thread;
    anchorAt(thread, {2000, 1000});
    const QByteArray down = packet(touchMake, 2000, 1000);
    TouchSample point = {};
    feedPackets(thread, down, 12); // packets 5 and 10 sampled, 11 and 12 skipped
    QVERIFY(!thread.takePoint(&point)); // no point: the counts stay
    feedPackets(thread, down, 13);
    QVERIFY(thread.takePoint(&point));

    // resetPoint drops the samples but keeps the skip count: after three
    // skipped packets the second next one is sampled.
    feedPackets(thread, down, 3);
    // After the three skipped packets, 21 more sample at the 2nd, 7th, 12th and 17th, so the fifth
    // sample comes with the 22nd.
    thread.resetPoint();
    feedPackets(thread, down, 21);
    QVERIFY(!thread.takePoint(&point));
    feedPackets(thread, down, 1);
    QVERIFY(thread.takePoint(&point));

    // A point taken restarts it: the three packets skipped after the mean
    // count for nothing.
    feedPackets(thread, down, 25);
    feedPackets(thread, down, 3);
    QVERIFY(thread.takePoint(&point));
    // Had the three packets fed before the take still counted, the fifth sample would come at the
    // 22nd packet here instead of the 25th.
    feedPackets(thread, down, 24);
    QVERIFY(!thread.takePoint(&point));
    feedPackets(thread, down, 1);
    QVERIFY(thread.takePoint(&point));
    QCOMPARE(point, (TouchSample{2000, 1000}));
}

void TestCalDataDecoding::packetsTrackTheLift()
{
    CalDataThread thread;
    anchorAt(thread, {3000, 3000});
    QVERIFY(thread.isTouchReleased());
    // Any make packet marks a touch, even one the skip count passes over.
    feedPackets(thread, packet(touchMake, 3000, 3000), 1); // skipped, still a touch
    QVERIFY(!thread.isTouchReleased());
    feedPackets(thread, packet(touchBreak, 0, 0), 1);
    QVERIFY(thread.isTouchReleased());
    // A lift neither drops the samples nor restarts the skip count.
    feedPackets(thread, packet(touchMake, 3000, 3000), 13);
    feedPackets(thread, packet(touchBreak, 0, 0), 1);
    feedPackets(thread, packet(touchMake, 3000, 3000), 11);
    TouchSample point = {};
    QVERIFY(thread.takePoint(&point));
    QCOMPARE(point, (TouchSample{3000, 3000}));
}

void TestCalDataDecoding::halvedEventValues_data()
{
    QTest::addColumn<int>("xValue");
    QTest::addColumn<int>("yValue");
    QTest::addColumn<TouchSample>("expected");

    // Halving rounds down, toward minus infinity: 401 gives 200, -3 gives -2, and -1 stays -1.
    QTest::newRow("401 and -3") << 401 << -3 << TouchSample{200, -2};
    QTest::newRow("even") << 4000 << 6000 << TouchSample{2000, 3000};
    QTest::newRow("one and minus one") << 1 << -1 << TouchSample{0, -1};
    QTest::newRow("minus two: a point at (-1, -1)") << -2 << -2 << TouchSample{-1, -1};
    // Halving never overflows: INT_MIN gives exactly -1073741824.
    QTest::newRow("int limits") << INT_MAX << INT_MIN << TouchSample{1073741823, -1073741824};
}

void TestCalDataDecoding::halvedEventValues()
{
    QFETCH(int, xValue);
    QFETCH(int, yValue);
    QFETCH(TouchSample, expected);

    CalDataThread thread;
    anchorAt(thread, expected);
    OutputCapture capture;
    // The key record prints "found make" and sets the touch bit that the first point carries.
    thread.handleEventRecord(record(EV_KEY, BTN_TOUCH, 1));
    thread.handleEventRecord(record(EV_ABS, ABS_X, xValue));
    thread.handleEventRecord(record(EV_ABS, ABS_Y, yValue)); // third record: a point
    QVERIFY(!thread.isTouchReleased());
    // Without a key record every third coordinate record makes a point.
    for (int i = 0; i < 12; ++i)
        thread.handleEventRecord(record(EV_ABS, i % 2 ? ABS_Y : ABS_X, i % 2 ? yValue : xValue));
    QString printed = capture.text();
    // Each coordinate record prints one update line, and the key record prints only once, at the
    // front.
    QVERIFY(printed.startsWith("found make\nupdate x\nupdate y\nupdate x\n"));
    TouchSample point = {};
    QVERIFY(thread.takePoint(&point));
    QCOMPARE(point, expected);
}

void TestCalDataDecoding::eventPathTracksTheLift()
{
    CalDataThread thread;
    anchorAt(thread, {100, 100});
    OutputCapture capture;
    thread.handleEventRecord(record(EV_KEY, BTN_TOUCH, 1));
    thread.handleEventRecord(record(EV_ABS, ABS_X, 200));
    // Neither the SYN record nor the pressure record prints anything, and the Y record still
    // completes the point begun by the key and X records.
    thread.handleEventRecord(record(EV_SYN, SYN_REPORT, 0));
    thread.handleEventRecord(record(EV_ABS, ABS_PRESSURE, 50));
    thread.handleEventRecord(record(EV_ABS, ABS_Y, 200));
    QVERIFY(!thread.isTouchReleased());

    // A key going up prints "found break" whatever its code, yet release shows only once the next
    // point completes, at the Y record.
    thread.handleEventRecord(record(EV_KEY, BTN_TOOL_PEN, 0));
    thread.handleEventRecord(record(EV_ABS, ABS_X, 200));
    QVERIFY(!thread.isTouchReleased());
    thread.handleEventRecord(record(EV_ABS, ABS_Y, 200));
    QVERIFY(thread.isTouchReleased());

    // BTN_TOOL_PEN going down is no touch: the next point still has no
    // touch bit.
    thread.handleEventRecord(record(EV_KEY, BTN_TOOL_PEN, 1));
    thread.handleEventRecord(record(EV_ABS, ABS_X, 200));
    thread.handleEventRecord(record(EV_ABS, ABS_Y, 200));
    thread.handleEventRecord(record(EV_ABS, ABS_X, 200));
    QVERIFY(thread.isTouchReleased());
    // The key going up prints "found break" even though no point since the earlier break carried a
    // touch bit.
    thread.handleEventRecord(record(EV_KEY, BTN_TOUCH, 0));
    QCOMPARE(capture.text(), QString("found make\nupdate x\nupdate y\n"
                                     "found break\nupdate x\nupdate y\n"
                                     "update x\nupdate y\nupdate x\nfound break\n"));
    // One sample, at the break's (65535, 65535) no sample: nothing is ready.
    TouchSample point = {};
    QVERIFY(!thread.takePoint(&point));
}

QTEST_GUILESS_MAIN(TestCalDataDecoding)
#include "tst_caldatadecoding.moc"
