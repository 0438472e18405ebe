// The simulated X input driver: it creates the ack pipe and, while the
// command-mode semaphore exists, relays what the controller sends into it.
// While no such semaphore exists the controller's bytes stay on the port, where
// setup's direct probe reads them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class XDriver {
public:
    using Logger = std::function<void(const std::string &port, const std::string &event,
                                      const uint8_t *bytes, size_t count)>;

    // Creates the fifo at ackPipePath unless createAckPipe is false.
    XDriver(bool createAckPipe, Logger log);
    ~XDriver();

    // Passes bytes that the controller on port (its pty master portFd) sent.
    void relay(const std::string &port, int portFd, const std::vector<uint8_t> &bytes);

    // Whether the semaphore keyed on rc.local (command mode) or xorg.conf
    // (calibrating) exists now; a missing key file means it does not.
    static bool semaphoreExists(bool commandMode);

    // The touch data written while calibrating: TouchFeed (touchfeed.h).

private:
    int ackPipe = -1;
    bool ownsAckPipe = false;
    Logger log;
};
