// Reading the device parameter file "zrv4172.conf" from the current
// directory, and the table it prints.
#include "touchdevice.h"
#include "outputcapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

using Pairs = QList<std::pair<int, int>>;

namespace {

// Builds the lines "Item<i>=(<0x100+i in hex>, <i in hex>)" for i from 0 up to count-1; the item
// number is decimal and the values are hex, so i = 10 gives "Item10=(10a, a)".
QByteArray itemLines(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "Item" + QByteArray::number(i) + "=(" + QByteArray::number(0x100 + i, 16) + ", "
                + QByteArray::number(i, 16) + ")\n";
    return text;
}

// The pairs that itemLines(count) should yield once read, for example (0x10a, 0x0a) for i = 10.
Pairs itemPairs(int count)
{
    Pairs pairs;
    for (int i = 0; i < count; ++i)
        pairs << std::pair{0x100 + i, i};
    return pairs;
}

// The table readDeviceParams is expected to print, values in hex. The cast to uint makes a
// negative value print as its two's-complement digits, so -1 shows as "ffffffff".
QByteArray printedTable(const Pairs &pairs)
{
    QByteArray text = "--- Device parameters ---\n";
    for (const auto &[first, second] : pairs)
        text += QByteArray::number(uint(first), 16) + " = " + QByteArray::number(uint(second), 16)
                + "\n";
    return text + "--- Device parameters end ---\n";
}

// A table with every entry set, so that clearing is seen.
DeviceParamTable filledTable()
{
    DeviceParamTable table{};
    table.nItem = 5;
    for (auto &item : table.items)
        item[0] = item[1] = 9;
    return table;
}

// Only the first nItem entries count as read; restIsZero checks the ones after them.
Pairs tablePairs(const DeviceParamTable &table)
{
    Pairs pairs;
    for (int i = 0; i < table.nItem; ++i)
        pairs << std::pair{table.items[i][0], table.items[i][1]};
    return pairs;
}

bool restIsZero(const DeviceParamTable &table)
{
    // Entries nItem through 19 must have been cleared; filledTable set them to 9, so a zero here
    // proves readDeviceParams wrote them.
    for (int i = table.nItem; i < 20; ++i) {
        if (table.items[i][0] != 0 || table.items[i][1] != 0)
            return false;
    }
    return true;
}

} // namespace

class DeviceParamsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void reads_data();
    void reads();
    void missingFile();

private:
    // One directory for the whole object. init makes it current because readDeviceParams opens its
    // file relative to the current directory.
    QTemporaryDir dir;
    QString savedCurrent;
};

void DeviceParamsTest::init()
{
    QVERIFY(dir.isValid());
    savedCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
}

void DeviceParamsTest::cleanup()
{
    // Removing the file after every row keeps a file written by reads from being found by
    // missingFile.
    QFile::remove(QDir(dir.path()).filePath("zrv4172.conf"));
    QDir::setCurrent(savedCurrent);
}

void DeviceParamsTest::reads_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Pairs>("expected");

    QTest::newRow("two items") << "nItem=2\n" + itemLines(2) << itemPairs(2);
    // 19 items are still read, while 20, 0 and -1 below all give no pairs: only counts from 1 to
    // 19 are taken.
    QTest::newRow("19 items fill 19 pairs") << "nItem=19\n" + itemLines(19) << itemPairs(19);
    QTest::newRow("20 items are too many") << "nItem=20\n" + itemLines(20) << Pairs{};
    QTest::newRow("-1 items") << "nItem=-1\n" + itemLines(2) << Pairs{};
    QTest::newRow("0 items") << "nItem=0\n" + itemLines(2) << Pairs{};
    QTest::newRow("no nItem line") << itemLines(2) << Pairs{};
    QTest::newRow("empty file") << QByteArray() << Pairs{};
    // "ffffffff" read into an int gives -1, and "-2" keeps its sign.
    QTest::newRow("negative numbers")
        << QByteArray("nItem=1\nItem0=(ffffffff, -2)\n") << Pairs{{-1, -2}};
    // The two items with no line come back as (0, 0).
    QTest::newRow("fewer lines than items")
        << "nItem=4\n" + itemLines(2) << (itemPairs(2) << std::pair{0, 0} << std::pair{0, 0});
    // Each line is looked for by its own number: a wrong number stops the
    // reading there. A pair is taken only whole: a line that gives its first
    // number but not its second leaves (0, 0).
    QTest::newRow("wrong item number")
        << QByteArray("nItem=3\nItem0=(1, 2)\nItem5=(3, 4)\nItem2=(5, 6)\n")
        << Pairs{{1, 2}, {0, 0}, {0, 0}};
    QTest::newRow("second number missing")
        << QByteArray("nItem=2\nItem0=(a, zz)\nItem1=(3, 4)\n") << Pairs{{0, 0}, {0, 0}};
    // The blank after the comma matches the line end, and the next line reads.
    QTest::newRow("second number missing, line cut after the comma")
        << QByteArray("nItem=3\nItem0=(1, 2)\nItem1=(7,\nItem2=(5, 6)\n") << Pairs{{1, 2}, {0, 0}, {5, 6}};
    QTest::newRow("closing bracket missing: both numbers given")
        << QByteArray("nItem=2\nItem0=(1, 2\nItem1=(3, 4)\n") << Pairs{{1, 2}, {0, 0}};
}

void DeviceParamsTest::reads()
{
    QFETCH(QByteArray, text);
    QFETCH(Pairs, expected);
    QFile file("zrv4172.conf");
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), text.size());
    file.close();

    DeviceParamTable table = filledTable();
    OutputCapture output;
    // 1 even when the count is refused or no pair is read: it only reports that the file opened.
    QCOMPARE(readDeviceParams(&table), 1);
    QCOMPARE(output.bytes(), printedTable(expected));
    QCOMPARE(tablePairs(table), expected);
    QVERIFY(restIsZero(table));
}

void DeviceParamsTest::missingFile()
{
    DeviceParamTable table = filledTable();
    OutputCapture output;
    QCOMPARE(readDeviceParams(&table), 0);
    QCOMPARE(output.bytes(),
             QByteArray("open zrv4172.conf file error, no update parameters and device type\n")
                 + printedTable({}));
    // A missing file also resets nItem to 0 and clears every entry, as well as printing an empty
    // table.
    QCOMPARE(table.nItem, 0);
    QVERIFY(restIsZero(table));
}

QTEST_GUILESS_MAIN(DeviceParamsTest)
#include "tst_deviceparams.moc"
