#include "xconfigblocks.h"
#include "setupsettings.h"

#include "filereplace.h"
#include "touchdevice.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

const char *const scriptStartMarkers[3] = {
    "## TBX Touch Screen script start ##",
    "## TBX/Zarvo Touch Screen script start ##",
    "## Zarvo Touch Screen script start ##",
};
const char *const scriptEndMarkers[3] = {
    "## TBX Touch Screen script end ##",
    "## TBX/Zarvo Touch Screen script end ##",
    "## Zarvo Touch Screen script end ##",
};
const char serverLayoutHeader[] = "Section \"ServerLayout\"";

namespace {

const char blockStart[] = "## Zarvo Touch Screen script start ##\n";
const char blockEnd[] = "## Zarvo Touch Screen script end ##\n";
const char serialPortPrefix[] = "/dev/ttyS";
const char ps2PortPath[] = "/dev/psaux";

enum class ReadResult { Read, Missing, Unreadable };

// Prints a line of a failure, leaving errno to say why to the caller: the
// first output to a stream asks whether it is a terminal, which sets errno
// when it is not.
void say(const char *line)
{
    const int error = errno;
    puts(line);
    errno = error;
}

// Splits at a line feed, a carriage return or both; a last line without a
// line end is still a line. The bytes of a line are kept as they are.
std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r')
            continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

ReadResult readText(const char *path, std::string &text)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Unreadable;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return ReadResult::Unreadable;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return ReadResult::Read;
}

// The file is replaced in one step, so a failure or a crash never leaves a
// half-written X configuration. Through a symbolic link the file it names is
// replaced and the link stays (some systems link "/etc/rc.local"). A file
// that already holds content is not written at all. A missing X
// configuration is made as the X packages ship theirs, whatever the umask.
bool replaceFile(const char *path, const std::string &content)
{
    if (replaceFileContentsCreating(path, content.data(), content.size(), 0644) == 1)
        return true;
    say("open file error");
    return false;
}

bool isOneOf(const std::string &line, const char *const (&markers)[3])
{
    for (const char *marker : markers) {
        if (line == marker)
            return true;
    }
    return false;
}

std::string joinLines(const std::vector<std::string> &lines)
{
    std::string content;
    for (const std::string &line : lines) {
        content += line;
        content += '\n';
    }
    return content;
}

void appendFormat(std::string &content, const char *format, int value)
{
    char line[128];
    snprintf(line, sizeof line, format, value);
    content += line;
}

bool wantsMouseLines()
{
    return SetupSettings.imouse != 0 && SetupSettings.deviceInterface == USB;
}

std::string referenceBlock()
{
    std::string block = blockStart;
    if (wantsMouseLines())
        block += "    InputDevice \"ZRV_Mouse\" \"SendCoreEvents\"\n";
    block += "    InputDevice \"ZRVTouchScreen\" \"SendCoreEvents\"\n";
    block += blockEnd;
    return block;
}

void appendDeviceLine(std::string &block)
{
    char line[128];
    if (SetupSettings.deviceInterface == UART) {
        int port = probeUartDirect(serialPortPrefix);
        if (port < 0)
            port = 0;
        snprintf(line, sizeof line, "    Option      \"Device\" \"%s%d\"\n", serialPortPrefix, port);
    } else if (SetupSettings.deviceInterface == PS2) {
        snprintf(line, sizeof line, "    Option      \"Device\" \"%s\"\n", ps2PortPath);
    } else {
        snprintf(line, sizeof line, "    Option      \"Device\" \"/dev/zrvts\"\n");
    }
    block += line;
}

std::string sectionBlock()
{
    const SetupSettingsRecord &s = SetupSettings;
    std::string block = blockStart;
    if (wantsMouseLines()) {
        block += "Section \"InputDevice\" \n";
        block += "Identifier  \"ZRV_Mouse\" \n";
        block += "Driver      \"mouse\" \n";
        block += "Option\t    \"Device\" \"/dev/input/zrvmouse\" \n";
        block += "Option\t\t\"Buttons\" \"3\" \n";
        block += "EndSection \n\n\n";
    }
    block += "Section \"InputDevice\"\n";
    block += "    Identifier  \"ZRVTouchScreen\"\n";
    block += "    Driver      \"zrvtouch\"\n";
    appendDeviceLine(block);
    appendFormat(block, "    Option      \"Interface\" \"%d\"\n", s.deviceInterface);
    block += "    Option      \"DeviceName\" \"ZRVTouchScreen\"\n";
    block += "    Option      \"MinX\" \"0\"\n";
    block += "    Option      \"MinY\" \"0\"\n";
    block += "    Option      \"MaxX\" \"8191\"\n";
    block += "    Option      \"MaxY\" \"8191\"\n";
    block += "    Option      \"ScreenNumber\"  \"0\"\n";
    block += "    Option      \"ButtonNumber\"  \"2\"\n";
    block += "    Option      \"ReportingMode\" \"Raw\"\n";
    block += "    Option      \"Emulate3Buttons\"   \"0\"\n";
    block += "    Option      \"DebugLevel\"    \"0\"\n";
    block += "    Option      \"SendCoreEvents\" \"On\"\n";
    appendFormat(block, "    Option      \"RealLeftBtn\" \"%d\"\n", s.RtmLBtn);
    appendFormat(block, "    Option      \"ReverseBtnRelease\" \"%d\"\n", s.RevRelease);
    if (s.epc != 0) {
        block += "    Option      \"WaitDeviceCount1\" \"100\"\n";
        block += "    Option      \"WaitDeviceCount2\" \"10\"\n";
    }
    appendFormat(block, "    Option      \"ProcPolltime\" \"%d\"\n", s.poll);
    appendFormat(block, "    Option      \"IsPnp\" \"%d\"\n", s.pnp);
    appendFormat(block, "    Option      \"SelfOnPoll\" \"%d\"\n", s.devon);
    block += "EndSection\n\n";
    block += blockEnd;
    return block;
}

// The lines that stay when the script blocks are taken out.
std::vector<std::string> withoutBlocks(const std::vector<std::string> &lines)
{
    std::vector<std::string> kept;
    // Lines inside an open block wait here: when no end marker closes the
    // block they are kept, so a lost end marker cannot take the rest of the
    // file with it (or, after the next install, everything up to the new
    // block's end marker).
    std::vector<std::string> pending;
    bool inBlock = false;
    for (const std::string &line : lines) {
        if (isOneOf(line, scriptStartMarkers)) {
            inBlock = true;
        } else if (isOneOf(line, scriptEndMarkers)) {
            inBlock = false;
            pending.clear();
        } else if (inBlock) {
            pending.push_back(line);
        } else {
            kept.push_back(line);
        }
    }
    kept.insert(kept.end(), pending.begin(), pending.end());
    return kept;
}

std::string withBlocks(const char *header, const std::vector<std::string> &lines)
{
    std::string content;
    bool inLayout = false;
    for (const std::string &line : lines) {
        if (line == header) {
            inLayout = true;
        } else if (inLayout && line == "EndSection") {
            content += referenceBlock();
            inLayout = false;
        }
        content += line;
        content += '\n';
    }
    content += sectionBlock();
    return content;
}

// What insertScriptBlocks says of a file it cannot read; false when it must
// not be written.
bool mayInsertAfter(ReadResult result)
{
    if (result == ReadResult::Read)
        return true;
    say("open target file error");
    return result == ReadResult::Missing;
}

} // namespace

bool removeScriptBlocks(const char *fileName)
{
    std::string text;
    if (readText(fileName, text) != ReadResult::Read) {
        say("open source file error");
        return false;
    }
    return replaceFile(fileName, joinLines(withoutBlocks(splitLines(text))));
}

bool insertScriptBlocks(const char *header, const char *fileName)
{
    std::string text;
    if (!mayInsertAfter(readText(fileName, text)))
        return false;
    return replaceFile(fileName, withBlocks(header, splitLines(text)));
}

bool replaceScriptBlocks(const char *header, const char *fileName)
{
    std::string text;
    const ReadResult result = readText(fileName, text);
    if (result != ReadResult::Read)
        say("open source file error");
    if (!mayInsertAfter(result))
        return false;
    const std::vector<std::string> kept = withoutBlocks(splitLines(text));
    const std::string content = withBlocks(header, kept);
    if (replaceFile(fileName, content))
        return true;
    // The removal, written in a step of its own, would have reported its
    // failed write too, unless it changed nothing and needed none.
    if (result == ReadResult::Read && joinLines(kept) != text)
        say("open file error");
    return false;
}
