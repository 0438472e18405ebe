// Construction, the stability filter and mean, the hand-over of the averaged
// point to the calibration screen, and the decoding of each input path's unit.
#include "caldatathread.h"

#include <linux/input.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The last sample the filter saw. It outlives the thread objects on purpose:
// the first sample of a new calibration is compared with the last one of the
// previous calibration in the same run of the program. Used by the data
// thread alone while it runs; a new thread starts only after the last ended.
TouchSample prevSample = {0, 0};

// Samples further apart than this are a finger still moving or noise.
constexpr int stabilityLimit = 49;
constexpr int samplesPerMean = 5;

} // namespace

CalDataThread::CalDataThread(QObject *parent)
    : QThread(parent)
{
    readTscConfig(&config);
    dataformat = config.dataformat;
    deviceType = config.deviceType;
    coeffs = &config.a1;
    // finished is emitted on the data thread once run() has returned, and
    // before QThread marks the thread finished and lets wait() return.
    connect(this, &QThread::finished, this,
            [this] { runEnded.store(true, std::memory_order_release); }, Qt::DirectConnection);
}

CalDataThread::~CalDataThread()
{
    // An owner closed without stopping the acquisition (the window manager
    // closing the screen) would otherwise leave the loop running and this
    // wait without end.
    if (running)
        stopCalibration();
    wait();
}

bool CalDataThread::wait(QDeadlineTimer deadline)
{
    const bool ended = QThread::wait(deadline);
    runEnded.load(std::memory_order_acquire);
    return ended;
}

void CalDataThread::addSample(TouchSample sample)
{
    if (pointState != 0) {
        std::puts("paus read");
        avgCount = 0;
        return;
    }

    long long dx = (long long)sample.x - prevSample.x;
    long long dy = (long long)sample.y - prevSample.y;
    prevSample = sample;
    if (std::llabs(dx) > stabilityLimit || std::llabs(dy) > stabilityLimit) {
        avgCount = 0;
        return;
    }

    // The GUI thread only ever sets avgCount to 0, so the index read here
    // stays within the array even when it does so meanwhile.
    int count = avgCount;
    samples[count++] = sample;
    if (count < samplesPerMean) {
        avgCount = count;
        return;
    }
    avgCount = 0;
    long long sumX = 0;
    long long sumY = 0;
    for (const TouchSample &s : samples) {
        sumX += s.x;
        sumY += s.y;
    }
    const TouchSample mean = {int(sumX / samplesPerMean), int(sumY / samplesPerMean)};
    std::lock_guard<std::mutex> lock(pointLock);
    lastPoint = mean;
    pointReady = true;
}

bool CalDataThread::takePoint(TouchSample *out)
{
    {
        std::lock_guard<std::mutex> lock(pointLock);
        if (!pointReady)
            return false;
        pointState = 1;
        *out = lastPoint;
        pointReady = false;
    }
    avgCount = 0;
    pointState = 0;
    skipCount = 0;
    return true;
}

void CalDataThread::resetPoint()
{
    pointState = 2;
    avgCount = 0;
    {
        std::lock_guard<std::mutex> lock(pointLock);
        pointReady = false;
    }
    // Samples of the finger that is still leaving the screen are refused
    // meanwhile.
    msleep(10);
    pointState = 0;
}

bool CalDataThread::isTouchReleased() const
{
    return released;
}

void CalDataThread::handleTouchState(bool touched, int x, int y)
{
    status = touched ? 1 : 0;
    if (touched) {
        addSample({x, y});
        released = false;
    } else {
        pointState = 0;
        released = true;
    }
}

void CalDataThread::handleEventRecord(const CalibrationEventRecord &record)
{
    if (record.type == EV_ABS && (record.code == ABS_X || record.code == ABS_Y)) {
        // The driver reports twice the controller's resolution.
        if (record.code == ABS_X) {
            std::puts("update x");
            eventPoint.x = record.value >> 1;
        } else {
            std::puts("update y");
            eventPoint.y = record.value >> 1;
        }
        if (++eventCount >= 3)
            emitEventPoint();
    } else if (record.type == EV_KEY && (record.code == BTN_TOUCH || record.code == BTN_TOOL_PEN)
               && record.value == 0) {
        std::puts("found break");
        status = touchBreak;
        eventPoint = {65535, 65535};
        eventCount = 1;
    } else if (record.type == EV_KEY && record.code == BTN_TOUCH && record.value == 1) {
        std::puts("found make");
        status = touchMake;
        eventCount = 1;
    }
}

void CalDataThread::emitEventPoint()
{
    status &= 1;
    eventCount = 0;
    if (status) {
        addSample(eventPoint);
        released = false;
    } else {
        pointState = 0;
        released = true;
    }
}

void CalDataThread::handleTouchPacket(const unsigned char *packet)
{
    status = packet[0];
    int x = packet[3] * 256 + packet[4];
    int y = packet[1] * 256 + packet[2];
    if (status == touchBreak) {
        pointState = 0;
        released = true;
    } else if (status == touchMake) {
        released = false;
        // The controller reports far faster than a finger settles: only every
        // fifth touch-down packet is worth filtering.
        int skipped = skipCount;
        if (skipped < 4) {
            skipCount = skipped + 1;
        } else {
            skipCount = 0;
            addSample({x, y});
        }
    }
}
