// The hiddev search against simulated nodes: which of the two names of a node
// number is tried, what qualifies a node, and that no descriptor stays open.
#include "hiddevsim.h"
#include "touchdevice.h"

#include <QDir>
#include <QTest>

#include <linux/hiddev.h>

class TestHiddevSearch : public QObject {
    Q_OBJECT

private slots:
    void searchOrder_data();
    void searchOrder();
    void supportedProducts_data();
    void supportedProducts();
    void deviceInformation();
    void noDescriptorLeftOpen();
};

// For each number below count, /dev/hiddevN is tried before /dev/usb/hiddevN. The simulator binds
// "top" nodes to /dev names.
void TestHiddevSearch::searchOrder_data()
{
    QTest::addColumn<QStringList>("nodes");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("product");
    QTest::addColumn<QStringList>("opened"); // simulated nodes the search opened, in order

    // A node given no product comes up as 0x4172, as these rows show.
    QTest::newRow("under /dev/usb") << QStringList{"hiddev0"} << 20 << 1 << "/dev/usb/hiddev0" << 0x4172
                                    << QStringList{"hiddev0"};
    QTest::newRow("directly in /dev") << QStringList{"top0 product=0x4163 bind=/dev/hiddev0"} << 20 << 1
                                      << "/dev/hiddev0" << 0x4163 << QStringList{"top0"};
    QTest::newRow("/dev name first")
        << QStringList{"top0 product=0x4163 bind=/dev/hiddev0", "hiddev0 product=0x4172"} << 20 << 1
        << "/dev/hiddev0" << 0x4163 << QStringList{"top0"};
    // A /dev node that opens ends the attempts for its number, whatever it is.
    QTest::newRow("other product in /dev hides /dev/usb")
        << QStringList{"top0 product=0x1111 bind=/dev/hiddev0", "hiddev0 product=0x4172", "hiddev1 product=0x4173"}
        << 20 << 1 << "/dev/usb/hiddev1" << 0x4173 << QStringList{"top0", "hiddev1"};
    // A /dev node that refuses the open lets the /dev/usb name of the same number be tried.
    QTest::newRow("/dev node that cannot be opened")
        << QStringList{"top0 fault=noopen bind=/dev/hiddev0", "hiddev0 product=0x4174"} << 20 << 1
        << "/dev/usb/hiddev0" << 0x4174 << QStringList{"top0", "hiddev0"};
    QTest::newRow("/dev/usb node that cannot be opened")
        << QStringList{"hiddev0 fault=noopen", "hiddev1"} << 20 << 1 << "/dev/usb/hiddev1" << 0x4172
        << QStringList{"hiddev0", "hiddev1"};
    // A node whose device information cannot be read is passed over. hiddev1 is not simulated, so
    // it never appears among the opened nodes.
    QTest::newRow("information unreadable") << QStringList{"hiddev0 fail=HIDIOCGDEVINFO", "hiddev2"} << 20 << 1
                                            << "/dev/usb/hiddev2" << 0x4172 << QStringList{"hiddev0", "hiddev2"};
    // Numbers need not follow on from each other: 0 to 18 are absent and 19 is still found within
    // a count of 20.
    QTest::newRow("gaps between numbers") << QStringList{"hiddev19"} << 20 << 1 << "/dev/usb/hiddev19" << 0x4172
                                          << QStringList{"hiddev19"};
    // With nothing found, path holds the last name tried.
    QTest::newRow("beyond count") << QStringList{"hiddev5"} << 5 << 0 << "/dev/usb/hiddev4" << -1 << QStringList{};
    // A count of 1 tries only number 0. The unsupported top0 ends that number, so /dev/usb/hiddev0
    // is never opened and the path stays /dev/hiddev0.
    QTest::newRow("only unsupported") << QStringList{"top0 product=0x1111 bind=/dev/hiddev0", "hiddev0"} << 1 << 0
                                      << "/dev/hiddev0" << -1 << QStringList{"top0"};
    // With a count of 20 and nothing found, the path ends as /dev/usb/hiddev19, the /dev/usb name
    // of the last number. Likewise a count of 5 stops at hiddev4 and never reaches hiddev5.
    QTest::newRow("no nodes at all") << QStringList{} << 20 << 0 << "/dev/usb/hiddev19" << -1 << QStringList{};
}

void TestHiddevSearch::searchOrder()
{
    QFETCH(QStringList, nodes);
    QFETCH(int, count);
    QFETCH(int, result);
    QFETCH(QString, path);
    QFETCH(int, product);
    QFETCH(QStringList, opened);

    HiddevSim sim;
    QVERIFY2(sim.start(nodes), qPrintable(sim.error()));
    char found[256] = {};
    hiddev_devinfo info{};
    // 1 when a supported node is found, 0 otherwise.
    QCOMPARE(findHidDevice(found, &info, count), result);
    QCOMPARE(QString::fromLatin1(found), path);
    // -1 marks the rows where nothing is found and info is not checked.
    if (product >= 0)
        QCOMPARE(static_cast<quint16>(info.product), product);

    QStringList openedNodes;
    // A refused open counts as an attempt too. The first word of each log line is the node's name.
    for (const QString &line : sim.log())
        if (line.endsWith(" open") || line.endsWith(" open refused"))
            openedNodes << line.section(' ', 0, 0);
    QCOMPARE(openedNodes, opened);
}

void TestHiddevSearch::supportedProducts_data()
{
    QTest::addColumn<int>("product");
    QTest::addColumn<int>("result");
    // The products the search accepts; each row is named by its id in four hex digits.
    for (int id : {0x4163, 0x4172, 0x4173, 0x4174, 0x4182})
        QTest::addRow("%04x", id) << id << 1;
    // 0xc172 differs from the accepted 0x4172 only in its top bit and is still refused.
    for (int id : {0x0000, 0x4162, 0x4175, 0xc172})
        QTest::addRow("%04x", id) << id << 0;
}

void TestHiddevSearch::supportedProducts()
{
    QFETCH(int, product);
    QFETCH(int, result);
    // The vendor is not examined: an unknown one changes nothing.
    HiddevSim sim;
    // The product is written as four hex digits, zero-padded.
    QVERIFY2(sim.start({QStringLiteral("hiddev0 vendor=0x1234 product=0x%1").arg(product, 4, 16, QChar('0'))}),
             qPrintable(sim.error()));
    char path[256] = {};
    hiddev_devinfo info{};
    QCOMPARE(findHidDevice(path, &info, 20), result);
}

void TestHiddevSearch::deviceInformation()
{
    // Ids above 0x7fff arrive in the signed fields of hiddev_devinfo; taken as
    // unsigned 16-bit numbers they give the scan's "Vid_%04x&Pid_%04x".
    HiddevSim sim;
    QVERIFY2(sim.start({"hiddev3 vendor=0xfedc product=0x4182 version=0x0210 busnum=2 devnum=9"}),
             qPrintable(sim.error()));
    char path[256] = {};
    hiddev_devinfo info{};
    QCOMPARE(findHidDevice(path, &info, 20), 1);
    QCOMPARE(QString::fromLatin1(path), "/dev/usb/hiddev3");
    const QString hardwareId = QString::asprintf("Vid_%04x&Pid_%04x", static_cast<unsigned short>(info.vendor),
                                                 static_cast<unsigned short>(info.product));
    QCOMPARE(hardwareId, "Vid_fedc&Pid_4182");
    // busnum and devnum are unsigned in hiddev_devinfo, hence the u literals.
    QCOMPARE(info.busnum, 2u);
    QCOMPARE(info.devnum, 9u);
    QCOMPARE(static_cast<quint16>(info.version), quint16(0x0210));
}

void TestHiddevSearch::noDescriptorLeftOpen()
{
    // Every way a node can be passed over, and one that is found.
    HiddevSim sim;
    // In each search, top0 opens but is unsupported, which ends number 0. hiddev1 refuses the
    // open, hiddev2 opens but its information fails, hiddev3 opens but is unsupported, and hiddev4
    // opens and is found. That makes four successful opens per search.
    QVERIFY2(sim.start({"top0 product=0x1111 bind=/dev/hiddev0", "hiddev1 fault=noopen",
                        "hiddev2 fail=HIDIOCGDEVINFO", "hiddev3 product=0x2222", "hiddev4"}),
             qPrintable(sim.error()));
    // Counts this process's open descriptors. The listing's own descriptor is present in both
    // counts, so it cancels out.
    const auto openDescriptors = [] { return QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(); };
    const qsizetype before = openDescriptors();
    for (int i = 0; i < 100; ++i) {
        char path[256] = {};
        hiddev_devinfo info{};
        QCOMPARE(findHidDevice(path, &info, 20), 1);
        QCOMPARE(QString::fromLatin1(path), "/dev/usb/hiddev4");
    }
    QCOMPARE(openDescriptors(), before);
    // The nodes themselves saw every open closed again (releases arrive late).
    const auto count = [&sim](const QString &event) {
        int n = 0;
        for (const QString &line : sim.log())
            n += line.endsWith(event);
        return n;
    };
    // Four successful opens times 100 searches make 400. A refused open logs " open refused",
    // which does not end with " open".
    QCOMPARE(count(" open"), 400);
    // QTRY_COMPARE keeps checking until every release has been logged.
    QTRY_COMPARE(count(" release"), 400);
}

QTEST_GUILESS_MAIN(TestHiddevSearch)
#include "tst_hiddevsearch.moc"
