/*
 * Turns one node line into a NodeConfig. The line's first word is the name, and every further word
 * must be key=value. The node starts from fixed defaults, and each setting is applied by
 * applyKey() in order, so a repeated key is overwritten or, for bind and fail, added to. The
 * report 3 answer is derived from vendor and product only after all keys are applied, and only
 * when no report3= was given.
 */
#include "nodeconfig.h"

#include <linux/input.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace {

bool parseNumber(const std::string &text, unsigned long &value)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    errno = 0;
    // Base 0 follows the C prefixes: "0x10" is 16 and "010" is 8. An explicit '-' is rejected,
    // since strtoul would wrap it to a large value.
    value = std::strtoul(text.c_str(), &end, 0);
    return errno == 0 && *end == '\0' && text[0] != '-';
}

// Bytes are written the way a USB analyser shows them: hexadecimal, no "0x".
bool parseBytes(const std::string &text, std::vector<std::uint8_t> &bytes)
{
    bytes.clear();
    std::istringstream in(text);
    std::string item;
    // A trailing comma adds nothing, because getline yields no final empty item. Two commas in a
    // row give an empty item and fail. An empty value yields no bytes and is rejected.
    while (std::getline(in, item, ',')) {
        char *end = nullptr;
        const unsigned long value = std::strtoul(item.c_str(), &end, 16);
        // The empty check matters: strtoul on "" leaves end at the terminator, so the other two
        // tests would accept it.
        if (item.empty() || *end != '\0' || value > 0xFF)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return !bytes.empty();
}

bool parseIoctl(const std::string &name, unsigned &cmd)
{
    static const std::map<std::string, unsigned> known = {
        {"HIDIOCGDEVINFO", HIDIOCGDEVINFO},
        {"HIDIOCGREPORTINFO", HIDIOCGREPORTINFO},
        {"HIDIOCGREPORT", HIDIOCGREPORT},
        {"HIDIOCSREPORT", HIDIOCSREPORT},
        {"HIDIOCGFIELDINFO", HIDIOCGFIELDINFO},
        {"HIDIOCGUCODE", HIDIOCGUCODE},
        {"HIDIOCGUSAGE", HIDIOCGUSAGE},
        {"HIDIOCSUSAGE", HIDIOCSUSAGE},
    };
    const auto it = known.find(name);
    if (it == known.end())
        return false;
    cmd = it->second;
    return true;
}

bool parseErrno(const std::string &name, int &error)
{
    static const std::map<std::string, int> known = {
        {"EIO", EIO}, {"EINVAL", EINVAL}, {"ENODEV", ENODEV}, {"ENOTTY", ENOTTY},
        {"EACCES", EACCES}, {"EPIPE", EPIPE}, {"ETIMEDOUT", ETIMEDOUT}, {"EFAULT", EFAULT},
    };
    const auto it = known.find(name);
    if (it == known.end())
        return false;
    error = it->second;
    return true;
}

bool applyKey(const std::string &key, const std::string &value, NodeConfig &node)
{
    unsigned long number = 0;
    if (key == "vendor" || key == "product" || key == "version") {
        if (!parseNumber(value, number) || number > 0xFFFF)
            return false;
        // The kernel's record keeps the ids as signed 16-bit fields.
        const auto id = static_cast<__s16>(static_cast<std::uint16_t>(number));
        (key == "vendor" ? node.info.vendor : key == "product" ? node.info.product : node.info.version) = id;
        return true;
    }
    if (key == "bustype" || key == "busnum" || key == "devnum" || key == "ifnum" || key == "applications") {
        if (!parseNumber(value, number) || number > 0xFFFFFFFFul)
            return false;
        const auto field = static_cast<__u32>(number);
        if (key == "bustype")
            node.info.bustype = field;
        else if (key == "busnum")
            node.info.busnum = field;
        else if (key == "devnum")
            node.info.devnum = field;
        else if (key == "ifnum")
            node.info.ifnum = field;
        else
            node.info.num_applications = field;
        return true;
    }
    // This test must come before the report<N> prefix test, which would otherwise take "reports"
    // and fail on the suffix "s". An empty value leaves no described reports, and lookupReport()
    // then finds none.
    if (key == "reports") {
        node.reportIds.clear();
        std::istringstream in(value);
        std::string item;
        while (std::getline(in, item, ',')) {
            if (!parseNumber(item, number) || number < 1 || number > HID_REPORT_ID_MAX)
                return false;
            node.reportIds.push_back(static_cast<unsigned>(number));
        }
        // Example: reports=9,2,9 gives {2,9}. Ascending order is what FIRST and NEXT enumeration
        // walks.
        std::sort(node.reportIds.begin(), node.reportIds.end());
        node.reportIds.erase(std::unique(node.reportIds.begin(), node.reportIds.end()), node.reportIds.end());
        return true;
    }
    if (key == "fields" || key == "usages") {
        // The range caps each report buffer at 64 × 64 values.
        if (!parseNumber(value, number) || number < 1 || number > 64)
            return false;
        (key == "fields" ? node.fields : node.usages) = static_cast<unsigned>(number);
        return true;
    }
    if (key.rfind("report", 0) == 0 && key.size() > 6) {
        std::vector<std::uint8_t> bytes;
        if (!parseNumber(key.substr(6), number) || number < 1 || number > HID_REPORT_ID_MAX
            || !parseBytes(value, bytes))
            return false;
        // An answer for an id missing from reports= is kept here, but fetchReport() drops it.
        node.answers[static_cast<unsigned>(number)] = bytes;
        return true;
    }
    if (key == "touch") {
        node.touchScript = value;
        return !value.empty();
    }
    if (key == "bind") {
        node.bindPaths.push_back(value);
        // The path is stored before the check; a bad path fails the whole line anyway.
        return value.size() > 1 && value[0] == '/';
    }
    if (key == "answerid") {
        // 0 is accepted here, unlike in reports and report<N>.
        if (!parseNumber(value, number) || number > HID_REPORT_ID_MAX)
            return false;
        node.answerId = static_cast<int>(number);
        return true;
    }
    if (key == "fault") {
        if (value == "noopen")
            node.refuseOpen = true;
        else if (value == "silent")
            node.silent = true;
        else
            return false;
        return true;
    }
    if (key == "fail") {
        // Without a colon, substr(0, npos) takes the whole value and the errno stays EIO. Example:
        // fail=HIDIOCSREPORT:EPIPE. A later fail for the same ioctl replaces the earlier one.
        const auto colon = value.find(':');
        unsigned cmd = 0;
        int error = EIO;
        if (!parseIoctl(value.substr(0, colon), cmd))
            return false;
        if (colon != std::string::npos && !parseErrno(value.substr(colon + 1), error))
            return false;
        node.failingIoctls[cmd] = error;
        return true;
    }
    return false;
}

} // namespace

bool parseNodeLine(const std::string &line, NodeConfig &node, std::string &error)
{
    error.clear();
    std::istringstream in(line);
    std::string name;
    // A blank line fails the read and returns false with the error already cleared, like a comment
    // line.
    if (!(in >> name) || name[0] == '#')
        return false;
    // The name becomes a single file name under the mount point, so a '/' cannot appear in it, and
    // "." and ".." would name the directory entries themselves.
    if (name.find('/') != std::string::npos || name == "." || name == "..") {
        error = "bad node name: " + name;
        return false;
    }

    // The node is reset so that a NodeConfig reused across lines keeps nothing from an earlier
    // line.
    node = NodeConfig{};
    node.name = name;
    node.info.bustype = BUS_USB;
    node.info.busnum = 1;
    node.info.devnum = 2;
    node.info.vendor = 0x2a17;
    node.info.product = 0x4172;
    node.info.version = 0x0100;
    node.info.num_applications = 1;
    node.reportIds = {2, 3, 4, 5, 8, 9};
    node.answers[2] = {0x20, 0x08, 0x13, 0x21, 0x0C, 0x00, 0x0E};

    std::string item;
    while (in >> item) {
        const auto equals = item.find('=');
        // A word without '=' or with an unknown key or value fails the whole line, naming the
        // offending word.
        if (equals == std::string::npos || !applyKey(item.substr(0, equals), item.substr(equals + 1), node)) {
            error = "bad setting for " + name + ": " + item;
            return false;
        }
    }
    if (!node.answers.count(3)) {
        const auto vendor = static_cast<std::uint16_t>(node.info.vendor);
        const auto product = static_cast<std::uint16_t>(node.info.product);
        // Example: vendor=0x1234 product=0x5678 gives report 3 the bytes 12 34 56 78, high byte
        // first.
        node.answers[3] = {static_cast<std::uint8_t>(vendor >> 8), static_cast<std::uint8_t>(vendor),
                           static_cast<std::uint8_t>(product >> 8), static_cast<std::uint8_t>(product)};
    }
    return true;
}
