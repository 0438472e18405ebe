// The full-screen calibration screen: nine targets shown one after the other,
// one averaged raw point collected for each from the data thread, then the
// fit saved for the X input driver. A one-second timer drives everything; a
// 100 ms timer only repaints, which makes the rings of the current target
// pulse. The abort key and the 90-second time-out end it without saving.
#pragma once

#include "caldatathread.h"
#include "calibrationtargets.h"

#include <QDialog>

class CaluMainWindow : public QDialog
{
    Q_OBJECT

public:
    enum State {
        Collecting = 0, // targets shown, points being taken
        TimedOut = 1,   // "TimeOut" shown; closes at the next tick
        Finishing = 2,  // all nine points taken; "UpdateParam" shown until the save
    };

    // A frameless, always-on-top dialog of the desktop's size with a hidden
    // pointer. Both timers run from here on: the first tick, about a second
    // later, starts the acquisition.
    explicit CaluMainWindow(QWidget *parent = nullptr);
    // Waits for the data thread to end.
    ~CaluMainWindow() override;

    // Kills whichever timers still run; a second call does nothing.
    void stopTimers();

    // Where the screen stands, for whoever shows or checks it.
    int secondTimerId() const { return secondTimer; }
    int repaintTimerId() const { return repaintTimer; }
    int ticks() const { return elapsedSeconds; }
    int currentTarget() const { return pointIndex; }
    bool isWaitingForLift() const { return pointCaptured; }
    int state() const { return calState; }
    TouchSample acceptedPoint(int k) const { return {rawX[k], rawY[k]}; }

protected:
    void timerEvent(QTimerEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void tick();
    bool isNearExpected(TouchSample point) const;
    void abort();
    void reportSaveFailure();

    CalDataThread dataThread;
    int rawX[targetCount] = {};
    int rawY[targetCount] = {};
    int secondTimer = 0;
    int repaintTimer = 0;
    int elapsedSeconds = 0;
    int pointIndex = 0;           // the current target; targetCount once all are taken
    bool pointCaptured = false;   // a point was taken and the pen has not been lifted since
    int blinkPhase = 5;           // the highlighted ring, 4 outermost to 0 (the cross); 5 none
    int calState = Collecting;
    int acquisitionStarted = 0;
};
