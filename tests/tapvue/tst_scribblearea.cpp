// The draw test's canvas, driven with mouse events on a 1024 x 768 desktop and
// checked by reading the canvas's pixels back.
#include "desktoptestmain.h"
#include "drawtestfixture.h"

#include <QLineF>
#include <QTest>

#include <cmath>

namespace {

// Every pixel that changed between two images.
QList<QPoint> changedPixels(const QImage &before, const QImage &after)
{
    QList<QPoint> changed;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                changed.append(QPoint(x, y));
    return changed;
}

double distanceToSegment(const QPointF &p, const QLineF &segment)
{
    const QPointF d = segment.p2() - segment.p1();
    const double length2 = QPointF::dotProduct(d, d);
    double t = length2 > 0 ? QPointF::dotProduct(p - segment.p1(), d) / length2 : 0;
    t = qBound(0.0, t, 1.0);
    const QPointF nearest = segment.p1() + t * d;
    return QLineF(p, nearest).length();
}

// The stroke through the points, as a pen three pixels wide with round ends
// covers it: every pixel on the path is red, and every changed pixel is red and
// lies on the path. A single point is a stroke of zero length, which the
// toolkit may leave without a mark; it must not mark anything else.
void verifyStroke(const QImage &before, const QImage &after, const QPolygon &path)
{
    for (int i = 1; i < path.size(); ++i) {
        for (double t = 0; t <= 1.0; t += 0.05) {
            const QPoint p = (path[i - 1] + t * QPointF(path[i] - path[i - 1])).toPoint();
            QCOMPARE(after.pixelColor(p), strokeRed);
        }
    }
    const QList<QPoint> changed = changedPixels(before, after);
    QVERIFY(path.size() == 1 || !changed.isEmpty());
    for (const QPoint &pixel : changed) {
        double nearest = 1e9;
        for (int i = 1; i < path.size(); ++i)
            nearest = qMin(nearest, distanceToSegment(QPointF(pixel) + QPointF(0.5, 0.5),
                                                      QLineF(path[i - 1], path[i])));
        if (path.size() == 1)
            nearest = QLineF(QPointF(pixel) + QPointF(0.5, 0.5), QPointF(path[0])).length();
        QVERIFY2(nearest <= 2.5, qPrintable(QStringLiteral("stray pixel at %1,%2").arg(pixel.x()).arg(pixel.y())));
        QCOMPARE(after.pixelColor(pixel), strokeRed);
    }
}

int redPixelsAcross(const QImage &image, bool alongColumn, int fixed, int from, int to)
{
    int count = 0;
    for (int i = from; i <= to; ++i)
        if (image.pixelColor(alongColumn ? fixed : i, alongColumn ? i : fixed) == strokeRed)
            ++count;
    return count;
}

} // namespace

class TestScribbleArea : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void strokeIsRedAndThreePixelsWide_data();
    void strokeIsRedAndThreePixelsWide();
    void otherButtonsDrawNothing_data();
    void otherButtonsDrawNothing();
    void firstMoveDrawsSegmentFromPress();
    void laterMovesContinueThePolyline();
    void pressAndReleaseDrawTextTwice();
    void textShowsCanvasCoordinates();
    void textOffTheCanvasKeepsItsValues();
    void switchingPosOffKeepsDrawnText();
    void clearLeavesWhiteAndGrid();
    void strokeStepsRepaintTheirRectangles();
    void coordinateTextIsRepainted();
    void paintShowsTheCanvas();
    void canvasGrowsBeyondTheWidget_data();
    void canvasGrowsBeyondTheWidget();

private:
    QImage canvasImage() const { return area->image().toImage(); }
    void click(const QString &buttonText);

    std::unique_ptr<ScribbleMainWindow> dialog;
    ScribbleArea *area = nullptr;
};

void TestScribbleArea::init()
{
    dialog = std::make_unique<ScribbleMainWindow>();
    area = dialog->findChild<ScribbleArea *>();
    QVERIFY(area);
    dialog->showFullScreen();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
}

void TestScribbleArea::cleanup()
{
    dialog.reset();
    area = nullptr;
}

void TestScribbleArea::click(const QString &buttonText)
{
    QPushButton *button = buttonWithText(*dialog, buttonText);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

void TestScribbleArea::strokeIsRedAndThreePixelsWide_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("alongColumn"); // count across the stroke down a column
    QTest::addColumn<int>("at");           // the column or row counted along

    QTest::newRow("horizontal") << QPoint(270, 150) << QPoint(370, 150) << true << 320;
    QTest::newRow("vertical") << QPoint(300, 110) << QPoint(300, 180) << false << 140;
}

void TestScribbleArea::strokeIsRedAndThreePixelsWide()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(bool, alongColumn);
    QFETCH(int, at);

    const QImage before = canvasImage();
    QTest::mousePress(area, Qt::LeftButton, {}, from);
    QTest::mouseMove(area, to);
    QTest::mouseRelease(area, Qt::LeftButton, {}, to);
    const QImage after = canvasImage();

    verifyStroke(before, after, QPolygon({from, to}));
    const int centre = alongColumn ? from.y() : from.x();
    QCOMPARE(redPixelsAcross(after, alongColumn, at, centre - 10, centre + 10), 3);
}

void TestScribbleArea::otherButtonsDrawNothing_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

void TestScribbleArea::otherButtonsDrawNothing()
{
    QFETCH(Qt::MouseButton, button);

    const QImage before = canvasImage();
    QTest::mousePress(area, button, {}, QPoint(300, 150));
    QTest::mouseMove(area, QPoint(350, 170));
    QTest::mouseRelease(area, button, {}, QPoint(350, 170));
    QCOMPARE(canvasImage(), before);

    // Nor does that press leave a stroke for the left button to continue.
    QTest::mousePress(area, button, {}, QPoint(300, 150));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(350, 170));
    QTest::mouseRelease(area, button, {}, QPoint(350, 170));
    QCOMPARE(canvasImage(), before);
}

void TestScribbleArea::firstMoveDrawsSegmentFromPress()
{
    const QPoint a(270, 120), b(370, 170);
    const QImage before = canvasImage();

    QTest::mousePress(area, Qt::LeftButton, {}, a);
    const QImage pressed = canvasImage();
    verifyStroke(before, pressed, QPolygon({a}));

    QTest::mouseMove(area, b);
    verifyStroke(before, canvasImage(), QPolygon({a, b}));

    // Releasing where the last move ended adds no segment.
    QTest::mouseRelease(area, Qt::LeftButton, {}, b);
    verifyStroke(before, canvasImage(), QPolygon({a, b}));
}

void TestScribbleArea::laterMovesContinueThePolyline()
{
    const QPolygon path({{270, 120}, {370, 170}, {330, 230}, {300, 160}, {310, 130}});
    const QImage before = canvasImage();

    QTest::mousePress(area, Qt::LeftButton, {}, path.first());
    for (int i = 1; i < path.size(); ++i)
        QTest::mouseMove(area, path[i]);
    QTest::mouseRelease(area, Qt::LeftButton, {}, path.last());
    verifyStroke(before, canvasImage(), path);

    // After the release, moves draw nothing until the next press.
    const QImage released = canvasImage();
    QTest::mouseMove(area, QPoint(400, 300));
    QCOMPARE(canvasImage(), released);
}

void TestScribbleArea::pressAndReleaseDrawTextTwice()
{
    click("Show&Pos");
    QVERIFY(area->showsPos());
    const QPoint p(140, 110); // its text box crosses no grid line
    const QRect box = coordinateBox(p);
    const QPixmap before = area->image().copy();

    QTest::mousePress(area, Qt::LeftButton, {}, p);
    QTest::mouseRelease(area, Qt::LeftButton, {}, p);

    const QImage once = withCoordinateText(before, p, 1).copy(box);
    const QImage twice = withCoordinateText(before, p, 2).copy(box);
    // Antialiased glyph edges darken with each drawing, so the two differ.
    QVERIFY(once != twice);
    QCOMPARE(canvasImage().copy(box), twice);
}

void TestScribbleArea::textShowsCanvasCoordinates()
{
    click("Show&Pos");
    const QPoint canvasTopLeft = area->mapTo(dialog.get(), QPoint(0, 0));
    QVERIFY(canvasTopLeft.y() > 0); // the button row lies above the canvas
    const QPixmap before = area->image().copy();

    // Through the window, as a touch on the screen arrives.
    QTest::mousePress(dialog->windowHandle(), Qt::LeftButton, {}, canvasTopLeft);
    QTest::mouseRelease(dialog->windowHandle(), Qt::LeftButton, {}, canvasTopLeft);

    const QPoint origin(0, 0);
    QCOMPARE(canvasImage().copy(coordinateBox(origin)), withCoordinateText(before, origin, 2).copy(coordinateBox(origin)));
}

void TestScribbleArea::textOffTheCanvasKeepsItsValues()
{
    const QPoint start(5, 150), outside(-30, 150);
    QTest::mousePress(area, Qt::LeftButton, {}, start);
    // Switched on mid-stroke, so that only the point off the canvas gets text;
    // a click on the button would end the stroke's held button.
    QVERIFY(QMetaObject::invokeMethod(dialog.get(), "ShowPos"));
    const QPixmap before = area->image().copy();

    QTest::mouseMove(area, outside);
    QTest::mouseRelease(area, Qt::LeftButton, {}, outside);

    // The box starts off the canvas; its visible part shows "(-30, 150)".
    const QRect visible = coordinateBox(outside) & area->image().rect();
    QVERIFY(!visible.isEmpty());
    QCOMPARE(canvasImage().copy(visible), withCoordinateText(before, outside, 2).copy(visible));
}

void TestScribbleArea::switchingPosOffKeepsDrawnText()
{
    click("Show&Pos");
    const QPoint p(140, 110);
    const QRect box = coordinateBox(p);
    QTest::mousePress(area, Qt::LeftButton, {}, p);
    QTest::mouseRelease(area, Qt::LeftButton, {}, p);
    const QImage withText = canvasImage();

    click("Close&Pos");
    QVERIFY(!area->showsPos());
    QCOMPARE(canvasImage().copy(box), withText.copy(box));

    // Later points get no text.
    const QPoint q(140, 230);
    QTest::mousePress(area, Qt::LeftButton, {}, q);
    QTest::mouseRelease(area, Qt::LeftButton, {}, q);
    QCOMPARE(canvasImage().copy(coordinateBox(q)), withText.copy(coordinateBox(q)));
}

void TestScribbleArea::clearLeavesWhiteAndGrid()
{
    // A Base colour other than white shows that Clear does not use it.
    dialog = std::make_unique<ScribbleMainWindow>();
    area = dialog->findChild<ScribbleArea *>();
    QPalette yellowBase = area->palette();
    yellowBase.setColor(QPalette::Base, QColor(255, 255, 160));
    area->setPalette(yellowBase);
    dialog->showFullScreen();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));

    const QImage fresh = canvasImage();
    QCOMPARE(fresh.pixelColor(300, 150), QColor(255, 255, 160));

    click("Show&Pos");
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(area, QPoint(300, 300));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(300, 300));
    click("&Clear");

    const QImage cleared = canvasImage();
    QCOMPARE(cleared.size(), fresh.size());
    for (int y = 0; y < cleared.height(); ++y) {
        for (int x = 0; x < cleared.width(); ++x) {
            const bool grid = fresh.pixelColor(x, y) == QColor(Qt::black);
            const QColor expected = grid ? QColor(Qt::black) : QColor(Qt::white);
            if (cleared.pixelColor(x, y) != expected)
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 after Clear").arg(x).arg(y)));
        }
    }
    // Clear keeps the pen and the position display.
    QVERIFY(area->showsPos());
    QCOMPARE(area->penWidth(), 3);
    QCOMPARE(area->penColor(), strokeRed);
}

void TestScribbleArea::strokeStepsRepaintTheirRectangles()
{
    PaintSpy spy(area);
    QTRY_VERIFY(area->image().size() == area->size() + QSize(128, 128));
    QCoreApplication::processEvents();

    struct Step {
        QEvent::Type type;
        QPoint point;
        QRect expected; // the three recent points' bounds, grown by the pen's 3
    };
    const Step steps[] = {
        {QEvent::MouseButtonPress, {300, 300}, QRect(QPoint(297, 297), QPoint(303, 303))},
        {QEvent::MouseMove, {340, 320}, QRect(QPoint(297, 297), QPoint(343, 323))},
        {QEvent::MouseMove, {330, 360}, QRect(QPoint(297, 297), QPoint(343, 363))},
        // The press point has left the three recent points.
        {QEvent::MouseMove, {400, 380}, QRect(QPoint(327, 317), QPoint(403, 383))},
        {QEvent::MouseButtonRelease, {400, 380}, QRect(QPoint(327, 357), QPoint(403, 383))},
    };
    for (const Step &step : steps) {
        spy.regions.clear();
        if (step.type == QEvent::MouseButtonPress)
            QTest::mousePress(area, Qt::LeftButton, {}, step.point);
        else if (step.type == QEvent::MouseMove)
            QTest::mouseMove(area, step.point);
        else
            QTest::mouseRelease(area, Qt::LeftButton, {}, step.point);
        QTRY_VERIFY(!spy.regions.isEmpty());
        QCOMPARE(spy.painted(), QRegion(step.expected));
    }
}

void TestScribbleArea::coordinateTextIsRepainted()
{
    click("Show&Pos");
    PaintSpy spy(area);
    QCoreApplication::processEvents();
    spy.regions.clear();

    const QPoint p(500, 400);
    QRect textBounds;
    withCoordinateText(area->image(), p, 1, &textBounds);
    QVERIFY(!textBounds.isEmpty());
    QTest::mousePress(area, Qt::LeftButton, {}, p);
    QTRY_VERIFY(!spy.regions.isEmpty());
    QCOMPARE(spy.painted(), QRegion(QRect(QPoint(497, 397), QPoint(503, 403))) + textBounds);
}

void TestScribbleArea::paintShowsTheCanvas()
{
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(area, QPoint(600, 400));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(600, 400));
    // The widget shows the canvas unscaled from its top-left corner.
    QTRY_COMPARE(area->grab().toImage().convertToFormat(QImage::Format_RGB32),
                 canvasImage().copy(area->rect()).convertToFormat(QImage::Format_RGB32));
}

void TestScribbleArea::canvasGrowsBeyondTheWidget_data()
{
    QTest::addColumn<QSize>("widget");
    QTest::addColumn<QSize>("expected"); // from a canvas of 652 x 466

    QTest::newRow("wider, shorter: both grow") << QSize(700, 400) << QSize(828, 528);
    QTest::newRow("within the canvas") << QSize(600, 450) << QSize(652, 466);
    QTest::newRow("as large as the canvas") << QSize(652, 466) << QSize(652, 466);
    QTest::newRow("one pixel wider") << QSize(653, 466) << QSize(781, 594);
    QTest::newRow("one pixel taller") << QSize(600, 467) << QSize(728, 595);
    QTest::newRow("smaller: no shrinking") << QSize(100, 100) << QSize(652, 466);
}

void TestScribbleArea::canvasGrowsBeyondTheWidget()
{
    QFETCH(QSize, widget);
    QFETCH(QSize, expected);
    const QColor base(200, 230, 255);

    QWidget host;
    host.resize(1024, 768);
    auto *canvas = new ScribbleArea(&host);
    QPalette palette = canvas->palette();
    palette.setColor(QPalette::Base, base);
    canvas->setPalette(palette);
    canvas->setGeometry(0, 0, 524, 338);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(canvas->image().size(), QSize(652, 466));

    // A stroke across the grid line at x = 128.
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(100, 60));
    QTest::mouseMove(canvas, QPoint(200, 60));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(200, 60));
    const QImage before = canvas->image().toImage();
    QCOMPARE(before.pixelColor(128, 60), strokeRed);

    canvas->resize(widget);
    QCOMPARE(canvas->image().size(), expected);
    const QImage after = canvas->image().toImage();
    if (expected == before.size()) {
        QCOMPARE(after, before);
        return;
    }
    // The old drawing keeps its place, the grid is drawn over it again, and
    // the added area takes the Base colour.
    QCOMPARE(after.pixelColor(150, 60), strokeRed);
    QCOMPARE(after.pixelColor(128, 60), QColor(Qt::black));
    QCOMPARE(after.pixelColor(expected.width() - 1, expected.height() - 1), base);
}

ZRV_DESKTOP_TEST_MAIN(TestScribbleArea, ZRV_TESTS_DIR "/desktops/1024x768.json")
#include "tst_scribblearea.moc"
