// The grid of the draw test follows the desktop's size. This test is built once
// per desktop (see CMakeLists.txt) and expects the lines of the desktop it runs on.
#include "desktoptestmain.h"
#include "scribblearea.h"
#include "scribblemainwindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace {

struct ExpectedGrid {
    QList<int> columns; // x of the vertical lines
    QList<int> rows;    // y of the horizontal lines
    int freeRow;        // a y between horizontal lines, to scan across
    int freeColumn;     // an x between vertical lines, to scan down
};

ExpectedGrid expectedFor(const QSize &desktop)
{
    if (desktop == QSize(1024, 768))
        return {{0, 128, 256, 384, 512, 640, 768, 896}, {0, 96, 192, 288, 384, 480, 576, 672}, 48, 64};
    // i * W / 8, not i * (W / 8): 256 and 512 rather than 255 and 510.
    if (desktop == QSize(683, 512))
        return {{0, 85, 170, 256, 341, 426, 512, 597}, {0, 64, 128, 192, 256, 320, 384, 448}, 32, 40};
    return {};
}

bool isBlack(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y) == QColor(Qt::black);
}

// The first pixel of every run of black pixels along a row or a column. A line
// two pixels wide without antialiasing covers the pixel before its position
// and the pixel at it, so a run starts one before the line; the line at 0 is
// clipped to a single pixel.
QList<int> runStarts(const QImage &image, bool alongRow, int fixed, int length)
{
    QList<int> starts;
    bool inRun = false;
    for (int i = 0; i < length; ++i) {
        const bool black = alongRow ? isBlack(image, i, fixed) : isBlack(image, fixed, i);
        if (black && !inRun)
            starts.append(i);
        inRun = black;
    }
    return starts;
}

QList<int> runStartsFor(const QList<int> &lines)
{
    QList<int> starts;
    for (int line : lines)
        starts.append(qMax(0, line - 1));
    return starts;
}

} // namespace

class TestScribbleGrid : public QObject
{
    Q_OBJECT

private slots:
    void gridFollowsTheDesktop();
    void lineWidthIsTwoPixels();
};

void TestScribbleGrid::gridFollowsTheDesktop()
{
    const QSize desktop = QGuiApplication::primaryScreen()->virtualGeometry().size();
    const ExpectedGrid expected = expectedFor(desktop);
    QVERIFY2(!expected.columns.isEmpty(), "no expected grid for this desktop size");

    ScribbleMainWindow dialog;
    dialog.showFullScreen();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const auto *area = dialog.findChild<ScribbleArea *>();
    QVERIFY(area);
    const QImage image = area->image().toImage();
    // The canvas reaches past the desktop, so a line at W or H would show.
    QVERIFY(image.width() > desktop.width() + 1);
    QVERIFY(image.height() > expected.rows.last() + 2);

    QCOMPARE(runStarts(image, true, expected.freeRow, image.width()), runStartsFor(expected.columns));
    QCOMPARE(runStarts(image, false, expected.freeColumn, image.height()), runStartsFor(expected.rows));
}

void TestScribbleGrid::lineWidthIsTwoPixels()
{
    const QSize desktop = QGuiApplication::primaryScreen()->virtualGeometry().size();
    const ExpectedGrid expected = expectedFor(desktop);
    QVERIFY(!expected.columns.isEmpty());

    ScribbleMainWindow dialog;
    dialog.showFullScreen();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QImage image = dialog.findChild<ScribbleArea *>()->image().toImage();
    const int x = expected.columns[1];
    const int y = expected.freeRow;
    QVERIFY(!isBlack(image, x - 2, y));
    QVERIFY(isBlack(image, x - 1, y));
    QVERIFY(isBlack(image, x, y));
    QVERIFY(!isBlack(image, x + 1, y));
}

ZRV_DESKTOP_TEST_MAIN(TestScribbleGrid, ZRV_DESKTOP_FILE)
#include "tst_scribblegrid.moc"
