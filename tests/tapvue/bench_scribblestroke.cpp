// How much the draw test's canvas costs over plain drawing: a long stroke made
// of mouse events against the same polyline drawn straight into a pixmap. A
// third time, the canvas's own drawing (a painter and a three-point polyline
// per step) without the events and repaints, shows where the difference lies.
#include "desktoptestmain.h"
#include "drawtestfixture.h"

#include <QElapsedTimer>
#include <QTest>

#include <cmath>

namespace {

constexpr int strokePoints = 5000;
// A touch controller reports far more often than the screen refreshes; the
// event loop repaints between batches of this many moves.
constexpr int movesPerFrame = 16;
constexpr int repetitions = 7;

// A looping path of short steps, as a finger tracing circles makes.
QPolygon longStroke()
{
    QPolygon path;
    for (int i = 0; i < strokePoints; ++i) {
        const double t = i * 0.01;
        path.append(QPoint(500 + int(std::lround(300 * std::sin(t) + 80 * std::sin(7.3 * t))),
                           330 + int(std::lround(250 * std::cos(1.3 * t) + 60 * std::cos(5.1 * t)))));
    }
    return path;
}

} // namespace

class BenchScribbleStroke : public QObject
{
    Q_OBJECT

private slots:
    void strokeCostsLittleMoreThanPlainDrawing();
};

void BenchScribbleStroke::strokeCostsLittleMoreThanPlainDrawing()
{
    const QPolygon path = longStroke();
    qint64 canvasBest = std::numeric_limits<qint64>::max();
    qint64 plainBest = std::numeric_limits<qint64>::max();
    qint64 stepwiseBest = std::numeric_limits<qint64>::max();
    const QPen pen(QBrush(strokeRed), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

    for (int round = 0; round < repetitions; ++round) {
        ScribbleMainWindow dialog;
        dialog.showFullScreen();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *area = dialog.findChild<ScribbleArea *>();
        PaintSpy spy(area);
        QCoreApplication::processEvents();

        QElapsedTimer timer;
        timer.start();
        QTest::mousePress(area, Qt::LeftButton, {}, path.first());
        for (int i = 1; i < path.size(); ++i) {
            QTest::mouseMove(area, path[i]);
            if (i % movesPerFrame == 0)
                QCoreApplication::processEvents();
        }
        QTest::mouseRelease(area, Qt::LeftButton, {}, path.last());
        QCoreApplication::processEvents();
        canvasBest = qMin(canvasBest, timer.nsecsElapsed());
        QVERIFY(!spy.regions.isEmpty());
        QCOMPARE(area->image().toImage().pixelColor(path[path.size() / 2]), strokeRed);

        QPixmap plain(area->image().size());
        plain.fill(Qt::white);
        timer.restart();
        {
            QPainter painter(&plain);
            painter.setPen(pen);
            painter.drawPolyline(path);
        }
        plainBest = qMin(plainBest, timer.nsecsElapsed());
        QCOMPARE(plain.toImage().pixelColor(path[path.size() / 2]), strokeRed);

        QPixmap stepwise(area->image().size());
        stepwise.fill(Qt::white);
        QPolygon recent(3);
        recent.fill(path.first());
        timer.restart();
        for (const QPoint &point : path) {
            QPainter painter(&stepwise);
            painter.setPen(pen);
            recent[2] = recent[1];
            recent[1] = recent[0];
            recent[0] = point;
            painter.drawPolyline(recent);
        }
        stepwiseBest = qMin(stepwiseBest, timer.nsecsElapsed());
        QCOMPARE(stepwise.toImage().pixelColor(path[path.size() / 2]), strokeRed);
    }

    const double ratio = double(canvasBest) / double(plainBest);
    qInfo("stroke of %d points: canvas %.2f ms, plain pixmap %.2f ms, ratio %.2f (aim: 2); "
          "drawing step by step without events %.2f ms",
          strokePoints, canvasBest / 1e6, plainBest / 1e6, ratio, stepwiseBest / 1e6);
    // Only an absurd cost fails: timing on a shared machine varies.
    QVERIFY2(ratio < 20, qPrintable(QStringLiteral("ratio %1").arg(ratio)));
}

ZRV_DESKTOP_TEST_MAIN(BenchScribbleStroke, ZRV_TESTS_DIR "/desktops/1024x768.json")
#include "bench_scribblestroke.moc"
