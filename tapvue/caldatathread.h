// The calibration data thread: while the calibration screen is open it puts
// the controller into calibration mode, reads raw touch data on one of three
// paths and filters it into an averaged point that the screen takes for the
// current target; after the last target it saves the fitted calibration and
// tells the X input driver to take it up.
//
//   USB with a hiddev node  feature report 9 polled every 50 ms
//   USB without one         input event records that the X driver writes
//                           into the fifo "/tmp/Calibrating"
//   UART and PS2            5-byte touch packets in the same fifo
//
// Threads: the GUI thread constructs, starts, polls (takePoint,
// isTouchReleased, resetPoint), stops, finishes and destroys; the data thread
// runs run() and addSample(). The words both use are atomic, and the averaged
// point is published and taken as one unit under a small lock, so the screen
// never sees the x of one mean with the y of another.
#pragma once

#include "touchdevice.h"

#include <QThread>

#include <atomic>
#include <cstdint>
#include <mutex>

// One raw touch point in controller units.
struct TouchSample {
    int x;
    int y;
};

// Files shared with the X input driver.
inline constexpr char calibratingFifoPath[] = "/tmp/Calibrating";       // raw touch data while calibrating
inline constexpr char calibratedFifoPath[] = "/tmp/ZRVCal";             // made after a save
inline constexpr char calibratedUpdateFifoPath[] = "/tmp/ZRVCalUpdate"; // made after a save, removed on cancel

// Status byte of a touch packet on the UART and PS2 path.
inline constexpr unsigned char touchMake = 0x81;  // pen down
inline constexpr unsigned char touchBreak = 0x80; // pen lifted
inline constexpr int touchPacketSize = 5;

// An input event record as the X driver writes it into the fifo for a USB
// controller without a hiddev node: the 32-bit Linux input_event layout, in
// the host's byte order, whatever this program's own word size.
struct CalibrationEventRecord {
    std::uint32_t seconds;
    std::uint32_t microseconds;
    std::uint16_t type;
    std::uint16_t code;
    std::int32_t value;
};
static_assert(sizeof(CalibrationEventRecord) == 16, "the driver writes 16-byte records");

class CalDataThread : public QThread
{
public:
    // Reads "/etc/zrvtsc.conf" into config; without the file the cleared
    // record stays, so the acquisition looks for a USB controller.
    explicit CalDataThread(QObject *parent = nullptr);
    // Waits for the thread to end. An acquisition still running (an owner
    // that did not stop it) is stopped first, so this always returns.
    ~CalDataThread() override;

    // QThread::wait(), then the acquire half of the edge the thread leaves as
    // it ends (see runEnded). Hides QThread's own, so that every wait on this
    // class, stopCalibration's and the destructor's included, carries it.
    bool wait(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

    // Enter and leave calibration mode. startCalibration sets running and, on
    // the fifo paths, makes the fifo and the calibrating semaphore;
    // stopCalibration clears running, waits for the thread, leaves calibration
    // mode and closes the input. Both may be called more than once.
    void startCalibration();
    void stopCalibration();

    // The stability filter and five-sample mean; called by run() per sample.
    void addSample(TouchSample sample);

    // Hands out the averaged point when one is ready and discards it, so the
    // next call waits for a new mean. false, with nothing changed, otherwise.
    bool takePoint(TouchSample *out);
    // Drops the averaged point and the samples gathered; returns after 10 ms.
    void resetPoint();
    // true when the pen has been lifted since the last touch (and before the
    // first one).
    bool isTouchReleased() const;

    // After stopCalibration. ok non-zero saves: the n x n raw points (row by
    // row from the top left) are fitted against the n target positions (in
    // 1/2048 of the screen), the whole record is written to
    // "/etc/zrvtsc.conf", and the fifos "/tmp/ZRVCal" and "/tmp/ZRVCalUpdate"
    // are made about one second later. Without points or with n 0 nothing is
    // written but the fifos are still made. ok 0 cancels: "/tmp/ZRVCalUpdate"
    // is removed. false only when the file could not be written: the old
    // file then stays, no fifo is made and the calibration is cancelled.
    bool finishCalibration(int ok, const int *rawX, const int *rawY, int n, const int *targets);
    // Fits the coefficients into config (a1 to delta and scaledDelta).
    void computeCalibration(int n, const int *targets, const int *rawX, const int *rawY);

    // The per-unit steps of run(), one for each input path's unit; they run
    // on the data thread and are public so that decoding can be driven
    // without a device.
    void handleTouchState(bool touched, int x, int y);    // hiddev report 9
    void handleEventRecord(const CalibrationEventRecord &record);
    void handleTouchPacket(const unsigned char *packet); // touchPacketSize bytes

protected:
    void run() override;

private:
    friend int startAcquisition(CalDataThread *thread);

    void runHiddev();
    void runEventRecords();
    void runTouchPackets();
    // Waits, in bounded steps that look at running, until fd has data.
    // false when the acquisition stopped first.
    bool waitForInput();
    bool openCalibratingFifo();
    void leaveFifoCalibrationMode();
    void closeInput();
    void cancelNotification();
    void emitEventPoint();

    std::atomic<bool> running{false};
    // Stored with release order as the thread ends and loaded with acquire
    // order after every wait(). Qt is not built with ThreadSanitizer, so the
    // join inside QThread::wait() is invisible to it: without this edge it
    // takes the thread's last reads (of running, fd, ...) and what follows
    // the wait (closing the input, a new thread object in the same memory)
    // for a race.
    std::atomic<bool> runEnded{false};
    unsigned char status = 0;   // data thread only
    int eventCount = 0;         // data thread only
    std::atomic<int> avgCount{0};
    TouchSample samples[5] = {}; // data thread only
    std::atomic<bool> released{true};
    std::atomic<int> skipCount{0};
    TscConfig config = {};
    int dataformat = 0;
    int deviceType = USB;
    int *coeffs = nullptr;
    int fd = -1;
    int hidMode = -1; // USB: 1 hiddev node, 0 input event fifo, -1 not chosen
    std::atomic<int> pointState{0}; // 0 sampling, 1 taking a point, 2 resetting
    // The latest mean, and whether one is ready: a mark of its own, as a mean
    // may be any pair of ints, (-1, -1) included.
    std::mutex pointLock;
    bool pointReady = false;    // under pointLock
    TouchSample lastPoint = {}; // under pointLock
    TouchSample eventPoint = {}; // data thread only: latest x and y on the event path
};

// Finds and opens the input by the configuration's deviceType, enters
// calibration mode and starts the thread. 1 when it runs; 0 when the
// acquisition cannot start, and then nothing of calibration mode remains.
int startAcquisition(CalDataThread *thread);
