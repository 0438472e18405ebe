#include "xdriver.h"

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char ackPipePath[] = "/tmp/ZRVCmdAck";

void writeAll(int fd, const std::vector<uint8_t> &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

} // namespace

XDriver::XDriver(bool createAckPipe, Logger log) : log(std::move(log))
{
    if (!createAckPipe)
        return;
    unlink(ackPipePath);
    if (mkfifo(ackPipePath, 0666) != 0)
        return;
    ownsAckPipe = true;
    // Read-write, so that it opens at once and writes never meet a missing reader.
    ackPipe = open(ackPipePath, O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

XDriver::~XDriver()
{
    if (ackPipe >= 0)
        close(ackPipe);
    if (ownsAckPipe)
        unlink(ackPipePath);
}

void XDriver::relay(const std::string &port, int portFd, const std::vector<uint8_t> &bytes)
{
    // Logged before they are written: whatever a program has received is
    // already in the log when it looks.
    if (ackPipe >= 0 && semaphoreExists(true)) {
        log(port, "pipe", bytes.data(), bytes.size());
        writeAll(ackPipe, bytes);
    } else {
        log(port, "port", bytes.data(), bytes.size());
        writeAll(portFd, bytes);
    }
}

bool XDriver::semaphoreExists(bool commandMode)
{
    key_t key = ftok(commandMode ? "/etc/rc.local" : "/etc/X11/xorg.conf", 'J');
    return key != -1 && semget(key, 1, 0) != -1;
}
