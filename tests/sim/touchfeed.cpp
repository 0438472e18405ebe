/*
 * Plays a touch script into the calibration fifo, with service as the only entry. Each call checks
 * whether a calibration is running, then starts or ends a session and opens the fifo once a reader
 * holds its other end. It then turns newly completed script lines into a queue of pending writes
 * and writes as many of them as the fifo takes. readScript, takeLine, addUnit and addRecord only
 * fill the queue; flush alone writes. The offset, the touching flag and the queue are reset at
 * each session start, so each calibration replays the script from its first line.
 */
#include "touchfeed.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

const char calibratingFifo[] = "/tmp/Calibrating";
// First byte of a packet while the pen is down (make) or up (break).
const uint8_t touchMake = 0x81;
const uint8_t touchBreak = 0x80;

// The record layout of 32-bit Linux, which the programs expect whatever the
// word size of either side.
struct EventRecord {
    // Fixed 32-bit fields keep the record at 16 bytes whatever the size of time_t.
    uint32_t seconds;
    uint32_t microseconds;
    uint16_t type;
    uint16_t code;
    int32_t value;
};
static_assert(sizeof(EventRecord) == 16, "16-byte input event records");

} // namespace

TouchFeed::TouchFeed(std::string scriptPath, Format format, Logger log)
    : scriptPath(std::move(scriptPath)), format(format), log(std::move(log))
{
}

TouchFeed::~TouchFeed()
{
    if (fifo >= 0)
        close(fifo);
}

bool TouchFeed::calibrating() const
{
    // A calibration counts only while the semaphore keyed on xorg.conf and 'J' exists and
    // /tmp/Calibrating is a fifo; lstat keeps a symlink from counting.
    key_t key = ftok("/etc/X11/xorg.conf", 'J');
    struct stat info;
    return key != -1 && semget(key, 1, 0) != -1 && lstat(calibratingFifo, &info) == 0
           && S_ISFIFO(info.st_mode);
}

int TouchFeed::service()
{
    if (!calibrating()) {
        if (inSession)
            endSession();
        // Nothing is due until a calibration appears, so the next check can wait 20 ms.
        return 20;
    }
    if (!inSession)
        startSession();
    // After a "close" line nothing more is written until this session ends.
    if (closed)
        return 20;
    if (fifo < 0) {
        // Without a reader the open fails (ENXIO); the program opens its end
        // just after it made the fifo and the semaphore.
        fifo = open(calibratingFifo, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        // A retry after 5 ms catches the reader soon after it opens its end.
        if (fifo < 0)
            return 5;
        log("touch feed open");
    }
    readScript();
    flush();
    // Writes still pending mean the fifo was full, so the next try comes after 2 ms.
    return writes.empty() ? 10 : 2;
}

void TouchFeed::startSession()
{
    inSession = true;
    // closed is cleared only here, so a "close" line lasts until the next calibration.
    closed = false;
    // Offset 0 replays the script from its first line.
    offset = 0;
    touching = false;
    writes.clear();
    log("calibrating started");
}

void TouchFeed::endSession()
{
    if (fifo >= 0)
        close(fifo);
    fifo = -1;
    inSession = false;
    log("calibrating ended");
}

void TouchFeed::readScript()
{
    std::ifstream in(scriptPath, std::ios::binary);
    if (!in || !in.seekg(offset))
        return;
    std::string line;
    while (!closed && std::getline(in, line)) {
        if (in.eof())
            return; // no line feed yet: the test is still writing it
        // The extra one is the line feed that getline removed.
        offset += static_cast<long long>(line.size()) + 1;
        takeLine(line);
    }
}

void TouchFeed::takeLine(const std::string &line)
{
    std::istringstream fields(line);
    std::string first;
    if (!(fields >> first) || first[0] == '#')
        return;
    if (first == "close") {
        // Queued units are written before the close; whatever the fifo does not take is dropped by
        // the clear below.
        flush();
        if (fifo >= 0)
            close(fifo);
        fifo = -1;
        closed = true;
        writes.clear();
        log("touch feed closed");
        return;
    }
    if (first == "raw") {
        std::vector<uint8_t> bytes;
        std::string hex;
        try {
            while (fields >> hex)
                bytes.push_back(static_cast<uint8_t>(std::stoul(hex, nullptr, 16)));
        } catch (const std::exception &) {
            return;
        }
        if (!bytes.empty())
            writes.push_back(bytes);
        return;
    }
    // y and touch default to 0 and count to 1.
    long values[4] = {0, 0, 0, 1};
    try {
        values[0] = std::stol(first, nullptr, 0);
        std::string text;
        for (int i = 1; i < 4 && fields >> text; ++i)
            values[i] = std::stol(text, nullptr, 0);
    } catch (const std::exception &) {
        return; // a line the feed cannot read writes nothing
    }
    const bool touch = values[2] & 1;
    // Records get a BTN_TOUCH only when the touch state changes; packets carry it in every header
    // byte instead.
    if (format == Format::EventRecords && touch != touching)
        addRecord(EV_KEY, BTN_TOUCH, touch ? 1 : 0);
    touching = touch;
    // A count of 0 or less writes nothing but still updates touching.
    for (long i = 0; i < values[3]; ++i)
        addUnit(static_cast<int>(values[0]), static_cast<int>(values[1]));
}

void TouchFeed::addUnit(int x, int y)
{
    if (format == Format::Packets) {
        // For example, pen down at x 0x1234, y 0x0506 gives 81 05 06 12 34; the high byte of y
        // keeps only 7 bits.
        writes.push_back({touching ? touchMake : touchBreak, static_cast<uint8_t>((y >> 8) & 0x7f),
                          static_cast<uint8_t>(y), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x)});
    } else {
        // For example, raw x 100 is sent as 200.
        addRecord(EV_ABS, ABS_X, 2 * x);
        addRecord(EV_ABS, ABS_Y, 2 * y);
    }
}

void TouchFeed::addRecord(uint16_t type, uint16_t code, int32_t value)
{
    // Timestamps are left at zero.
    EventRecord record = {0, 0, type, code, value};
    std::vector<uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    writes.push_back(bytes);
}

// Each unit goes in a write of its own, as the driver passes on each report;
// a full fifo keeps the rest for later.
void TouchFeed::flush()
{
    while (fifo >= 0 && !writes.empty()) {
        const std::vector<uint8_t> &bytes = writes.front();
        ssize_t n = write(fifo, bytes.data(), bytes.size());
        // A failed write, such as EAGAIN on a full fifo, keeps the queue for the next service
        // call.
        if (n < 0)
            return;
        if (static_cast<size_t>(n) < bytes.size()) {
            // After a partial write only the unwritten tail stays at the front.
            writes.front().erase(writes.front().begin(), writes.front().begin() + n);
            return;
        }
        writes.pop_front();
    }
}
