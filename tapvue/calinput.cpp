// The data thread's loop: it reads the raw touch data of the path that the
// acquisition chose and hands each unit to its decoder. Every wait is bounded
// and followed by a look at running, so stopCalibration and the destructor,
// which wait for this loop to end, always return.
#include "caldatathread.h"
#include "touchpacket.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace {

// How long one wait for fifo data lasts before running is looked at again.
constexpr int inputWaitMs = 100;
// Pause after each input event record; the driver writes them in bursts.
constexpr int eventPauseMs = 50;
// Interval of the touch state polls over hiddev.
constexpr int hiddevPollMs = 50;

} // namespace

void CalDataThread::run()
{
    switch (deviceType) {
    case USB:
        if (hidMode == 1)
            runHiddev();
        else
            runEventRecords();
        break;
    case UART:
    case PS2:
        runTouchPackets();
        break;
    default:
        break;
    }
}

bool CalDataThread::waitForInput()
{
    while (running) {
        pollfd input = {fd, POLLIN, 0};
        int ready = poll(&input, 1, inputWaitMs);
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        if (ready < 0 || !(input.revents & POLLIN)) {
            // A descriptor in error would wake us at once every time: let the
            // read report it, without spinning.
            msleep(eventPauseMs);
        }
        return running;
    }
    return false;
}

void CalDataThread::runHiddev()
{
    while (running) {
        FeatureCommand command = {touchStateReport};
        if (getFeatureReport(USB, fd, command)) {
            // Byte 0 bit 0: the touch bit; then y and x, little-endian.
            bool touched = command[0] & 1;
            handleTouchState(touched, command[3] + 256 * command[4], command[1] + 256 * command[2]);
        }
        msleep(hiddevPollMs);
    }
}

void CalDataThread::runEventRecords()
{
    while (running) {
        std::puts("polling loop");
        if (!waitForInput())
            return;
        CalibrationEventRecord record;
        // The driver writes each record in one piece; a shorter read is the
        // tail of a cut record and is dropped rather than misread.
        if (read(fd, &record, sizeof record) == ssize_t(sizeof record))
            handleEventRecord(record);
        msleep(eventPauseMs);
    }
}

void CalDataThread::runTouchPackets()
{
    TouchPacketAssembler assembler;
    while (running) {
        if (!waitForInput())
            return;
        unsigned char bytes[touchPacketSize];
        ssize_t length = read(fd, bytes, assembler.missing());
        if (length <= 0) {
            std::puts("no data");
            continue;
        }
        if (assembler.addRead(bytes, int(length)))
            handleTouchPacket(assembler.packet());
    }
}
