// Reading and writing /etc/zrvtsc.conf. The X input driver reads the same
// file with one formatted-input call per line, so the reader must accept and
// reject exactly what that reading accepts and rejects: a damaged line costs
// only the values such a reader loses, never a crash or a write past APPath.
#include "touchdevice.h"
#include "outputcapture.h"

#include <QFile>
#include <QTest>

#include <climits>
#include <cstring>
#include <functional>

// Lets TscConfig serve as a QTest data column and as a QFETCH type.
Q_DECLARE_METATYPE(TscConfig)

namespace {

// What readTscConfig and readTscConfigHead print when the file cannot be opened.
const QByteArray missingFileMessage = "open /etc/zrvtsc.conf error\n";

// The file as the writer writes it for sampleRecord(): negative coefficients
// appear as their 32-bit patterns.
const QList<QByteArray> sampleLines = {
    "Calibrated=1",       "a1=ffffff9c",      "b1=12",         "c1=fffe7960",
    "a2=3",               "b2=ffffff38",      "c2=1e240",      "delta=7fffffff",
    "deviceType=1",       "dataformat=1",     "stabilityRange=3",
    "APPath=/opt/zrvtouch", "CalPChk=1",      "LeavebyBack=0", "XYSwap=1",
};

// Every line gets a '\n', the last one included. An empty list gives an empty array.
QByteArray joinLines(const QList<QByteArray> &lines)
{
    QByteArray text;
    for (const QByteArray &line : lines)
        text += line + '\n';
    return text;
}

// These are exactly the bytes writeTscConfig must produce for sampleRecord(), as writesTheFileForm
// checks.
QByteArray sampleText()
{
    return joinLines(sampleLines);
}

// The sample text with the line that starts with prefix replaced (or dropped
// when replacement is null).
QByteArray sampleTextWith(const QByteArray &prefix, const QByteArray &replacement)
{
    // A null replacement drops the line, while an empty but non-null one keeps an empty line. For
    // example, sampleTextWith("APPath=", "APPath=") keeps "APPath=" with no value.
    QList<QByteArray> lines;
    for (const QByteArray &line : sampleLines) {
        if (!line.startsWith(prefix))
            lines << line;
        else if (!replacement.isNull())
            lines << replacement;
    }
    return joinLines(lines);
}

// This record matches sampleLines field for field. For example, a1 = -100 is written as ffffff9c,
// c1 = -100000 as fffe7960, and c2 = 123456 as 1e240.
TscConfig sampleRecord()
{
    TscConfig c{};
    c.Calibrated = 1;
    c.a1 = -100;
    c.b1 = 0x12;
    c.c1 = -100000;
    c.a2 = 3;
    c.b2 = -200;
    c.c2 = 123456;
    c.delta = INT_MAX;
    c.deviceType = UART;
    c.dataformat = 1;
    c.stabilityRange = 3;
    strcpy(c.APPath, "/opt/zrvtouch");
    c.CalPChk = 1;
    c.LeavebyBack = 0;
    c.XYSwap = 1;
    return c;
}

// A record whose every field differs from the sample and from 0, so that a
// field the reader leaves alone is seen to keep its value.
TscConfig markedRecord()
{
    // The 14 int fields get 70 to 83 in field order, so no two share a value and none equals a
    // sample value.
    TscConfig c{};
    int *const numbers[] = {&c.Calibrated, &c.a1, &c.b1, &c.c1, &c.a2, &c.b2, &c.c2, &c.delta,
                            &c.deviceType, &c.dataformat, &c.stabilityRange,
                            &c.CalPChk, &c.LeavebyBack, &c.XYSwap};
    int value = 70;
    for (int *number : numbers)
        *number = value++;
    c.scaledDelta = 1.5;
    strcpy(c.APPath, "untouched");
    return c;
}

// c is taken by value, so the row variable passed in (such as sample or marked) is never modified.
TscConfig changed(TscConfig c, const std::function<void(TscConfig &)> &change)
{
    change(c);
    return c;
}

// Copies the first count fields of Calibrated, a1 to delta, deviceType: what
// a reader stopped after that many lines has taken from the file.
void copyHead(TscConfig &to, const TscConfig &from, int count)
{
    // The fields are listed in file order. A count of 8 copies Calibrated through delta; 9 also
    // copies deviceType.
    int TscConfig::*const head[] = {&TscConfig::Calibrated, &TscConfig::a1, &TscConfig::b1,
                                    &TscConfig::c1, &TscConfig::a2, &TscConfig::b2,
                                    &TscConfig::c2, &TscConfig::delta, &TscConfig::deviceType};
    for (int i = 0; i < count; ++i)
        to.*head[i] = from.*head[i];
}

// Every field, readably, so that one comparison shows all differences.
QByteArray describe(const TscConfig &c)
{
    // strnlen is bounded by the array size, so an unterminated APPath is measured only up to its
    // end and then flagged.
    QByteArray path(c.APPath, static_cast<qsizetype>(strnlen(c.APPath, sizeof c.APPath)));
    if (path.size() == sizeof c.APPath)
        path += " (not terminated)";
    // Percent-encoding everything except '/' makes blanks and binary bytes visible. For example,
    // "/opt/zrv touch" shows as "/opt/zrv%20touch".
    return QByteArray("Calibrated=%1 a1=%2 b1=%3 c1=%4 a2=%5 b2=%6 c2=%7 delta=%8 ")
               .replace("%1", QByteArray::number(c.Calibrated))
               .replace("%2", QByteArray::number(c.a1))
               .replace("%3", QByteArray::number(c.b1))
               .replace("%4", QByteArray::number(c.c1))
               .replace("%5", QByteArray::number(c.a2))
               .replace("%6", QByteArray::number(c.b2))
               .replace("%7", QByteArray::number(c.c2))
               .replace("%8", QByteArray::number(c.delta))
           + "scaledDelta=" + QByteArray::number(c.scaledDelta)
           + " deviceType=" + QByteArray::number(c.deviceType)
           + " dataformat=" + QByteArray::number(c.dataformat)
           + " stabilityRange=" + QByteArray::number(c.stabilityRange)
           + " APPath=" + path.toPercentEncoding("/")
           + " CalPChk=" + QByteArray::number(c.CalPChk)
           + " LeavebyBack=" + QByteArray::number(c.LeavebyBack)
           + " XYSwap=" + QByteArray::number(c.XYSwap);
}

// A record followed by bytes that no reader may write.
struct GuardedRecord {
    // The guard sits directly after config in the struct. reads() fills it with guardByte, and
    // guardIntact fails if any guard byte changed.
    TscConfig config;
    unsigned char guard[64];
};
constexpr unsigned char guardByte = 0xa5;

bool guardIntact(const GuardedRecord &record)
{
    for (unsigned char byte : record.guard) {
        if (byte != guardByte)
            return false;
    }
    return true;
}

void writeConfigFile(const QByteArray &text)
{
    // The file is truncated before writing. A failed QVERIFY or QCOMPARE here records the failure
    // and returns from this helper only.
    QFile file(tscConfigPath);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), text.size());
}

QByteArray configFileText()
{
    QFile file(tscConfigPath);
    // "(no file)" cannot equal any expected file text, so a missing file fails the comparison
    // visibly.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
}

} // namespace

// cleanup runs after every test, so each test starts with no configuration file unless it writes
// one.
class TscConfigTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void reads_data();
    void reads();
    void missingFileLeavesRecord();
    void nullRecord();

    void writesTheFileForm();
    void emptyPathHasNoLine();
    void roundTrip_data();
    void roundTrip();
    void whatWasReadReadsBack_data();
    void whatWasReadReadsBack();

    void headWriterWritesElevenLines();
    void headReader_data();
    void headReader();
    void headReaderMissingFile();
    void headWriterNullCoefficients();
};

void TscConfigTest::cleanup()
{
    QFile::remove(tscConfigPath);
}

// Each row gives the file text, the record before the read, and the record expected after it.
// reads() copies scaledDelta from before into expected.
void TscConfigTest::reads_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<TscConfig>("before");
    QTest::addColumn<TscConfig>("expected");

    const TscConfig cleared{};
    const TscConfig marked = markedRecord();
    const TscConfig sample = sampleRecord();
    const auto flagsZero = [](TscConfig &c) { c.CalPChk = c.LeavebyBack = c.XYSwap = 0; };

    // The same text is read over a zeroed record and over a marked one. Both must give the sample,
    // so every field is overwritten.
    QTest::newRow("written form") << sampleText() << cleared << sample;
    QTest::newRow("written form over old values") << sampleText() << marked << sample;

    // These zeros read the same in decimal or hex, so only the non-zero values matter. Every field
    // is overwritten, so the marked values vanish.
    QTest::newRow("setup's first version, decimal where hex is read")
        << QByteArray("Calibrated=0\na1=0\nb1=0\nc1=0\na2=0\nb2=0\nc2=0\ndelta=0\n"
                      "deviceType=1\ndataformat=1\nstabilityRange=3\nAPPath=/usr/local/zrv\n"
                      "CalPChk=1\nLeavebyBack=0\nXYSwap=0\n")
        << marked << changed(cleared, [](TscConfig &c) {
               c.deviceType = UART;
               c.dataformat = 1;
               c.stabilityRange = 3;
               strcpy(c.APPath, "/usr/local/zrv");
               c.CalPChk = 1;
           });

    // A flag is 1 only for the value 1; 10 is hexadecimal sixteen. The flags
    // are set even when their line does not read.
    const struct { const char *name; const char *value; int flag; } flagRows[] = {
        {"CalPChk 2", "2", 0},      {"CalPChk 10", "10", 0},   {"CalPChk 0x1", "0x1", 1},
        {"CalPChk 0X1", "0X1", 1},  {"CalPChk 01", "01", 1},   {"CalPChk -1", "-1", 0},
        {"CalPChk 0", "0", 0},
    };
    // Each row changes only the CalPChk line. For example, "10" reads as sixteen and gives 0,
    // while "0x1" and "01" read as one and give 1.
    for (const auto &row : flagRows) {
        QTest::newRow(row.name)
            << sampleTextWith("CalPChk=", QByteArray("CalPChk=") + row.value) << marked
            << changed(sample, [&](TscConfig &c) { c.CalPChk = row.flag; });
    }

    // "yes" stops the reading at CalPChk. LeavebyBack and XYSwap then come out 0 instead of
    // keeping their marked values.
    QTest::newRow("CalPChk word stops the later flags")
        << sampleTextWith("CalPChk=", "CalPChk=yes") << marked
        << changed(sample, [&](TscConfig &c) { c.CalPChk = c.LeavebyBack = c.XYSwap = 0; });

    // "-64" is minus hexadecimal 64, that is -100, and 0xFFFE7960 is the prefixed form of c1. Both
    // give the sample record.
    QTest::newRow("hex with sign and prefix")
        << sampleTextWith("a1=", "a1=-64").replace("c1=fffe7960", "c1=0xFFFE7960") << cleared
        << sample;
    // 80000000 reads as INT_MIN and 7fffffff as INT_MAX.
    QTest::newRow("smallest and largest 32-bit values")
        << sampleTextWith("b1=", "b1=80000000").replace("c2=1e240", "c2=7fffffff") << cleared
        << changed(sample, [](TscConfig &c) {
               c.b1 = INT_MIN;
               c.c2 = INT_MAX;
           });

    // Blanks after '=', blank and indented lines, a CRLF line end and a missing final newline all
    // read the same as the sample.
    QTest::newRow("blank lines, indentation and blanks after '='")
        << QByteArray("Calibrated= 1\n\n  a1=\tffffff9c\nb1=12\n\n\nc1=fffe7960\na2=3\nb2=ffffff38\n"
                      "c2=1e240\ndelta=7fffffff\n\t\ndeviceType=1\ndataformat=1\n"
                      "stabilityRange=3\n   APPath=   /opt/zrvtouch\n\nCalPChk=1\n"
                      "LeavebyBack=0\r\nXYSwap=1")
        << cleared << sample;
    // Only Calibrated and a1 are read. b1 through APPath keep their marked values, and the flags
    // become 0.
    QTest::newRow("blank before '=' stops reading there")
        << sampleTextWith("b1=", "b1 =12") << marked
        << changed(marked, [&](TscConfig &c) {
               c.Calibrated = sample.Calibrated;
               c.a1 = sample.a1;
               flagsZero(c);
           });
    QTest::newRow("leading blank line: nothing reads")
        << "\n" + sampleText() << marked << changed(marked, flagsZero);

    // a1 keeps its marked value, and every other field, including the later lines, still comes
    // from the file.
    QTest::newRow("missing a1 line costs only a1")
        << sampleTextWith("a1=", QByteArray()) << marked
        << changed(sample, [&](TscConfig &c) { c.a1 = marked.a1; });
    // "dataformat" begins like "deviceType": the 'd' is consumed and no later
    // line matches.
    QTest::newRow("missing deviceType line stops after delta")
        << sampleTextWith("deviceType=", QByteArray()) << marked
        << changed(marked, [&](TscConfig &c) {
               // The count of 8 covers Calibrated, the six coefficients and delta. deviceType and
               // everything after it keep their marked values, apart from the zeroed flags.
               copyHead(c, sample, 8);
               flagsZero(c);
           });
    // The flag lines are matched in either order: LeavebyBack after XYSwap still reads as 1 (the
    // sample's 0 and marked's 72 both differ).
    QTest::newRow("flag lines out of order")
        << sampleTextWith("LeavebyBack=", QByteArray()).replace("XYSwap=1\n", "XYSwap=1\nLeavebyBack=1\n")
        << marked << sample;
    // From a cleared record, the eleven head lines leave APPath empty and the three flags 0.
    QTest::newRow("eleven lines of the head writer")
        << QByteArray("Calibrated=1\na1=ffffff9c\nb1=12\nc1=fffe7960\na2=3\nb2=ffffff38\n"
                      "c2=1e240\ndelta=7fffffff\ndeviceType=1\ndataformat=1\nstabilityRange=3\n")
        << cleared << changed(sample, [&](TscConfig &c) {
               c.APPath[0] = '\0';
               flagsZero(c);
           });

    // path255 has 1 + 254 = 255 characters and path300 has 300. Longer paths keep their first 255,
    // and the lines after them still read.
    const QByteArray path255 = "/" + QByteArray(254, 'p');
    const QByteArray path300 = "/" + QByteArray(299, 'q');
    QTest::newRow("APPath of 255 characters reads whole")
        << sampleTextWith("APPath=", "APPath=" + path255) << marked
        << changed(sample, [&](TscConfig &c) { strcpy(c.APPath, path255.constData()); });
    QTest::newRow("APPath of 256 characters is cut")
        << sampleTextWith("APPath=", "APPath=" + path255 + "X") << marked
        << changed(sample, [&](TscConfig &c) { strcpy(c.APPath, path255.constData()); });
    QTest::newRow("APPath of 300 characters is cut, later lines still read")
        << sampleTextWith("APPath=", "APPath=" + path300) << marked
        << changed(sample, [&](TscConfig &c) { strcpy(c.APPath, path300.left(255).constData()); });
    QTest::newRow("APPath with a blank is cut there")
        << sampleTextWith("APPath=", "APPath=/opt/zrv touch") << marked
        << changed(sample, [&](TscConfig &c) {
               strcpy(c.APPath, "/opt/zrv");
               flagsZero(c); // "touch" is where CalPChk= is expected
           });
    // The value may be preceded by any white space, a line end included: an
    // empty APPath takes the next line as the path (the X input driver reads
    // it the same way), which is why the writer leaves such a line out.
    QTest::newRow("empty APPath takes the next word")
        << sampleTextWith("APPath=", "APPath=") << marked
        << changed(sample, [&](TscConfig &c) {
               // The empty value takes the next line, "CalPChk=1", as the path. CalPChk then finds
               // no line of its own and becomes 0, while LeavebyBack and XYSwap still read.
               strcpy(c.APPath, "CalPChk=1");
               c.CalPChk = 0;
           });

    // With no APPath line, the path keeps whatever the record held before: "untouched" here, and
    // empty in the cleared row below.
    QTest::newRow("no APPath line leaves the path")
        << sampleTextWith("APPath=", QByteArray()) << marked
        << changed(sample, [&](TscConfig &c) { strcpy(c.APPath, marked.APPath); });
    QTest::newRow("no APPath line, cleared record: empty path")
        << sampleTextWith("APPath=", QByteArray()) << cleared
        << changed(sample, [](TscConfig &c) { c.APPath[0] = '\0'; });
    // Even an empty file reads with result 1. Only the three flags change.
    QTest::newRow("empty file") << QByteArray() << marked << changed(marked, flagsZero);
    QByteArray binary;
    // The byte values are i * 7 cut to a char; for example, i = 37 gives 259, which becomes 3.
    for (int i = 0; i < 512; ++i)
        binary += char(i * 7);
    QTest::newRow("binary file") << binary << marked << changed(marked, flagsZero);
    // The explicit length 11 (7 for "APPath=" plus 4 bytes) keeps the embedded zero byte. The path
    // stops there, leaving "\x01\x02".
    QTest::newRow("binary APPath")
        << sampleTextWith("APPath=", QByteArray("APPath=\x01\x02\x00\x7f", 11)) << marked
        << changed(sample, [](TscConfig &c) { strcpy(c.APPath, "\x01\x02"); });
    // Cutting at "delta=" + 9 keeps "delta=7ff", so delta reads as 0x7ff after the first seven
    // fields come from the sample.
    QTest::newRow("truncated inside a value")
        << sampleText().left(sampleText().indexOf("delta=") + 9) << marked
        << changed(marked, [&](TscConfig &c) {
               copyHead(c, sample, 7);
               c.delta = 0x7ff;
               flagsZero(c);
           });
    // Cutting at + 3 leaves "dat". The first nine fields, through deviceType, are read.
    QTest::newRow("truncated inside a name")
        << sampleText().left(sampleText().indexOf("dataformat=") + 3) << marked
        << changed(marked, [&](TscConfig &c) {
               copyHead(c, sample, 9);
               flagsZero(c);
           });
    // Cutting at + 11 leaves "APPath=/opt", so the path reads as "/opt" and the flags are 0.
    QTest::newRow("truncated inside APPath")
        << sampleText().left(sampleText().indexOf("APPath=") + 11) << marked
        << changed(sample, [&](TscConfig &c) {
               strcpy(c.APPath, "/opt");
               flagsZero(c);
           });
}

void TscConfigTest::reads()
{
    QFETCH(QByteArray, text);
    QFETCH(TscConfig, before);
    QFETCH(TscConfig, expected);
    writeConfigFile(text);

    GuardedRecord record;
    memset(record.guard, guardByte, sizeof record.guard);
    record.config = before;
    OutputCapture output;
    // Every row, empty and binary files included, must read with result 1 and print nothing.
    QCOMPARE(readTscConfig(&record.config), 1);
    QCOMPARE(output.bytes(), QByteArray());

    expected.scaledDelta = before.scaledDelta; // never in the file
    QCOMPARE(describe(record.config), describe(expected));
    QVERIFY(guardIntact(record));
}

// A missing file returns 0, prints the open error and leaves every field as it was. A zeroed
// record keeps its empty path.
void TscConfigTest::missingFileLeavesRecord()
{
    TscConfig record = markedRecord();
    OutputCapture output;
    QCOMPARE(readTscConfig(&record), 0);
    QCOMPARE(output.bytes(), missingFileMessage);
    QCOMPARE(describe(record), describe(markedRecord()));

    TscConfig cleared{};
    QCOMPARE(readTscConfig(&cleared), 0);
    QCOMPARE(cleared.APPath[0], '\0');
}

void TscConfigTest::nullRecord()
{
    writeConfigFile(sampleText());
    OutputCapture output;
    // Both functions reject a null record with 0 and print nothing. The file keeps the sample
    // text, so the writer did not touch it.
    QCOMPARE(readTscConfig(nullptr), 0);
    QCOMPARE(writeTscConfig(nullptr), 0);
    QCOMPARE(output.bytes(), QByteArray());
    QCOMPARE(configFileText(), sampleText());
}

void TscConfigTest::writesTheFileForm()
{
    TscConfig record = sampleRecord();
    // scaledDelta is set to a value that must not appear: the written file equals sampleText
    // exactly.
    record.scaledDelta = 12345.678;
    OutputCapture output;
    QCOMPARE(writeTscConfig(&record), 1);
    QCOMPARE(output.bytes(), QByteArray());
    QCOMPARE(configFileText(), sampleText());
}

void TscConfigTest::emptyPathHasNoLine()
{
    TscConfig record = sampleRecord();
    record.APPath[0] = '\0';
    QCOMPARE(writeTscConfig(&record), 1);
    // An empty path is written as no APPath line at all, not as "APPath=".
    QCOMPARE(configFileText(), sampleTextWith("APPath=", QByteArray()));
}

void TscConfigTest::roundTrip_data()
{
    QTest::addColumn<TscConfig>("record");

    QTest::newRow("sample") << sampleRecord();
    // The extreme values cover both ends of int and negative flags and counts. All must survive a
    // write followed by a read.
    QTest::newRow("extremes") << changed(sampleRecord(), [](TscConfig &c) {
        c.Calibrated = -1;
        c.a1 = INT_MIN;
        c.b1 = INT_MAX;
        c.c1 = -1;
        c.a2 = -32767;
        c.b2 = 32767;
        c.c2 = -(1 << 27);
        c.delta = 1;
        c.deviceType = PS2;
        c.dataformat = -5;
        c.stabilityRange = INT_MIN;
        c.CalPChk = 0;
        c.LeavebyBack = 1;
        c.XYSwap = 0;
    });
    QTest::newRow("empty APPath") << changed(sampleRecord(), [](TscConfig &c) { c.APPath[0] = '\0'; });
    QTest::newRow("APPath of 255 characters") << changed(sampleRecord(), [](TscConfig &c) {
        memset(c.APPath, 'x', 255);
        c.APPath[255] = '\0';
    });
}

void TscConfigTest::roundTrip()
{
    QFETCH(TscConfig, record);
    // scaledDelta is not written. It is zeroed before the comparison because the fresh record
    // read{} starts with 0.
    record.scaledDelta = -2.25;
    QCOMPARE(writeTscConfig(&record), 1);

    TscConfig read{};
    QCOMPARE(readTscConfig(&read), 1);
    record.scaledDelta = 0;
    QCOMPARE(describe(read), describe(record));
}

// Whatever the reader makes of a file, the writer writes it so that the
// reader (and the X input driver, which reads the same way) gets the same
// record back.
void TscConfigTest::whatWasReadReadsBack_data()
{
    // Reuses every reads() row; only text and before are used.
    reads_data();
}

void TscConfigTest::whatWasReadReadsBack()
{
    QFETCH(QByteArray, text);
    QFETCH(TscConfig, before);
    writeConfigFile(text);
    TscConfig read = before;
    QCOMPARE(readTscConfig(&read), 1);

    // Writes back what the reader produced, then reads it into a zeroed record. This must give the
    // same record, even when the first read took odd values such as an APPath of "CalPChk=1".
    QCOMPARE(writeTscConfig(&read), 1);
    TscConfig again{};
    QCOMPARE(readTscConfig(&again), 1);
    again.scaledDelta = read.scaledDelta; // never in the file
    QCOMPARE(describe(again), describe(read));
}

void TscConfigTest::headWriterWritesElevenLines()
{
    writeConfigFile(sampleText());
    // These are a1 to delta of sampleRecord, in file order.
    const int coefficients[7] = {-100, 0x12, -100000, 3, -200, 123456, INT_MAX};
    OutputCapture output;
    QCOMPARE(writeTscConfigHead(1, coefficients, UART, 1), 1);
    QCOMPARE(output.bytes(), QByteArray());
    // The head writer replaces the whole file, so only the first 11 sample lines remain.
    QCOMPARE(configFileText(), joinLines(sampleLines.mid(0, 11)));
}

void TscConfigTest::headReader_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("nullPointers");
    QTest::addColumn<QList<int>>("expected"); // Calibrated, a1..delta, deviceType, dataformat

    const QList<int> sampleHead = {1, -100, 0x12, -100000, 3, -200, 123456, INT_MAX, 1, 1};
    // -7 marks a value the reader did not store.
    const QList<int> untouched = {-7, -7, -7, -7, -7, -7, -7, -7, -7, -7};
    QTest::newRow("whole file") << sampleText() << false << sampleHead;
    // A dropped value is still read, so the values after it land right.
    QTest::newRow("null pointers") << sampleText() << true << sampleHead;
    QTest::newRow("missing a1 line")
        << sampleTextWith("a1=", QByteArray()) << false
        << QList<int>{1, -7, 0x12, -100000, 3, -200, 123456, INT_MAX, 1, 1};
    // Without the deviceType line, neither deviceType nor dataformat is stored, and both stay -7.
    QTest::newRow("missing deviceType line")
        << sampleTextWith("deviceType=", QByteArray()) << false
        << QList<int>{1, -100, 0x12, -100000, 3, -200, 123456, INT_MAX, -7, -7};
    QTest::newRow("empty file") << QByteArray() << false << untouched;
}

void TscConfigTest::headReader()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, nullPointers);
    QFETCH(QList<int>, expected);
    writeConfigFile(text);

    // Indices: 0 is calibrated, 1 to 7 are the coefficients, 8 is deviceType and 9 is dataformat.
    // The four pointers point into this list.
    QList<int> values(10, -7);
    int *const calibrated = &values[0];
    int *const coefficients = &values[1];
    int *const deviceType = &values[8];
    int *const dataformat = &values[9];
    if (nullPointers) {
        // Each null pointer in turn; the other values must still come out right.
        for (int skipped = 0; skipped < 4; ++skipped) {
            values.fill(-7);
            QCOMPARE(readTscConfigHead(skipped == 0 ? nullptr : calibrated,
                                       skipped == 1 ? nullptr : coefficients,
                                       skipped == 2 ? nullptr : deviceType,
                                       skipped == 3 ? nullptr : dataformat),
                     1);
            QList<int> wanted = expected;
            // first and count give the slots each null pointer leaves at -7. For example, skipped
            // 1 leaves indices 1 to 7.
            const int first[] = {0, 1, 8, 9};
            const int count[] = {1, 7, 1, 1};
            for (int i = 0; i < count[skipped]; ++i)
                wanted[first[skipped] + i] = -7;
            QCOMPARE(values, wanted);
        }
        return;
    }
    QCOMPARE(readTscConfigHead(calibrated, coefficients, deviceType, dataformat), 1);
    QCOMPARE(values, expected);
}

void TscConfigTest::headReaderMissingFile()
{
    int calibrated = -7;
    int coefficients[7] = {-7, -7, -7, -7, -7, -7, -7};
    int deviceType = -7;
    int dataformat = -7;
    OutputCapture output;
    // A missing file returns 0 and prints the open error. No output value is written, including
    // the last coefficient.
    QCOMPARE(readTscConfigHead(&calibrated, coefficients, &deviceType, &dataformat), 0);
    QCOMPARE(output.bytes(), missingFileMessage);
    QCOMPARE(calibrated, -7);
    QCOMPARE(coefficients[6], -7);
    QCOMPARE(deviceType, -7);
    QCOMPARE(dataformat, -7);
}

void TscConfigTest::headWriterNullCoefficients()
{
    writeConfigFile(sampleText());
    OutputCapture output;
    // Null coefficients return 0 without printing, and the existing file keeps its text.
    QCOMPARE(writeTscConfigHead(1, nullptr, USB, 1), 0);
    QCOMPARE(output.bytes(), QByteArray());
    QCOMPARE(configFileText(), sampleText());
}

// Generates main() with a QCoreApplication. The moc include is needed for the Q_OBJECT class
// declared in this file.
QTEST_GUILESS_MAIN(TscConfigTest)
#include "tst_tscconfig.moc"
