// zrvsim: a touch controller on pseudo-terminals placed at serial and PS/2
// port names, and the X input driver that relays its answers. Run inside the
// test world; see docs/simulation.md.
#include "controller.h"
#include "touchfeed.h"
#include "xdriver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Only the signal handler sets this. The main loop reads it before each pass, and volatile
// sig_atomic_t keeps the handler's write visible there.
volatile sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

int logFd = -1;

// One line per event, written whole so that a test reading the log while the
// simulator runs never sees half a line.
void logLine(const std::string &port, const std::string &event, const uint8_t *bytes, size_t count)
{
    // Events without a port ("ready", "stopped", touch feed events) get no prefix. Port "P", event
    // "port" and bytes 0a ff give "P port 0a ff".
    std::string line = port.empty() ? event : port + " " + event;
    // Four characters hold a space, two hex digits and the terminator, so each byte adds exactly
    // three characters to the line.
    char hex[4];
    for (size_t i = 0; i < count; ++i) {
        snprintf(hex, sizeof hex, " %02x", bytes[i]);
        line += hex;
    }
    line += '\n';
    // Without --log, logFd stays -1 and each line is built but dropped. A failed write is reported
    // but never stops the simulator.
    if (logFd >= 0 && write(logFd, line.data(), line.size()) < 0)
        perror("zrvsim: log");
}

// One port as given on the command line. A later --mode changes the most recently added one.
struct PortSpec {
    std::string path;
    PortKind kind = PortKind::Serial;
    Misbehaviour misbehaviour = Misbehaviour::None;
    int resendCount = 0;
};

// The simulator reads requests from master and writes replies to it. path is a symlink to the
// slave side.
struct Port {
    std::string path;
    int master = -1;
    int slave = -1; // kept open so the line stays up between the programs' opens
    std::unique_ptr<Controller> controller;
};

// A reply waiting out its delay. port indexes ports.
struct Pending {
    size_t port;
    std::vector<uint8_t> bytes;
};

// Prints the problem and the usage to stderr and exits with status 2, so argument parsing never
// continues after it.
[[noreturn]] void usage(const char *problem)
{
    fprintf(stderr,
            "zrvsim: %s\n"
            "usage: zrvsim [--log FILE] [--no-ack-pipe] [--firmware 14HEX] [--vidpid 8HEX]\n"
            "              [--serial PATH|--ps2 PATH [--mode MODE]]... [--unopenable PATH]...\n"
            "              [--touch-script FILE [--touch-events]]\n",
            problem);
    exit(2);
}

void parseHex(const char *text, uint8_t *bytes, size_t count)
{
    // count bytes need exactly 2 * count digits, so a 4-byte field takes 8.
    if (strlen(text) != 2 * count)
        usage("wrong number of hexadecimal digits");
    for (size_t i = 0; i < count; ++i) {
        char pair[3] = {text[2 * i], text[2 * i + 1], '\0'};
        char *end = nullptr;
        // strtoul stops at the first non-hex character. For "1g", end is left on 'g', and the
        // check below exits through usage.
        bytes[i] = static_cast<uint8_t>(strtoul(pair, &end, 16));
        if (*end != '\0')
            usage("not a hexadecimal byte");
    }
}

bool placePort(Port &port)
{
    // A pty pair stands in for the device. A failure at any step returns false and leaves errno
    // for the caller's message.
    port.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (port.master < 0 || grantpt(port.master) != 0 || unlockpt(port.master) != 0)
        return false;
    const char *slaveName = ptsname(port.master);
    if (!slaveName)
        return false;
    // Raw both ways: no echo of the answers, no line editing or CR/LF mapping
    // of the frames. The programs make no line settings of their own.
    termios mode{};
    tcgetattr(port.master, &mode);
    cfmakeraw(&mode);
    tcsetattr(port.master, TCSANOW, &mode);
    port.slave = open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Non-blocking, so a read after poll can never stall the loop.
    fcntl(port.master, F_SETFL, fcntl(port.master, F_GETFL) | O_NONBLOCK);
    // Removing an old entry first lets symlink succeed when the name is left over from an earlier
    // run.
    unlink(port.path.c_str());
    return port.slave >= 0 && symlink(slaveName, port.path.c_str()) == 0;
}

// Major 0 has no driver: opening the node fails with ENXIO, as a serial port
// name without hardware behind it does.
bool placeUnopenable(const std::string &path)
{
    // Same removal first, so mknod does not fail on an existing name.
    unlink(path.c_str());
    return mknod(path.c_str(), S_IFCHR | 0666, makedev(0, 0)) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<PortSpec> specs;
    std::vector<std::string> unopenable;
    ControllerIdentity identity;
    bool createAckPipe = true;
    const char *logPath = nullptr;
    const char *touchScript = nullptr;
    TouchFeed::Format touchFormat = TouchFeed::Format::Packets;

    // Flags that take no value are handled before the value check. So "--no-ack-pipe" is accepted
    // as the last argument, while a lone "--log" ends in usage.
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--no-ack-pipe") {
            createAckPipe = false;
            continue;
        }
        if (option == "--touch-events") {
            touchFormat = TouchFeed::Format::EventRecords;
            continue;
        }
        if (!hasValue)
            usage("option without value");
        // ++i consumes the value, so the loop skips it. The value is taken as it stands, even when
        // it starts with "--".
        const char *value = argv[++i];
        if (option == "--log") {
            logPath = value;
        } else if (option == "--firmware") {
            parseHex(value, identity.firmware, sizeof identity.firmware);
        } else if (option == "--vidpid") {
            parseHex(value, identity.vidPid, sizeof identity.vidPid);
        } else if (option == "--serial" || option == "--ps2") {
            PortSpec spec;
            spec.path = value;
            spec.kind = option == "--ps2" ? PortKind::Ps2 : PortKind::Serial;
            specs.push_back(spec);
        } else if (option == "--mode") {
            if (specs.empty())
                usage("--mode before any port");
            // Only the last port given is changed: with "--serial A --ps2 B --mode M", only B gets
            // M.
            if (!parseMisbehaviour(value, &specs.back().misbehaviour, &specs.back().resendCount))
                usage("unknown mode");
        } else if (option == "--touch-script") {
            touchScript = value;
        } else if (option == "--unopenable") {
            unopenable.push_back(value);
        } else {
            usage("unknown option");
        }
    }

    // The log opens before any port is placed, so a bad path ends with status 1 and nothing
    // created. O_APPEND keeps earlier runs' lines.
    if (logPath && (logFd = open(logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) < 0) {
        perror("zrvsim: log");
        return 1;
    }
    // The handlers only set the flag. poll then returns early with EINTR, and the loop test sees
    // the flag.
    signal(SIGTERM, requestStop);
    signal(SIGINT, requestStop);
    // A write to a pipe or pty with no reader then fails instead of killing the process.
    signal(SIGPIPE, SIG_IGN);

    XDriver driver(createAckPipe, logLine);
    std::unique_ptr<TouchFeed> touchFeed;
    if (touchScript)
        touchFeed = std::make_unique<TouchFeed>(touchScript, touchFormat,
                                                [](const std::string &event) { logLine("", event, nullptr, 0); });
    // Sized up front so the index stored in Pending always names the same Port. Each logger copies
    // the name, not a reference into ports.
    std::vector<Port> ports(specs.size());
    for (size_t i = 0; i < specs.size(); ++i) {
        Port &port = ports[i];
        port.path = specs[i].path;
        const std::string name = port.path;
        port.controller = std::make_unique<Controller>(
            specs[i].kind, specs[i].misbehaviour, specs[i].resendCount, identity,
            [name](const std::string &event, const uint8_t *bytes, size_t count) {
                logLine(name, event, bytes, count);
            });
        if (!placePort(port)) {
            fprintf(stderr, "zrvsim: cannot place %s: %s\n", port.path.c_str(), strerror(errno));
            return 1;
        }
    }
    for (const std::string &path : unopenable) {
        if (!placeUnopenable(path)) {
            fprintf(stderr, "zrvsim: cannot place %s: %s\n", path.c_str(), strerror(errno));
            return 1;
        }
    }

    // "ready" goes to the log and to stdout, flushed, only after every port and unopenable node is
    // in place.
    logLine("", "ready", nullptr, 0);
    printf("ready\n");
    fflush(stdout);

    // Keyed by due time, so begin() is always the earliest reply.
    std::multimap<Clock::time_point, Pending> pending; // equal times keep their order
    while (!stopRequested) {
        // The touch feed decides the wait when there is one. Without it, poll wakes every 200 ms
        // so that a stop request is noticed.
        int timeoutMs = touchFeed ? touchFeed->service() : 200;
        if (!pending.empty()) {
            // duration_cast truncates, hence the +1 below: 4.6 ms left gives 4 + 1 = 5, so poll
            // does not wake just before the reply is due. An overdue reply gives a negative wait,
            // and the clamp turns it into 0.
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(pending.begin()->first - Clock::now());
            timeoutMs = std::max<int>(0, std::min<int>(timeoutMs, static_cast<int>(wait.count()) + 1));
        }
        std::vector<pollfd> waiters;
        for (const Port &port : ports)
            waiters.push_back({port.master, POLLIN, 0});
        // An interrupted poll falls through to the flag check. Any other poll error ends the loop,
        // and cleanup still runs.
        if (poll(waiters.data(), waiters.size(), timeoutMs) < 0 && errno != EINTR)
            break;

        // waiters was filled in ports order, so index i matches in both.
        for (size_t i = 0; i < ports.size(); ++i) {
            if (!(waiters[i].revents & POLLIN))
                continue;
            uint8_t buffer[256];
            // At most 256 bytes per pass. Anything more stays readable for the next poll. A failed
            // or empty read is skipped.
            ssize_t got = read(ports[i].master, buffer, sizeof buffer);
            if (got <= 0)
                continue;
            const auto now = Clock::now();
            // Every reply to one read is timed from the same instant. A delay of 0 is sent in the
            // relay loop of this same pass.
            for (Reply &reply : ports[i].controller->receive(buffer, static_cast<size_t>(got)))
                pending.emplace(now + std::chrono::milliseconds(reply.delayMs), Pending{i, std::move(reply.bytes)});
        }
        while (!pending.empty() && pending.begin()->first <= Clock::now()) {
            const Pending &due = pending.begin()->second;
            // XDriver chooses between the ack pipe and the port's master from the command-mode
            // semaphore as it exists at this moment.
            driver.relay(ports[due.port].path, ports[due.port].master, due.bytes);
            // due refers into the entry, so the entry is erased only after the relay.
            pending.erase(pending.begin());
        }
    }

    // Removes each link before closing its ends, so no program can open a name that has nothing
    // behind it.
    for (Port &port : ports) {
        unlink(port.path.c_str());
        close(port.slave);
        close(port.master);
    }
    for (const std::string &path : unopenable)
        unlink(path.c_str());
    // Written last, after every name is removed, so a test that sees "stopped" finds the paths
    // gone.
    logLine("", "stopped", nullptr, 0);
    return 0;
}
