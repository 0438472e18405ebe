#include "calumainwindow.h"

#include "calsolver.h"
#include "scansettings.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>

#include <cstdio>

namespace {

constexpr int tickMs = 1000;
constexpr int repaintMs = 100;
constexpr int timeLimitTicks = 90;
// A point this far or further from where its target is expected, in raw
// units on either axis, was aimed at another target or is noise.
constexpr int pointTolerance = 80;
constexpr int ringCount = 5;   // rings 4 (outermost) to 1; "ring" 0 is the cross
constexpr int ringStep = 5;    // pixels between the rings' radii
constexpr int noRingLit = 5;

// The whole virtual desktop: the targets must lie where the touch screen's
// raw range maps, whatever the size the window manager gave the dialog.
QSize desktopSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry().size() : QSize();
}

} // namespace

CaluMainWindow::CaluMainWindow(QWidget *parent)
    : QDialog(parent, Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint | Qt::MSWindowsFixedSizeDialogHint)
    , dataThread(parent)
{
    setBackgroundRole(QPalette::Window);
    setCursor(Qt::BlankCursor);
    resize(desktopSize());
    secondTimer = startTimer(tickMs);
    repaintTimer = startTimer(repaintMs);
}

CaluMainWindow::~CaluMainWindow()
{
    unsetCursor();
    // dataThread's destructor waits for the thread; every path that started
    // it has stopped it before the screen closed.
}

void CaluMainWindow::stopTimers()
{
    if (secondTimer)
        killTimer(secondTimer);
    if (repaintTimer)
        killTimer(repaintTimer);
    secondTimer = 0;
    repaintTimer = 0;
}

void CaluMainWindow::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == repaintTimer) {
        update();
        return;
    }
    tick();
}

// One second of the calibration. The steps keep this order: a point is taken
// before its lift is looked at, so a tap that was over before the tick is
// still taken and its target left within this tick.
void CaluMainWindow::tick()
{
    if (!acquisitionStarted) {
        acquisitionStarted = 1;
        if (!startAcquisition(&dataThread))
            close(); // no data will arrive, so the steps below find nothing to do
    }

    ++elapsedSeconds;
    if (elapsedSeconds > timeLimitTicks) {
        if (calState == Collecting) {
            std::puts("Calibration Timeout!");
            dataThread.stopCalibration();
            calState = TimedOut;
            if (repaintTimer)
                killTimer(repaintTimer);
            repaintTimer = 0;
            update();
            return;
        }
        // The message has been up for a tick: close, but still finish the
        // state below if the pen allows it.
        stopTimers();
        close();
    }

    if (!pointCaptured && pointIndex < targetCount) {
        TouchSample point;
        if (dataThread.takePoint(&point) && (!calPointCheck || isNearExpected(point))) {
            rawX[pointIndex] = point.x;
            rawY[pointIndex] = point.y;
            pointCaptured = true;
            QApplication::beep();
        }
    }

    // The next target is shown only once the pen is off the glass, so that
    // the rest of this touch cannot become its point.
    if (pointCaptured && dataThread.isTouchReleased()) {
        dataThread.resetPoint();
        ++pointIndex;
        pointCaptured = false;
        blinkPhase = noRingLit;
    }

    if (calState == Collecting) {
        if (dataThread.isTouchReleased() && pointIndex == targetCount) {
            dataThread.stopCalibration();
            update();
            calState = Finishing;
        }
        return;
    }

    // Finish with the pen off the glass, so that no stroke is under way when
    // the X driver switches to the new coefficients.
    if (!dataThread.isTouchReleased())
        return;
    QThread::sleep(1);
    stopTimers();
    const bool saved = calState == TimedOut
        ? dataThread.finishCalibration(0, nullptr, nullptr, 0, nullptr)
        : dataThread.finishCalibration(1, rawX, rawY, targetGridSize, targetPos);
    close();
    if (!saved)
        reportSaveFailure();
}

// "UpdateParam" has been on the screen: without this the user would take the
// calibration for saved. The screen is closed first, so the box is not under
// it nor without a pointer.
void CaluMainWindow::reportSaveFailure()
{
    QMessageBox::warning(parentWidget(), QString(),
                         tr("SaveFailed %1").arg(QString::fromLocal8Bit(tscConfigPath)));
}

// 79 raw units off passes, 80 does not.
bool CaluMainWindow::isNearExpected(TouchSample point) const
{
    const int expectedX = expectedRawPoints[pointIndex][0];
    const int expectedY = expectedRawPoints[pointIndex][1];
    return point.x > expectedX - pointTolerance && point.x < expectedX + pointTolerance
        && point.y > expectedY - pointTolerance && point.y < expectedY + pointTolerance;
}

// Only the abort key does anything; every other key is swallowed, so that
// neither Escape nor Return can end the screen through the dialog's own keys.
void CaluMainWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == abortKey)
        abort();
}

void CaluMainWindow::abort()
{
    stopTimers();
    dataThread.stopCalibration();
    dataThread.finishCalibration(0, nullptr, nullptr, 0, nullptr);
    close();
}

//   +----------------------------------------------+
//   |   x (0)          x (1)               x (2)   |
//   |        [ TimeUp 87 ...               ]       |  countdown: 20 px high
//   |        [                             ]       |  message: W/8, H/5,
//   |        [     Press Esc to Abort      ]       |  W - W/4 by H/4
//   |   x (3)          x (4)               x (5)   |
//   |   x (6)          x (7)               x (8)   |
//   +----------------------------------------------+
void CaluMainWindow::paintEvent(QPaintEvent *)
{
    const QSize desktop = desktopSize();
    const int w = desktop.width();
    const int h = desktop.height();

    QPainter painter(this);
    // One pen serves the whole paint; its width is always set explicitly,
    // as a pen's default width is not the same on every Qt.
    QPen pen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setWidth(1);
    painter.setPen(pen);

    const QRect message(w / 8, h / 5, w - w / 4, h / 4);
    if (calState == TimedOut) {
        painter.drawText(message, Qt::AlignCenter, tr("TimeOut"));
        return;
    }
    if (calState == Finishing) {
        painter.drawText(message, Qt::AlignCenter, tr("UpdateParam"));
        return;
    }

    pen.setColor(Qt::red);
    painter.setPen(pen);
    const QRect countdown(w / 8, h / 5 - 20, w - w / 4, 20);
    painter.drawText(countdown, Qt::AlignCenter,
                     tr("TimeUp") + QString::asprintf(" %d ...", timeLimitTicks - elapsedSeconds));

    pen.setColor(Qt::darkRed);
    painter.setPen(pen);
    painter.drawText(message, Qt::AlignCenter,
                     abortKey == Qt::Key_Backspace ? tr("Press Backsapce to Abort") : tr("Press Esc to Abort"));

    const int arm = w / 64 + 12;
    for (int k = 0; k < targetCount; ++k) {
        const QPoint centre = targetCentre(k, desktop);
        pen.setStyle(Qt::SolidLine);
        if (k < pointIndex) {
            pen.setColor(Qt::darkRed);
        } else if (k > pointIndex) {
            pen.setStyle(Qt::DashLine);
            pen.setColor(Qt::black);
        } else {
            pen.setColor(Qt::darkRed);
            if (acquisitionStarted) {
                if (!pointCaptured) {
                    // The lit ring moves inwards paint by paint; the cross
                    // keeps the colour of the innermost step.
                    pen.setWidth(3);
                    for (int j = ringCount - 1; j >= 0; --j) {
                        pen.setColor(j == blinkPhase ? Qt::red : Qt::darkBlue);
                        painter.setPen(pen);
                        if (j > 0)
                            painter.drawEllipse(QRect(centre.x() - ringStep * j, centre.y() - ringStep * j,
                                                      2 * ringStep * j, 2 * ringStep * j));
                    }
                }
                blinkPhase = (blinkPhase - 1) % ringCount;
                if (blinkPhase < 0)
                    blinkPhase = noRingLit;
            }
            pen.setStyle(Qt::DotLine);
        }
        pen.setWidth(2);
        painter.setPen(pen);
        painter.drawLine(centre.x() - arm, centre.y(), centre.x() + arm, centre.y());
        painter.drawLine(centre.x(), centre.y() - arm, centre.x(), centre.y() + arm);
    }
}
