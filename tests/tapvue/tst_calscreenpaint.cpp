// What the calibration screen draws, pixel by pixel, on a 1024 x 768 desktop:
// the targets at x 51, 512, 972 and y 38, 384, 729 with arms of 28 pixels,
// the message rectangle of 768 x 192 at (128, 153) with the countdown's
// 768 x 20 above it, and how each target looks as the calibration goes on.
#include "calscreenfixture.h"
#include "desktoptestmain.h"
#include "scansettings.h"

#include <QPainter>
#include <QTest>

using namespace calscreen;

namespace {

const QColor black(0, 0, 0);
const QColor red(255, 0, 0);
const QColor darkRed(128, 0, 0);
const QColor darkBlue(0, 0, 128);

const int centreX[3] = {51, 512, 972};
const int centreY[3] = {38, 384, 729};
const int arm = 28;
const QRect messageRect(128, 153, 768, 192);
const QRect countdownRect(128, 133, 768, 20);

QPoint centreOf(int k)
{
    return {centreX[k % 3], centreY[k / 3]};
}

QImage paint(CaluMainWindow &screen)
{
    QImage image(screen.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    screen.render(&image);
    return image;
}

QColor background(const CaluMainWindow &screen)
{
    return screen.palette().color(QPalette::Window);
}

// The screen as it would be with nothing on it but text in rect.
QImage textOnly(const CaluMainWindow &screen, const QRect &rect, const QColor &colour, const QString &text)
{
    QImage image(screen.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(background(screen));
    QPainter painter(&image);
    painter.setFont(screen.font());
    painter.setPen(QPen(colour, 1));
    painter.drawText(rect, Qt::AlignCenter, text);
    return image;
}

bool sameIn(const QImage &a, const QImage &b, const QRect &rect)
{
    return a.copy(rect) == b.copy(rect);
}

// The colours met along the left arm of a cross, from its outer end to just
// before the vertical arm, as runs of one colour: (colour, length) pairs.
QList<QPair<QColor, int>> leftArmRuns(const QImage &image, QPoint centre)
{
    QList<QPair<QColor, int>> runs;
    for (int x = centre.x() - arm - 1; x < centre.x() - 1; ++x) {
        const QColor c = image.pixelColor(x, centre.y());
        if (!runs.isEmpty() && runs.last().first == c)
            ++runs.last().second;
        else
            runs.append({c, 1});
    }
    return runs;
}

int longestRun(const QList<QPair<QColor, int>> &runs, const QColor &colour)
{
    int longest = 0;
    for (const auto &run : runs)
        if (run.first == colour)
            longest = qMax(longest, run.second);
    return longest;
}

enum class Line { Solid, Dashed, Dotted };

// A line two pixels wide with round caps: a dot is 2 pixels and its caps, a
// dash 8 and its caps; the gaps between them stay open.
Line lineKind(const QImage &image, QPoint centre, const QColor &colour)
{
    const auto runs = leftArmRuns(image, centre);
    const int longest = longestRun(runs, colour);
    if (runs.size() == 1)
        return Line::Solid;
    return longest >= 8 ? Line::Dashed : Line::Dotted;
}

const char *lineName(Line kind)
{
    return kind == Line::Solid ? "solid" : kind == Line::Dashed ? "dashed" : "dotted";
}

// The pixel on ring j (j = 1 to 4, radius 5j) up and right of the centre.
QColor ringPixel(const QImage &image, QPoint centre, int j)
{
    static const int diagonal[5] = {0, 3, 7, 10, 14};
    return image.pixelColor(centre.x() + diagonal[j], centre.y() - diagonal[j]);
}

} // namespace

class TestCalScreenPaint : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void fullScreenDialog();
    void crossGeometry();
    void firstPaint();
    void countdownAndHint_data();
    void countdownAndHint();
    void countdownAtTheLastTick();
    void ringsPulse();
    void heldPointAndDoneTarget();
    void timeOutShowsOnlyItsMessage();
    void updateParamShowsOnlyItsMessage();
};

void TestCalScreenPaint::init()
{
    abortKey = Qt::Key_Escape;
    calPointCheck = 0;
    QVERIFY(calworld::writeFile(tscConfigPath, calworld::configText(USB, 0)));
}

void TestCalScreenPaint::fullScreenDialog()
{
    CaluMainWindow screen;
    const Qt::WindowFlags hints = Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint
        | Qt::MSWindowsFixedSizeDialogHint;
    QCOMPARE(screen.windowFlags() & hints, hints);
    QCOMPARE(screen.windowType(), Qt::Dialog);
    QCOMPARE(screen.cursor().shape(), Qt::BlankCursor);
    QCOMPARE(screen.size(), QSize(1024, 768));
    QVERIFY(screen.secondTimerId() != 0);
    QVERIFY(screen.repaintTimerId() != 0);
    QVERIFY(screen.secondTimerId() != screen.repaintTimerId());
}

// Each arm reaches 28 pixels from the centre. A line two pixels wide covers
// the pixel before its position and the one at it, so the horizontal arm
// covers x - 29 to x + 28 on the rows y - 1 and y, and the vertical one
// likewise. Dots and dashes both start and end at the arms' ends.
void TestCalScreenPaint::crossGeometry()
{
    CaluMainWindow screen;
    const QImage image = paint(screen);
    const QColor bg = background(screen);
    for (int k = 0; k < 9; ++k) {
        const QPoint c = centreOf(k);
        const QColor colour = k == 0 ? darkRed : black;
        for (int across : {-1, 0}) {
            QCOMPARE(image.pixelColor(c.x() - arm - 1, c.y() + across), colour);
            QCOMPARE(image.pixelColor(c.x() + arm, c.y() + across), colour);
            QCOMPARE(image.pixelColor(c.x() + across, c.y() - arm - 1), colour);
            QCOMPARE(image.pixelColor(c.x() + across, c.y() + arm), colour);
        }
        // Two pixels wide, no more.
        for (int across : {-2, 1}) {
            QCOMPARE(image.pixelColor(c.x() - arm - 1, c.y() + across), bg);
            QCOMPARE(image.pixelColor(c.x() + across, c.y() - arm - 1), bg);
        }
        QCOMPARE(image.pixelColor(c.x() - arm - 2, c.y()), bg);
        QCOMPARE(image.pixelColor(c.x() + arm + 1, c.y()), bg);
        QCOMPARE(image.pixelColor(c.x(), c.y() - arm - 2), bg);
        QCOMPARE(image.pixelColor(c.x(), c.y() + arm + 1), bg);
        // No rings before the acquisition starts.
        for (int j = 1; j <= 4; ++j)
            QCOMPARE(ringPixel(image, c, j), bg);
    }
}

// Before the first tick the first target is a dotted dark red cross, the
// other eight dashed black ones.
void TestCalScreenPaint::firstPaint()
{
    CaluMainWindow screen;
    const QImage image = paint(screen);
    for (int k = 0; k < 9; ++k) {
        const Line expected = k == 0 ? Line::Dotted : Line::Dashed;
        const Line kind = lineKind(image, centreOf(k), k == 0 ? darkRed : black);
        QVERIFY2(kind == expected, qPrintable(QString("target %1 is %2").arg(k).arg(lineName(kind))));
    }
}

void TestCalScreenPaint::countdownAndHint_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("hint");

    QTest::newRow("Escape") << int(Qt::Key_Escape) << "Press Esc to Abort";
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << "Press Backsapce to Abort";
}

// Without a translation the keys show; the number is never translated.
void TestCalScreenPaint::countdownAndHint()
{
    QFETCH(int, key);
    QFETCH(QString, hint);

    abortKey = key;
    CaluMainWindow screen;
    const QImage image = paint(screen);
    QVERIFY(sameIn(image, textOnly(screen, countdownRect, red, "TimeUp 90 ..."), countdownRect));
    QVERIFY(sameIn(image, textOnly(screen, messageRect, darkRed, hint), messageRect));
    QVERIFY(!sameIn(image, textOnly(screen, countdownRect, red, "TimeUp 89 ..."), countdownRect));
}

void TestCalScreenPaint::countdownAtTheLastTick()
{
    TouchPanel panel;
    QVERIFY2(panel.start(), qPrintable(panel.error()));
    CaluMainWindow screen;
    ticksTo(screen, 3);
    QVERIFY(sameIn(paint(screen), textOnly(screen, countdownRect, red, "TimeUp 87 ..."), countdownRect));
    ticksTo(screen, 90);
    QCOMPARE(screen.state(), int(CaluMainWindow::Collecting));
    QVERIFY(sameIn(paint(screen), textOnly(screen, countdownRect, red, "TimeUp 0 ..."), countdownRect));
}

// Once the acquisition runs, the current target gets four dark blue rings;
// paint by paint one of them lights up red, from the outermost inwards, then
// the cross, then none, and again.
void TestCalScreenPaint::ringsPulse()
{
    TouchPanel panel;
    QVERIFY2(panel.start(), qPrintable(panel.error()));
    CaluMainWindow screen;
    tick(screen);
    const QPoint c = centreOf(0);
    const int litRing[] = {-1, 4, 3, 2, 1, 0, -1, 4};
    for (int lit : litRing) {
        const QImage image = paint(screen);
        for (int j = 1; j <= 4; ++j)
            QCOMPARE(ringPixel(image, c, j), j == lit ? red : darkBlue);
        // The cross takes the colour of the innermost step.
        const QColor crossColour = lit == 0 ? red : darkBlue;
        QCOMPARE(image.pixelColor(c.x() - arm - 1, c.y()), crossColour);
        QCOMPARE(lineKind(image, c, crossColour), Line::Dotted);
        // The others wait as they were.
        QCOMPARE(lineKind(image, centreOf(1), black), Line::Dashed);
        QCOMPARE(ringPixel(image, centreOf(1), 4), background(screen));
    }
}

// While a taken point waits for the lift its target is a dotted dark red
// cross without rings; after the lift it is solid dark red and the next
// target has its rings, none of them lit in their first paint.
void TestCalScreenPaint::heldPointAndDoneTarget()
{
    TouchPanel panel;
    QVERIFY2(panel.start(), qPrintable(panel.error()));
    CaluMainWindow screen;
    tick(screen);
    paint(screen); // move the rings' phase away from its start
    paint(screen);
    QVERIFY(panel.pressAndWait(314, 416));
    tick(screen);
    QVERIFY(screen.isWaitingForLift());

    QImage image = paint(screen);
    const QColor bg = background(screen);
    QCOMPARE(lineKind(image, centreOf(0), darkRed), Line::Dotted);
    for (int j = 1; j <= 4; ++j)
        QCOMPARE(ringPixel(image, centreOf(0), j), bg);

    QVERIFY(panel.liftAndWait());
    tick(screen);
    QCOMPARE(screen.currentTarget(), 1);
    image = paint(screen);
    QCOMPARE(lineKind(image, centreOf(0), darkRed), Line::Solid);
    const auto runs = leftArmRuns(image, centreOf(0));
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().second, arm);
    for (int j = 1; j <= 4; ++j)
        QCOMPARE(ringPixel(image, centreOf(1), j), darkBlue);
    QCOMPARE(lineKind(image, centreOf(1), darkBlue), Line::Dotted);
    QCOMPARE(lineKind(image, centreOf(2), black), Line::Dashed);
}

void TestCalScreenPaint::timeOutShowsOnlyItsMessage()
{
    TouchPanel panel;
    QVERIFY2(panel.start(), qPrintable(panel.error()));
    CaluMainWindow screen;
    ticksTo(screen, 91);
    QCOMPARE(screen.state(), int(CaluMainWindow::TimedOut));
    QCOMPARE(paint(screen), textOnly(screen, messageRect, black, "TimeOut"));
}

void TestCalScreenPaint::updateParamShowsOnlyItsMessage()
{
    TouchPanel panel;
    QVERIFY2(panel.start(), qPrintable(panel.error()));
    CaluMainWindow screen;
    tick(screen);
    QVERIFY(tapAllTargets(panel, screen));
    QCOMPARE(screen.state(), int(CaluMainWindow::Finishing));
    QCOMPARE(paint(screen), textOnly(screen, messageRect, black, "UpdateParam"));
}

ZRV_DESKTOP_TEST_MAIN(TestCalScreenPaint, ZRV_DESKTOP_FILE)
#include "tst_calscreenpaint.moc"
