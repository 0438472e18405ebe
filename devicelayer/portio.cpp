// Byte transport on the serial and PS/2 ports: the PS/2 send that waits for
// the acknowledge of every byte, and bounded reads. Every wait is a poll with
// a time-out, so a silent or garbled controller never blocks the caller.
#include "touchdevice.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>

namespace {

const int answerWaitMs = 500;
const int maxResends = 10;

// A negative fd is never readable: the wait then simply lasts its full time,
// which is what a request made without an open ack pipe must cost.
bool waitReadable(int fd, int timeoutMs)
{
    pollfd waiter{fd, POLLIN, 0};
    return poll(&waiter, 1, timeoutMs) > 0 && (waiter.revents & POLLIN);
}

} // namespace

// A port whose line has no carrier would block a plain open for ever, and a
// hang-up would signal a program that owns it as its terminal; once open the
// port blocks as usual. The X input driver holds the port at the same time.
int openDevicePort(const char *path)
{
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int sendBytesWithAck(int fd, const unsigned char *bytes, int count)
{
    for (int i = 0; i < count; ++i) {
        int resends = 0;
        for (;;) {
            ssize_t written = write(fd, &bytes[i], 1);
            (void)written; // the acknowledge tells whether the byte arrived
            unsigned char answer = 0;
            if (!waitReadable(ackPipeFd, answerWaitMs) || read(ackPipeFd, &answer, 1) != 1) {
                printf("sending 0x%x to PS/2 unsuccessful\n", bytes[i]);
                puts("skip and keep going,,");
                return 1;
            }
            if (answer == ps2Ack)
                break;
            if (answer == ps2Resend) {
                puts("got FE, re-send");
                if (++resends == maxResends) {
                    puts("retry 10 times fail");
                    return 0;
                }
                continue;
            }
            puts(answer == ps2Error ? "FC error" : "Other error");
            puts("skip and keep going,,");
            return 1;
        }
    }
    return 1;
}

int readExact(int fd, unsigned char *buffer, int count)
{
    int gathered = 0;
    while (gathered < count) {
        if (!waitReadable(fd, answerWaitMs))
            return 0;
        int wanted = count - gathered < 8 ? count - gathered : 8;
        ssize_t got = read(fd, buffer + gathered, wanted);
        if (got <= 0)
            return 0;
        gathered += static_cast<int>(got);
    }
    return 1;
}

void drainInput(int interface, int fd, int waitMs)
{
    if (interface != PS2)
        return;
    for (int i = 0; i < 5000 && waitReadable(fd, waitMs); ++i) {
        unsigned char discarded = 0;
        if (read(fd, &discarded, 1) != 1)
            return;
    }
}
