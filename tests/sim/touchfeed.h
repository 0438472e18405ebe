// The simulated X input driver's touch feed: while the calibrating semaphore
// and the fifo "/tmp/Calibrating" exist, it writes the touches of a script
// into the fifo, as 5-byte touch packets (a UART or PS/2 controller) or as
// 16-byte input event records (a USB controller without a hiddev node).
//
// The script is a text file that the test writes and may go on appending to
// while a calibration runs; a line is taken once its line feed is written.
// Lines (numbers in decimal or with "0x"):
//   <x> <y> <touch> [<count>]  count units at raw (x, y) (default 1); touch 1
//                              is the pen down, 0 up. A unit is one packet,
//                              or one ABS_X and ABS_Y record pair with the
//                              values doubled as the driver reports them; a
//                              change of touch first writes a BTN_TOUCH record.
//   raw <hex bytes>            these bytes as they are, in one write
//   close                      the driver closes the fifo and writes no more
//   # ...                      comment
// Each calibration (each time both the semaphore and the fifo appear) plays
// the script from its start.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class TouchFeed {
public:
    enum class Format { Packets, EventRecords };
    using Logger = std::function<void(const std::string &event)>;

    TouchFeed(std::string scriptPath, Format format, Logger log);
    ~TouchFeed();

    // Does what is due; returns how many milliseconds may pass before the
    // next call.
    int service();

private:
    bool calibrating() const;
    void startSession();
    void endSession();
    void readScript();
    void takeLine(const std::string &line);
    void addUnit(int x, int y);
    void addRecord(uint16_t type, uint16_t code, int32_t value);
    void flush();

    std::string scriptPath;
    Format format;
    Logger log;

    bool inSession = false;
    int fifo = -1;
    bool closed = false;  // the script said close
    long long offset = 0; // the script's next unread line
    bool touching = false;
    std::deque<std::vector<uint8_t>> writes; // pending, one write() each
};
