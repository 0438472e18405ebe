// The calibration screen's one-second ticks with its real data thread and a
// simulated controller: the point check, one point per tick, the wait for the
// lift, and the ways the screen ends without a save: time-out, abort key, and
// an acquisition that cannot start. The save is tst_calscreensave's.
#include "calscreenfixture.h"
#include "calsolver.h"
#include "desktoptestmain.h"
#include "scansettings.h"
#include "mywidgetview.h"
#include "outputcapture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QTest>

using namespace calscreen;
using calworld::exists;

namespace {

// Sends the key press straight to the screen with sendEvent, so the screen's key handling runs
// before the call returns and the test can check its effects at once; the event carries no text.
void pressKey(CaluMainWindow &screen, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              bool autoRepeat = false)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QCoreApplication::sendEvent(&screen, &event);
}

// Returns the first visible calibration screen among the top-level widgets, or null when none is
// shown; the button test uses it to reach the screen the button opened.
CaluMainWindow *openScreen()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *screen = qobject_cast<CaluMainWindow *>(widget); screen && screen->isVisible())
            return screen;
    }
    return nullptr;
}

// Counts the calibration screens that are shown.
class ShowCounter : public QObject
{
public:
    // Installed on the application, it sees every object's events. It counts only Show events of
    // calibration screens and returns false, so each event still reaches its widget.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<CaluMainWindow *>(watched))
            ++shown;
        return false;
    }
    int shown = 0;
};

} // namespace

class TestCalScreenTicks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void acquisitionCannotStart();
    void pointCheck_data();
    void pointCheck();
    void onePointPerTick();
    void timeOut_data();
    void timeOut();
    void abortKey_data();
    void abortKey();
    void otherKeysAreSwallowed_data();
    void otherKeysAreSwallowed();
    void calibrationButton();

private:
    QByteArray configBefore;
};

// Runs before every test function. It resets the abort key to Escape, turns the point check off
// and starts an uncalibrated configuration, keeping that file's contents to show later that
// nothing was saved. Inside these members the global abortKey needs the :: prefix because the slot
// of the same name hides it.
void TestCalScreenTicks::init()
{
    ::abortKey = Qt::Key_Escape;
    calPointCheck = 0;
    QVERIFY(startUncalibrated());
    configBefore = calworld::readFile(tscConfigPath);
}

// No controller: the first tick closes the screen and nothing is touched.
void TestCalScreenTicks::acquisitionCannotStart()
{
    // No TouchPanel is started here, unlike in the other tests, so the acquisition has no
    // controller to read.
    CaluMainWindow screen;
    screen.show();
    OutputCapture capture;
    tick(screen);
    QVERIFY(!screen.isVisible());
    const QString output = capture.text();
    QVERIFY2(!output.contains("Calibration Stop") && !output.contains("indicate calibrated"),
             qPrintable(output));
    QCOMPARE(calworld::readFile(tscConfigPath), configBefore);
    // A close caused by a failed acquisition does not count as a cancel.
    QVERIFY(!isCancelled());
}

void TestCalScreenTicks::pointCheck_data()
{
    QTest::addColumn<int>("check");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<bool>("accepted");

    // With the check on, a tap 79 off in both axes, above or below, is accepted, while 80 off in
    // either axis alone is refused.
    QTest::newRow("79 off") << 1 << 79 << 79 << true;
    QTest::newRow("79 off, below") << 1 << -79 << -79 << true;
    QTest::newRow("80 off in x") << 1 << 80 << 0 << false;
    QTest::newRow("80 off in y") << 1 << 0 << 80 << false;
    QTest::newRow("80 below in x") << 1 << -80 << 0 << false;
    QTest::newRow("80 below in y") << 1 << 0 << -80 << false;
    // With the check off, the tap lands at (3760, 3714), 3446 and 3298 away from the first target,
    // and is still accepted.
    QTest::newRow("unchecked, on another target") << 0 << 3760 - 314 << 3714 - 416 << true;
}

// The first target is expected at (314, 416).
void TestCalScreenTicks::pointCheck()
{
    QFETCH(int, check);
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(bool, accepted);

    calPointCheck = check;
    TouchPanel panel;
    QVERIFY2(panel.start(), qPrintable(panel.error()));
    CaluMainWindow screen;
    // The tap comes after the first tick, the tick that starts the acquisition.
    tick(screen);
    QVERIFY(panel.tap(314 + dx, 416 + dy));
    tick(screen);
    if (accepted) {
        QCOMPARE(screen.currentTarget(), 1);
        QCOMPARE(screen.acceptedPoint(0).x, 314 + dx);
        QCOMPARE(screen.acceptedPoint(0).y, 416 + dy);
        return;
    }
    QCOMPARE(screen.currentTarget(), 0);
    // A refused point leaves the target where it was and starts no wait for a lift.
    QVERIFY(!screen.isWaitingForLift());
    // The refused point is gone; the next good one is taken.
    tick(screen);
    QCOMPARE(screen.currentTarget(), 0);
    // (320, 410) is 6 off in each axis, well inside the limit of 80.
    QVERIFY(panel.tap(320, 410));
    tick(screen);
    QCOMPARE(screen.currentTarget(), 1);
    QCOMPARE(screen.acceptedPoint(0).x, 320);
}

void TestCalScreenTicks::onePointPerTick()
{
    TouchPanel panel;
    QVERIFY2(panel.start(), qPrintable(panel.error()));
    CaluMainWindow screen;
    tick(screen);

    // Held down: the point is taken, the target stays until the lift.
    QVERIFY(panel.pressAndWait(300, 400));
    tick(screen);
    QCOMPARE(screen.currentTarget(), 0);
    QVERIFY(screen.isWaitingForLift());
    QVERIFY(panel.waitForReads(panel.reads() + 8)); // means keep coming while it is held
    // While the screen waits for the lift, the means that arrived in the meantime are not taken:
    // the target stays 0 and its point keeps x 300.
    tick(screen);
    QCOMPARE(screen.currentTarget(), 0);
    QCOMPARE(screen.acceptedPoint(0).x, 300);
    QVERIFY(panel.liftAndWait());
    // Only the tick after the lift moves on to the next target.
    tick(screen);
    QCOMPARE(screen.currentTarget(), 1);
    QVERIFY(!screen.isWaitingForLift());

    // Two taps between two ticks give one point, the later one.
    QVERIFY(panel.tap(2000, 420));
    QVERIFY(panel.tap(2100, 430));
    tick(screen);
    QCOMPARE(screen.currentTarget(), 2);
    QCOMPARE(screen.acceptedPoint(1).x, 2100);
    tick(screen);
    QCOMPARE(screen.currentTarget(), 2);
}

void TestCalScreenTicks::timeOut_data()
{
    QTest::addColumn<bool>("penDown");

    QTest::newRow("pen up") << false;
    QTest::newRow("pen down") << true;
}

// Tick 91 shows "TimeOut" and stops the acquisition; tick 92 closes, and
// cancels only with the pen up.
void TestCalScreenTicks::timeOut()
{
    QFETCH(bool, penDown);

    TouchPanel panel;
    QVERIFY2(panel.start(), qPrintable(panel.error()));
    CaluMainWindow screen;
    screen.show();
    tick(screen);
    QVERIFY(panel.tap(314, 416));
    ticksTo(screen, 5);
    QCOMPARE(screen.currentTarget(), 1);
    // With penDown the finger stays on the panel at (2048, 416) through the time-out.
    if (penDown)
        QVERIFY(panel.pressAndWait(2048, 416));
    ticksTo(screen, 90);
    QCOMPARE(screen.state(), int(CaluMainWindow::Collecting));

    OutputCapture capture;
    // Tick 91 is the first one past the 90 ticks of the countdown.
    tick(screen);
    QCOMPARE(capture.text(), QString("Calibration Timeout!\nCalibration Stop !!!\n"));
    QCOMPARE(screen.state(), int(CaluMainWindow::TimedOut));
    QVERIFY(screen.isVisible());
    // The repaint timer stops at the time-out, while the one-second timer keeps running for the
    // closing tick.
    QCOMPARE(screen.repaintTimerId(), 0);
    QVERIFY(screen.secondTimerId() != 0);
    QVERIFY(!isCancelled());

    tick(screen);
    QVERIFY(!screen.isVisible());
    QCOMPARE(screen.secondTimerId(), 0);
    // The close counts as a cancel only when no pen is down.
    QCOMPARE(isCancelled(), !penDown);
    QCOMPARE(calworld::readFile(tscConfigPath), configBefore);
}

void TestCalScreenTicks::abortKey_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<QString>("when");

    // The when column decides how far the screen gets before the key: "before" does no tick,
    // "collecting" takes the first target, "timed out" runs to tick 91 and "finishing" taps every
    // target.
    const int none = Qt::NoModifier;
    QTest::newRow("Escape before the first tick") << int(Qt::Key_Escape) << none << false << "before";
    QTest::newRow("Backspace before the first tick") << int(Qt::Key_Backspace) << none << false << "before";
    QTest::newRow("Escape with Shift and Ctrl") << int(Qt::Key_Escape)
        << int(Qt::ShiftModifier | Qt::ControlModifier) << false << "collecting";
    QTest::newRow("auto-repeated Backspace") << int(Qt::Key_Backspace) << none << true << "collecting";
    QTest::newRow("Escape after the time-out") << int(Qt::Key_Escape) << none << false << "timed out";
    QTest::newRow("Escape after UpdateParam") << int(Qt::Key_Escape) << none << false << "finishing";
}

// The abort key closes the screen with a cancel in every state and never
// saves.
void TestCalScreenTicks::abortKey()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, autoRepeat);
    QFETCH(QString, when);

    ::abortKey = key;
    TouchPanel panel;
    QVERIFY2(panel.start(), qPrintable(panel.error()));
    CaluMainWindow screen;
    screen.show();
    if (when == "collecting") {
        tick(screen);
        QVERIFY(panel.tap(314, 416));
        tick(screen);
        QCOMPARE(screen.currentTarget(), 1);
    } else if (when == "timed out") {
        ticksTo(screen, 91);
        QCOMPARE(screen.state(), int(CaluMainWindow::TimedOut));
    } else if (when == "finishing") {
        tick(screen);
        QVERIFY(tapAllTargets(panel, screen));
        QCOMPARE(screen.state(), int(CaluMainWindow::Finishing));
    }

    OutputCapture capture;
    // Modifiers and auto-repeat are passed through, and every row expects the same abort.
    pressKey(screen, key, Qt::KeyboardModifiers(modifiers), autoRepeat);
    const QString output = capture.text();
    // The cancel prints the stop message and ends with the node removal in each state, even before
    // the first tick.
    QVERIFY2(output.contains("Calibration Stop !!!\n")
                 && output.endsWith("remove node for indicate calibrated\n"), qPrintable(output));
    QVERIFY(!screen.isVisible());
    QCOMPARE(screen.secondTimerId(), 0);
    QCOMPARE(screen.repaintTimerId(), 0);
    QVERIFY(isCancelled());
    // Even after UpdateParam, the key leaves the old file and creates no calibrated fifo.
    QCOMPARE(calworld::readFile(tscConfigPath), configBefore);
    QVERIFY(!exists(calibratedFifoPath));
}

void TestCalScreenTicks::otherKeysAreSwallowed_data()
{
    QTest::addColumn<int>("abort");
    QTest::addColumn<int>("key");

    // Only the configured abort key closes the screen; the other one of Escape and Backspace is
    // handled like any other key.
    QTest::newRow("Escape while Backspace aborts") << int(Qt::Key_Backspace) << int(Qt::Key_Escape);
    QTest::newRow("Backspace while Escape aborts") << int(Qt::Key_Escape) << int(Qt::Key_Backspace);
    QTest::newRow("Return") << int(Qt::Key_Escape) << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Escape) << int(Qt::Key_Enter);
    QTest::newRow("a letter") << int(Qt::Key_Escape) << int(Qt::Key_A);
}

void TestCalScreenTicks::otherKeysAreSwallowed()
{
    QFETCH(int, abort);
    QFETCH(int, key);

    ::abortKey = abort;
    CaluMainWindow screen;
    screen.show();
    // The screen accepts this plain key press, so it goes no further, yet the screen stays open,
    // its one-second timer runs and nothing is cancelled.
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&screen, &event);
    QVERIFY(event.isAccepted());
    QVERIFY(screen.isVisible());
    QVERIFY(screen.secondTimerId() != 0);
    QVERIFY(!isCancelled());
}

// The button runs one full-screen modal screen at a time and destroys it
// when it closes; a second press meanwhile does nothing.
void TestCalScreenTicks::calibrationButton()
{
    MyWidgetView panel(nullptr, nullptr);
    ShowCounter counter;
    qApp->installEventFilter(&counter);
    bool busy = false;
    bool fullScreenModal = false;
    // The checks after click() expect the screen to have been shown and closed within the click.
    // This single-shot therefore runs from inside it: it inspects the open screen, presses the
    // button a second time and then aborts with Escape.
    QTimer::singleShot(0, [&] {
        CaluMainWindow *screen = openScreen();
        QVERIFY(screen);
        busy = panel.calibrationBusy;
        fullScreenModal = screen->isFullScreen() && QApplication::activeModalWidget() == screen;
        // This second press comes while the busy flag is set; the show count of 1 afterwards shows
        // that it opened nothing.
        panel.calibrationButtonClicked();
        pressKey(*screen, Qt::Key_Escape);
    });
    panel.calibrationButton->click();

    QVERIFY(busy);
    QVERIFY(fullScreenModal);
    QCOMPARE(counter.shown, 1);
    QVERIFY(!panel.calibrationBusy);
    QVERIFY(isCancelled());
    // No calibration screen remains among the top-level widgets, so the closed screen was
    // destroyed, not just hidden.
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<CaluMainWindow *>(widget));

    // The button works again.
    QTimer::singleShot(0, [&] {
        CaluMainWindow *screen = openScreen();
        QVERIFY(screen);
        pressKey(*screen, Qt::Key_Escape);
    });
    // The first close cleared the busy flag, so this press opens a second screen and the counter
    // sees its Show.
    panel.calibrationButton->click();
    // The filter is removed only after the second screen has closed, so that screen's Show is
    // counted.
    qApp->removeEventFilter(&counter);
    QCOMPARE(counter.shown, 2);
    QVERIFY(!panel.calibrationBusy);
}

ZRV_DESKTOP_TEST_MAIN(TestCalScreenTicks, ZRV_DESKTOP_FILE)
#include "tst_calscreenticks.moc"
