/*
 * Reads up to the first two 256-byte chunks of the X server log and looks in each for "System
 * Version", then "X Server". It parses the numbers after the phrase as major.minor.patch and maps
 * them to a driver module kind and directory. The search stops at the first chunk holding either
 * phrase. setDriverModule then writes that choice into SetupSettings as the source and target file
 * names and the module directory.
 */
#include "xserverversion.h"
#include "setupsettings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

const char driverBaseName[] = "zrvtouch_drv";
const char modernModuleDir[] = "/usr/lib/xorg/modules/input";
const char x11r6ModuleDir[] = "/usr/X11R6/lib/modules/input";

namespace {

// Serves both as the read buffer size and as the offset of the second chunk.
constexpr std::size_t chunkSize = 256;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void skipBlanks(std::string_view &text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
}

// A signed decimal number after optional blanks, as "%d" reads it.
bool takeNumber(std::string_view &text, int &number)
{
    skipBlanks(text);
    std::string_view rest = text;
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty() || rest.front() < '0' || rest.front() > '9')
        return false;
    long long value = 0;
    while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') {
        if (value <= INT_MAX)
            value = value * 10 + (rest.front() - '0');
        rest.remove_prefix(1);
    }
    if (negative)
        value = -value;
    number = static_cast<int>(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
    // On failure, text has lost only its leading blanks.
    text = rest;
    return true;
}

bool takePoint(std::string_view &text)
{
    if (text.empty() || text.front() != '.')
        return false;
    text.remove_prefix(1);
    return true;
}

using Decision = DriverModuleChoice (*)(int major, int minor);

// Looks for phrase in the chunk. When it is there the search ends, whatever
// follows it: a version whose major number cannot be read (nothing after the
// phrase, "System Version:") keeps the plain kind in the modern directory, a
// minor or patch number that cannot be read counts as 0.
bool findVersion(std::string_view chunk, std::string_view phrase, const char *format,
                 Decision decide, DriverModuleChoice &choice)
{
    const std::size_t at = chunk.find(phrase);
    if (at == std::string_view::npos)
        return false;
    std::string_view rest = chunk.substr(at + phrase.size());
    int major = 0, minor = 0, patch = 0;
    if (!takeNumber(rest, major))
        return true;
    // "1.4" gives minor 4 and patch 0. "1" alone, or "1." followed by a non-digit, leaves minor at
    // 0.
    if (takePoint(rest) && takeNumber(rest, minor) && takePoint(rest))
        takeNumber(rest, patch);
    printf(format, major, minor, patch);
    // decide runs only when a major number was read, so otherwise choice keeps the value it had.
    choice = decide(major, minor);
    return true;
}

ssize_t readChunk(int fd, char *buffer, off_t offset)
{
    ssize_t n;
    do {
        // pread takes an explicit offset, so the file position is irrelevant. A read interrupted
        // by a signal is retried.
        n = pread(fd, buffer, chunkSize, offset);
    } while (n < 0 && errno == EINTR);
    return n;
}

} // namespace

DriverModuleChoice chooseBySystemVersion(int major, int minor)
{
    // For example, 1.4 gives X7_3 and 1.3 gives Plain, both in the modern directory. 7.3 gives
    // X7_3. Majors 2 to 5, and 0 or below, give Plain in the X11R6 directory.
    if (major == 1)
        return {minor > 3 ? DriverModuleKind::X7_3 : DriverModuleKind::Plain, modernModuleDir};
    if (major == 7)
        return {minor > 2 ? DriverModuleKind::X7_3 : DriverModuleKind::Plain, modernModuleDir};
    if (major > 7)
        return {DriverModuleKind::X7_3, modernModuleDir};
    if (major == 6)
        return {DriverModuleKind::Legacy, x11r6ModuleDir};
    return {DriverModuleKind::Plain, x11r6ModuleDir};
}

DriverModuleChoice chooseByXServer(int major, int minor)
{
    // Only a minor of exactly 4 gives X7_3, so 1.5 gives Plain.
    if (major <= 0)
        return {DriverModuleKind::Legacy, x11r6ModuleDir};
    return {minor == 4 ? DriverModuleKind::X7_3 : DriverModuleKind::Plain, modernModuleDir};
}

DriverModuleChoice detectXServerVersion(const char *logPath)
{
    DriverModuleChoice choice;
    const int fd = open(logPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        puts("open failed");
    } else {
        // A phrase is looked for inside one chunk only, so one that spans
        // bytes 255 and 256 is found in neither.
        for (off_t offset : {off_t(0), off_t(chunkSize)}) {
            char buffer[chunkSize];
            // A failed read (-1) has read no bytes.
            const ssize_t n = readChunk(fd, buffer, offset);
            // An empty read at offset 256 (a short log) also ends the search and prints "read
            // failed 0".
            const int bytesRead = n > 0 ? static_cast<int>(n) : 0;
            if (bytesRead == 0) {
                printf("read failed %d\n", bytesRead);
                break;
            }
            const std::string_view chunk(buffer, static_cast<std::size_t>(bytesRead));
            // The "X Server" phrase is searched only when this chunk lacks "System Version".
            // Either phrase being found ends the loop, even when its numbers could not be read.
            if (findVersion(chunk, "System Version", "X system version=%d.%d.%d\n",
                            chooseBySystemVersion, choice)
                || findVersion(chunk, "X Server", "X Server version=%d.%d.%d\n", chooseByXServer,
                               choice))
                break;
        }
        close(fd);
    }
    putchar('\n');
    return choice;
}

void setDriverModule(const DriverModuleChoice &choice)
{
    const char *sourceFormat = "%s.so";
    const char *targetFormat = "%s.so";
    if (choice.kind == DriverModuleKind::X7_3) {
        sourceFormat = "%s.so.x7_3";
    } else if (choice.kind == DriverModuleKind::Legacy) {
        sourceFormat = "%s.o";
        targetFormat = "%s.o";
    }
    SetupSettingsRecord &s = SetupSettings;
    // snprintf cuts the name to fit each field and always ends it with a terminator.
    snprintf(s.sourceDriverName, sizeof s.sourceDriverName, sourceFormat, driverBaseName);
    snprintf(s.targetDriverName, sizeof s.targetDriverName, targetFormat, driverBaseName);
    setSettingsText(s.driverModuleDir, choice.moduleDir);
}
