// Set and get requests, register writes, identity texts and the PS/2 presence
// test over UART and PS2, against the simulated controller and X input driver.
#include "touchdevice.h"
#include "simulator.h"
#include "outputcapture.h"
#include "worldfiles.h"

#include <QElapsedTimer>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>

namespace {

// The two device paths the tests talk to. portOf, portArguments and openPort send PS2 to the PS/2
// path and every other interface value to the serial path.
const char serialPort[] = "/dev/ttyS0";
const char ps2Port[] = "/dev/psaux";

// Simulator log lines begin with this path, so tests build expected lines as portOf(interface) + "
// " + the logged text.
QString portOf(int interface)
{
    return QLatin1String(interface == PS2 ? ps2Port : serialPort);
}

// Argument list for Simulator::start: the port option with its path, then "--mode" and the mode;
// "none" is the default mode.
QStringList portArguments(int interface, const QString &mode = QStringLiteral("none"))
{
    return {QLatin1String(interface == PS2 ? "--ps2" : "--serial"), portOf(interface), QStringLiteral("--mode"), mode};
}

int openPort(int interface)
{
    // O_NOCTTY keeps the opened serial device from becoming the controlling terminal of the test
    // process.
    return open(interface == PS2 ? ps2Port : serialPort, O_RDWR | O_NOCTTY);
}

// Bytes waiting on fd right now, without waiting for more.
QByteArray pendingBytes(int fd)
{
    QByteArray bytes;
    // Each poll allows up to 50 ms, so the result also holds bytes that arrive within 50 ms of the
    // one before. Reading one byte at a time takes nothing beyond what arrived; if nothing comes
    // within 50 ms, the array is empty.
    pollfd waiter{fd, POLLIN, 0};
    char byte = 0;
    while (poll(&waiter, 1, 50) > 0 && read(fd, &byte, 1) == 1)
        bytes.append(byte);
    return bytes;
}

// Counts exact matches only. Tests use it to count repeated log lines such as one per acknowledged
// or refused byte.
int countLines(const QStringList &lines, const QString &line)
{
    return static_cast<int>(lines.count(line));
}

} // namespace

// Each test starts its own simulator exchange. init writes the key files first, and cleanup
// releases the port, the ack pipe and the simulator after each test.
class TestProtocol : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void identityTexts_data();
    void identityTexts();
    void otherInterfaceValues_data();
    void otherInterfaceValues();
    void requestsThatSendNothing();
    void registerWrites_data();
    void registerWrites();
    void ps2SendWithoutAckPipe();
    void ps2GetWithoutAckPipe();
    void ps2Resends_data();
    void ps2Resends();
    void ps2GetResends();
    void registerWriteStopsAfterFailedSelect();
    void ps2ErrorAnswers_data();
    void ps2ErrorAnswers();
    void answerInPieces_data();
    void answerInPieces();
    void surplusStaysInPipe_data();
    void surplusStaysInPipe();
    void failedGetRequests_data();
    void failedGetRequests();
    void ps2PresenceTest_data();
    void ps2PresenceTest();
    void ps2PresenceTestFailures_data();
    void ps2PresenceTestFailures();
    void uartShortWrite();
    void readExactOfNothing();

private:
    // Starts the simulator, opens the ack pipe and the port for interface.
    bool startExchange(int interface, const QStringList &arguments);

    // Started by each test and stopped in cleanup, so no simulator state carries from one test to
    // the next.
    Simulator simulator;
    // -1 while no port is open. cleanup closes it only when it is non-negative.
    int portFd = -1;
};

void TestProtocol::init()
{
    // Runs before every test function. If the key files cannot be written, the test fails before
    // any exchange starts.
    QVERIFY(world::writeSemaphoreKeyFiles());
}

void TestProtocol::cleanup()
{
    // Resetting to -1 means a later test that never opens a port does not close a stale
    // descriptor.
    if (portFd >= 0)
        close(portFd);
    portFd = -1;
    // Whatever closeAckPipe prints lands in this capture instead of the test output.
    OutputCapture quiet;
    closeAckPipe(UART);
    simulator.stop();
}

// Stops at the first step that fails and returns false. Anything already opened stays open for
// cleanup to release, and portFd is set only after the ack pipe has opened.
bool TestProtocol::startExchange(int interface, const QStringList &arguments)
{
    if (!simulator.start(arguments))
        return false;
    // Captures anything openAckPipe prints, so tests that check output only see what their own
    // calls print.
    OutputCapture quiet;
    if (openAckPipe(interface) < 0)
        return false;
    portFd = openPort(interface);
    return portFd >= 0;
}

// Each row gives the firmware text the simulator answers with, and the version text, type text and
// data-format flag that getFirmwareInfo must produce from it.
void TestProtocol::identityTexts_data()
{
    QTest::addColumn<int>("interface");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("fwVersion");
    QTest::addColumn<QString>("typeText");
    QTest::addColumn<int>("newDataFormat");

    // The two adjacent literals join into one 14-character firmware text. Rows that differ only in
    // interface differ only in the last character of the expected version text (S for UART, P for
    // PS2).
    QTest::newRow("uart, new format") << int(UART) << "2008133" "10C000E" << "20/08/13 0ES"
                                      << "Serial / 5 wires / 0C Pins" << 1;
    QTest::newRow("ps2, new format") << int(PS2) << "2008133" "10C000E" << "20/08/13 0EP"
                                     << "Serial / 5 wires / 0C Pins" << 1;
    QTest::newRow("uart, last old format") << int(UART) << "0102034" "210000D" << "01/02/03 0DS"
                                           << "PS2 / 8 wires / 10 Pins" << 0;
    QTest::newRow("ps2, driver 4 wires") << int(PS2) << "0910000" "004AAF1" << "09/10/00 F1P"
                                         << "Driver / 4 wires / 04 Pins" << 1;
    QTest::newRow("nibbles beyond the name tables") << int(UART) << "1111115" "3FF0080" << "11/11/11 80S"
                                                    << "Unknown / Unknown / FF Pins" << 1;
}

void TestProtocol::identityTexts()
{
    QFETCH(int, interface);
    QFETCH(QString, firmware);
    QFETCH(QString, fwVersion);
    QFETCH(QString, typeText);
    QFETCH(int, newDataFormat);
    // The simulator also gets "--vidpid 12345678", which must come back from getVidPidString as
    // "Vid_1234&Pid_5678".
    QVERIFY(startExchange(interface, portArguments(interface)
                                         + QStringList{"--firmware", firmware, "--vidpid", "12345678"}));

    // Filled in advance so that a call that reports success without writing its result would leave
    // "untouched" visible.
    char version[64] = "untouched";
    char type[64] = "untouched";
    int flag = -1;
    char hardwareId[64] = "untouched";
    // Successful identity requests must print nothing, so the captured text must be empty.
    OutputCapture output;
    QCOMPARE(getFirmwareInfo(interface, portFd, version, type, &flag), 1);
    QCOMPARE(getVidPidString(interface, portFd, hardwareId), 1);
    QCOMPARE(output.text(), QString());

    QCOMPARE(QString::fromLatin1(version), fwVersion);
    QCOMPARE(QString::fromLatin1(type), typeText);
    QCOMPARE(flag, newDataFormat);
    QCOMPARE(QString::fromLatin1(hardwareId), QStringLiteral("Vid_1234&Pid_5678"));

    const QStringList log = simulator.logLines();
    // Each text comes from its own get request, and both requests reach the simulator with every
    // byte after the report byte zeroed.
    QVERIFY(log.contains(portOf(interface) + " get 02 00 00 00 00 00"));
    QVERIFY(log.contains(portOf(interface) + " get 03 00 00 00 00 00"));
}

void TestProtocol::otherInterfaceValues_data()
{
    QTest::addColumn<int>("interface");
    QTest::newRow("3") << 3;
    QTest::newRow("-1") << -1;
    QTest::newRow("255") << 255;
}

// Values outside the three interfaces are accepted: the requests succeed
// without a byte sent, the texts come from the untouched commands.
void TestProtocol::otherInterfaceValues()
{
    QFETCH(int, interface);
    // Requests go to the write end of a pipe, so any byte sent could be read back from channel[0].
    int channel[2];
    QVERIFY(pipe(channel) == 0);
    const int fd = channel[1];

    OutputCapture output;
    FeatureCommand command = {0x09, 1, 2, 3, 4, 5, 6, 7};
    FeatureCommand original;
    memcpy(original, command, sizeof command);
    // Both calls report success, and the command comes back byte-for-byte as it was built.
    QCOMPARE(setFeatureReport(interface, fd, command), 1);
    QCOMPARE(getFeatureReport(interface, fd, command), 1);
    QVERIFY(memcmp(command, original, sizeof command) == 0);
    QCOMPARE(writeRegister(interface, fd, 0x51, 3), 1);
    QCOMPARE(setStabilityRange(interface, fd, 3), 1);
    QCOMPARE(enableTouch(interface, fd, 0), 1);
    // setHidCalibrationMode is the one request here that returns 0; the others return 1.
    QCOMPARE(setHidCalibrationMode(interface, fd, 1), 0);
    drainInput(interface, channel[0], 10);

    char version[64];
    char type[64];
    int flag = -1;
    char hardwareId[64];
    QCOMPARE(getFirmwareInfo(interface, fd, version, type, &flag), 1);
    QCOMPARE(QString::fromLatin1(version), QStringLiteral("02/00/00 00"));
    QCOMPARE(QString::fromLatin1(type), QStringLiteral("Driver / 4 wires / 00 Pins"));
    QCOMPARE(flag, 0);
    QCOMPARE(getVidPidString(interface, fd, hardwareId), 1);
    QCOMPARE(QString::fromLatin1(hardwareId), QStringLiteral("Vid_0300&Pid_0000"));
    QCOMPARE(output.text(), QString());

    // Closing the write end first makes the read return 0 (end of file) on an empty pipe instead
    // of blocking. That is how the test proves no byte was written.
    close(channel[1]);
    char byte;
    QCOMPARE(read(channel[0], &byte, 1), ssize_t(0)); // nothing was written
    close(channel[0]);
}

// These are combinations the request functions decline without writing: USB touch enable returns
// 1, and the rest return 0. They include descriptors 0 and -1.
void TestProtocol::requestsThatSendNothing()
{
    int channel[2];
    QVERIFY(pipe(channel) == 0);
    const int fd = channel[1];
    char text[64] = "untouched";
    int flag = -1;

    QCOMPARE(enableTouch(USB, fd, 0), 1);
    QCOMPARE(getVidPidString(USB, fd, text), 0);
    QCOMPARE(setHidCalibrationMode(UART, fd, 1), 0);
    QCOMPARE(setHidCalibrationMode(PS2, fd, 0), 0);
    QCOMPARE(setHidCalibrationMode(USB, 0, 1), 0);
    QCOMPARE(setHidCalibrationMode(USB, -1, 1), 0);
    // The same buffer is passed as version and type. It still reads "untouched" afterwards and
    // flag stays -1, so nothing was stored.
    QCOMPARE(getFirmwareInfo(UART, 0, text, text, &flag), 0);
    QCOMPARE(getVidPidString(PS2, 0, text), 0);
    QCOMPARE(QString::fromLatin1(text), QStringLiteral("untouched"));
    QCOMPARE(flag, -1);

    close(channel[1]);
    char byte;
    QCOMPARE(read(channel[0], &byte, 1), ssize_t(0));
    close(channel[0]);
}

// written is the simulator's log line "register <reg> <value>". registerWrites splits it to find
// the select and value frames.
void TestProtocol::registerWrites_data()
{
    QTest::addColumn<int>("interface");
    QTest::addColumn<bool>("stability");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("written");

    QTest::newRow("uart stability range") << int(UART) << true << 3 << "register 51 03";
    QTest::newRow("ps2 stability range") << int(PS2) << true << 9 << "register 51 09";
    // Only the low 8 bits reach the controller: 0x1FF is logged as ff.
    QTest::newRow("value cut to 8 bits") << int(UART) << true << 0x1FF << "register 51 ff";
    QTest::newRow("uart touch enable") << int(UART) << false << 0 << "register 3f 00";
    QTest::newRow("ps2 touch enable") << int(PS2) << false << 0 << "register 3f 00";
}

void TestProtocol::registerWrites()
{
    QFETCH(int, interface);
    QFETCH(bool, stability);
    QFETCH(int, value);
    QFETCH(QString, written);
    QVERIFY(startExchange(interface, portArguments(interface)));

    OutputCapture output;
    // stability chooses between the two register writers. Each must return 1 and print nothing.
    const int result = stability ? setStabilityRange(interface, portFd, value) : enableTouch(interface, portFd, value);
    QCOMPARE(result, 1);
    QCOMPARE(output.text(), QString());

    const QString port = portOf(interface);
    // Waits for the register line first, because the simulator may log after the call has already
    // returned.
    QVERIFY(simulator.waitForLogLine(port + " " + written));
    const QStringList log = simulator.logLines();
    // For "register 51 03", reg is "51" and byte is "03". The expected frames are then "set 09 51
    // 00 00 00 00" and "set 08 01 03 00 00 00".
    const QString reg = written.section(' ', 1, 1);
    const QString byte = written.section(' ', 2, 2);
    const int selectAt = log.indexOf(port + " set 09 " + reg + " 00 00 00 00");
    const int writeAt = log.indexOf(port + " set 08 01 " + byte + " 00 00 00");
    QVERIFY(selectAt >= 0);
    // The select frame must reach the controller before the value frame.
    QVERIFY(writeAt > selectAt);
    // On PS2, each of the 16 bytes (two frames of eight) gets its own acknowledge through the
    // pipe.
    if (interface == PS2)
        QCOMPARE(countLines(log, port + " pipe fa"), 16); // every byte of both frames acknowledged
}

// Without the ack pipe no acknowledge can arrive: the first byte is written,
// its wait runs out and the send gives up, reporting success.
void TestProtocol::ps2SendWithoutAckPipe()
{
    // The ack pipe is deliberately not opened, so ackPipeFd stays at -1, as checked below.
    QVERIFY(simulator.start(portArguments(PS2)));
    portFd = openPort(PS2);
    QVERIFY(portFd >= 0);
    QCOMPARE(ackPipeFd, -1);

    FeatureCommand command = {selectRegisterCommand, 0x51, 0, 0, 0, 0, 0, 0};
    OutputCapture output;
    // The duration must be at least 400 ms, which shows the send waited for an acknowledge before
    // giving up, and below 5000 ms.
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(setFeatureReport(PS2, portFd, command), 1);
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(output.text(), QStringLiteral("sending 0x21 to PS/2 unsuccessful\nskip and keep going,,\n"));
    QVERIFY2(elapsed >= 400 && elapsed < 5000, qPrintable(QString::number(elapsed)));

    // Only the first byte reached the controller, whose acknowledge stayed on the port.
    QVERIFY(simulator.waitForLogLine(QStringLiteral("/dev/psaux port fa")));
    // Exactly one acknowledge line confirms that no byte after the first was sent.
    QCOMPARE(countLines(simulator.logLines(), QStringLiteral("/dev/psaux port fa")), 1);
}

// Without the ack pipe, a get request first gives up on the send as above, then waits for data
// that never comes. It returns 0 and leaves the command unchanged, including its last byte 0xAB.
void TestProtocol::ps2GetWithoutAckPipe()
{
    QVERIFY(simulator.start(portArguments(PS2)));
    portFd = openPort(PS2);
    QVERIFY(portFd >= 0);

    FeatureCommand command = {firmwareInfoReport, 0, 0, 0, 0, 0, 0, 0xAB};
    OutputCapture output;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(getFeatureReport(PS2, portFd, command), 0);
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(output.text(), QStringLiteral("sending 0xa1 to PS/2 unsuccessful\nskip and keep going,,\n"
                                           "Get Feature Data Timeout\n"));
    // Both the acknowledge message and the data timeout are printed, and the call takes at least
    // 800 ms.
    QVERIFY2(elapsed >= 800 && elapsed < 6000, qPrintable(QString::number(elapsed)));
    const FeatureCommand unchanged = {firmwareInfoReport, 0, 0, 0, 0, 0, 0, 0xAB};
    QVERIFY(memcmp(command, unchanged, sizeof command) == 0);
}

// In "resend" mode, every byte is answered with a resend request; in "resend=N", each byte gets N.
// The sender succeeds after nine resends per byte and fails at the tenth.
void TestProtocol::ps2Resends_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("resendLines");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("frameTaken");

    QTest::newRow("ten resend requests") << "resend" << 0 << 10
                                         << "retry 10 times fail\nSet Feature ACK Timeout\n" << false;
    // Nine resends on each of the 8 bytes gives 9 × 8 = 72 resend lines, and the frame still
    // arrives.
    QTest::newRow("nine resend requests") << "resend=9" << 1 << 9 * 8 << "" << true;
    QTest::newRow("one resend request per byte") << "resend=1" << 1 << 8 << "" << true;
}

void TestProtocol::ps2Resends()
{
    QFETCH(QString, mode);
    QFETCH(int, result);
    QFETCH(int, resendLines);
    QFETCH(QString, ending);
    QFETCH(bool, frameTaken);
    QVERIFY(startExchange(PS2, portArguments(PS2, mode)));

    FeatureCommand command = {selectRegisterCommand, 0x51, 0, 0, 0, 0, 0, 0};
    OutputCapture output;
    QCOMPARE(setFeatureReport(PS2, portFd, command), result);
    const QString text = output.text();
    QCOMPARE(text.count(QStringLiteral("got FE, re-send\n")), resendLines);
    QVERIFY(text.endsWith(ending));
    // "got FE, re-send\n" is 16 characters, so this length leaves no room for any other printed
    // text. For example, 72 × 16 = 1152 for the resend=9 row.
    QCOMPARE(text.length(), resendLines * 16 + ending.length()); // nothing else printed

    const QString setLine = QStringLiteral("/dev/psaux set 09 51 00 00 00 00");
    // The frame line may be logged after the call returns, so the test waits only when the line is
    // expected. The contains check then holds in both directions.
    if (frameTaken)
        QVERIFY(simulator.waitForLogLine(setLine));
    const QStringList log = simulator.logLines();
    QCOMPARE(log.contains(setLine), frameTaken);
    if (!frameTaken)
        QCOMPARE(countLines(log, QStringLiteral("/dev/psaux pipe fe")), 10); // the byte went ten times
}

// A get whose first byte is refused ten times fails at the send stage. The output ends with the
// acknowledge timeout and no data timeout, and the command keeps all eight bytes.
void TestProtocol::ps2GetResends()
{
    QVERIFY(startExchange(PS2, portArguments(PS2, QStringLiteral("resend"))));

    FeatureCommand command = {firmwareInfoReport, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    const FeatureCommand original = {firmwareInfoReport, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    OutputCapture output;
    QCOMPARE(getFeatureReport(PS2, portFd, command), 0);
    QCOMPARE(output.text(), QStringLiteral("got FE, re-send\n").repeated(10)
                                + QStringLiteral("retry 10 times fail\nGet Feature ACK Timeout\n"));
    QVERIFY(memcmp(command, original, sizeof command) == 0);
}

// The register write stops after a select that failed: the controller never
// sees the value.
void TestProtocol::registerWriteStopsAfterFailedSelect()
{
    // setStabilityRange returns 0 once its select frame fails.
    QVERIFY(startExchange(PS2, portArguments(PS2, QStringLiteral("resend"))));

    OutputCapture output;
    QCOMPARE(setStabilityRange(PS2, portFd, 3), 0);
    QCOMPARE(output.text(), QStringLiteral("got FE, re-send\n").repeated(10)
                                + QStringLiteral("retry 10 times fail\nSet Feature ACK Timeout\n"));
    QTest::qWait(100); // a byte of a second command, had it been sent, would be logged by now
    // Still exactly ten refusals after 100 ms: no byte of the value frame followed.
    QCOMPARE(countLines(simulator.logLines(), QStringLiteral("/dev/psaux pipe fe")), 10);
}

void TestProtocol::ps2ErrorAnswers_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");

    // Columns are the simulator mode, the byte the simulator answers with (as logged), and the
    // expected printed text.
    QTest::newRow("0xFC") << "error" << "fc" << "FC error\nskip and keep going,,\n";
    QTest::newRow("other byte") << "other" << "55" << "Other error\nskip and keep going,,\n";
}

// An error answer ends the send after its first byte, reported as success.
void TestProtocol::ps2ErrorAnswers()
{
    QFETCH(QString, mode);
    QFETCH(QString, answer);
    QFETCH(QString, message);
    QVERIFY(startExchange(PS2, portArguments(PS2, mode)));

    FeatureCommand command = {selectRegisterCommand, 0x51, 0, 0, 0, 0, 0, 0};
    OutputCapture output;
    QCOMPARE(setFeatureReport(PS2, portFd, command), 1);
    QCOMPARE(output.text(), message);
    QTest::qWait(100); // a second byte, had it been sent, would be logged by now
    // One logged answer means only the first byte of the frame was sent.
    QCOMPARE(countLines(simulator.logLines(), "/dev/psaux pipe " + answer), 1);
}

void TestProtocol::answerInPieces_data()
{
    QTest::addColumn<int>("interface");
    QTest::newRow("uart") << int(UART);
    QTest::newRow("ps2") << int(PS2);
}

// In "pieces" mode the answer arrives in two chunks, as the log lines show. The get must join the
// 3 + 5 = 8 bytes: report byte 02 plus seven data bytes, which fill the first seven places while
// the last byte 0x77 is kept.
void TestProtocol::answerInPieces()
{
    QFETCH(int, interface);
    QVERIFY(startExchange(interface, portArguments(interface, QStringLiteral("pieces"))));

    FeatureCommand command = {firmwareInfoReport, 0, 0, 0, 0, 0, 0, 0x77};
    OutputCapture output;
    QCOMPARE(getFeatureReport(interface, portFd, command), 1);
    QCOMPARE(output.text(), QString());
    const FeatureCommand expected = {0x20, 0x08, 0x13, 0x31, 0x0C, 0x00, 0x0E, 0x77};
    QVERIFY(memcmp(command, expected, sizeof command) == 0);
    const QStringList log = simulator.logLines();
    const QString port = portOf(interface);
    QVERIFY(log.contains(port + " pipe 02 20 08"));
    QVERIFY(log.contains(port + " pipe 13 31 0c 00 0e"));
}

// The same uart and ps2 rows as answerInPieces.
void TestProtocol::surplusStaysInPipe_data()
{
    answerInPieces_data();
}

// In "surplus" mode, more bytes come than the answer needs. The get stores 12 34 56 78 followed by
// zeros and takes only its own bytes; for UART as well as PS2, the two extra 0xEE bytes stay
// readable on the ack pipe.
void TestProtocol::surplusStaysInPipe()
{
    QFETCH(int, interface);
    QVERIFY(startExchange(interface, portArguments(interface, QStringLiteral("surplus"))));

    FeatureCommand command = {vidPidReport, 0, 0, 0, 0, 0, 0, 0};
    QCOMPARE(getFeatureReport(interface, portFd, command), 1);
    const FeatureCommand expected = {0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0};
    QVERIFY(memcmp(command, expected, sizeof command) == 0);
    QCOMPARE(pendingBytes(ackPipeFd), QByteArray("\xEE\xEE"));
}

// Rows with a wrong report id fail without printing anything. Rows that get no answer print the
// data timeout.
void TestProtocol::failedGetRequests_data()
{
    QTest::addColumn<int>("interface");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("message");

    QTest::newRow("uart wrong report id") << int(UART) << "wrong-id" << "";
    QTest::newRow("ps2 wrong report id") << int(PS2) << "wrong-id" << "";
    QTest::newRow("uart silent") << int(UART) << "silent" << "Get Feature Data Timeout\n";
    QTest::newRow("ps2 acknowledges, no answer") << int(PS2) << "no-answer" << "Get Feature Data Timeout\n";
}

// A failed get request leaves the command as it was.
void TestProtocol::failedGetRequests()
{
    QFETCH(int, interface);
    QFETCH(QString, mode);
    QFETCH(QString, message);
    QVERIFY(startExchange(interface, portArguments(interface, mode)));

    FeatureCommand command = {firmwareInfoReport, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    const FeatureCommand original = {firmwareInfoReport, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    OutputCapture output;
    // Every row returns 0, leaves all eight command bytes as they were, and shows in the log that
    // the request reached the simulator.
    QCOMPARE(getFeatureReport(interface, portFd, command), 0);
    QCOMPARE(output.text(), message);
    QVERIFY(memcmp(command, original, sizeof command) == 0);
    QVERIFY(simulator.logLines().contains(portOf(interface) + " get 02 11 22 33 44 55"));
    // The pipe is empty afterwards, so a wrong-id answer was taken from the pipe, not left behind.
    QCOMPARE(pendingBytes(ackPipeFd), QByteArray());
}

// The presence test returns 1 when the controller answers, and 0 when it only acknowledges.
void TestProtocol::ps2PresenceTest_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("result");
    QTest::newRow("answers") << "none" << 1;
    QTest::newRow("acknowledges, no answer") << "no-answer" << 0;
}

void TestProtocol::ps2PresenceTest()
{
    QFETCH(QString, mode);
    QFETCH(int, result);
    QVERIFY(startExchange(PS2, portArguments(PS2, mode)));

    OutputCapture output;
    // Neither outcome prints anything. The log must show f4 sent to the controller before b0.
    QCOMPARE(probePs2Controller(portFd), result);
    QCOMPARE(output.text(), QString());
    const QStringList log = simulator.logLines();
    const int enableAt = log.indexOf(QStringLiteral("/dev/psaux command f4"));
    QVERIFY(enableAt >= 0);
    QVERIFY(log.indexOf(QStringLiteral("/dev/psaux command b0")) > enableAt);
}

void TestProtocol::ps2PresenceTestFailures_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("ackPipe");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<bool>("queried"); // whether 0xB0 reached the controller

    // Without the ack pipe, each of the two sends gives up and prints its message, and b0 still
    // reaches the controller. In resend mode, f4 fails after ten tries and b0 is never sent.
    QTest::newRow("no ack pipe") << "none" << false
                                 << "sending 0xf4 to PS/2 unsuccessful\nskip and keep going,,\n"
                                    "sending 0xb0 to PS/2 unsuccessful\nskip and keep going,,\n"
                                 << true;
    QTest::newRow("0xF4 resent ten times")
        << "resend" << true << QStringLiteral("got FE, re-send\n").repeated(10) + "retry 10 times fail\n" << false;
}

void TestProtocol::ps2PresenceTestFailures()
{
    QFETCH(QString, mode);
    QFETCH(bool, ackPipe);
    QFETCH(QString, printed);
    QFETCH(bool, queried);
    // The row without the ack pipe sets up like ps2SendWithoutAckPipe: it starts the simulator and
    // opens the port only.
    if (ackPipe) {
        QVERIFY(startExchange(PS2, portArguments(PS2, mode)));
    } else {
        QVERIFY(simulator.start(portArguments(PS2, mode)));
        portFd = openPort(PS2);
        QVERIFY(portFd >= 0);
    }

    OutputCapture output;
    QCOMPARE(probePs2Controller(portFd), 0);
    QCOMPARE(output.text(), printed);
    // The b0 line may be logged after the call returns, so the test waits for it when it is
    // expected and checks at once when it is not.
    if (queried)
        QVERIFY(simulator.waitForLogLine(QStringLiteral("/dev/psaux command b0")));
    else
        QVERIFY(!simulator.logLines().contains(QStringLiteral("/dev/psaux command b0")));
}

// A frame that does not go out whole fails the request at once; a get then
// waits for no answer.
void TestProtocol::uartShortWrite()
{
    int channel[2];
    // The pipe is non-blocking so the filling loops end with a failed write instead of hanging.
    QVERIFY(pipe2(channel, O_NONBLOCK) == 0);
    const QByteArray filler(4096, 'x');
    // On a pipe, a write of at most PIPE_BUF bytes is all-or-nothing, so the 4096-byte loop can
    // stop with room left. The one-byte loop then fills the pipe to the last byte.
    while (write(channel[1], filler.constData(), filler.size()) > 0) {
    }
    while (write(channel[1], "x", 1) == 1) {
    }

    FeatureCommand command = {firmwareInfoReport, 1, 2, 3, 4, 5, 6, 7};
    const FeatureCommand original = {firmwareInfoReport, 1, 2, 3, 4, 5, 6, 7};
    OutputCapture output;
    QElapsedTimer clock;
    clock.start();
    // Both requests return 0. Staying under 400 ms shows the get did not wait for an answer after
    // its failed write.
    QCOMPARE(setFeatureReport(UART, channel[1], command), 0);
    QCOMPARE(getFeatureReport(UART, channel[1], command), 0);
    QVERIFY2(clock.elapsed() < 400, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(output.text(), QString());
    QVERIFY(memcmp(command, original, sizeof command) == 0);
    close(channel[0]);
    close(channel[1]);
}

void TestProtocol::readExactOfNothing()
{
    QElapsedTimer clock;
    clock.start();
    unsigned char buffer[1];
    // A zero-byte read counts as complete and returns 1 at once, even on descriptor -1.
    QCOMPARE(readExact(-1, buffer, 0), 1);
    QVERIFY(clock.elapsed() < 400);
}

// Generates main() with a QCoreApplication. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
