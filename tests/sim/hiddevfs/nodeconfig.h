// One simulated hiddev node as a test describes it: a line of the form
//   <name> key=value key=value ...
// (see docs/simulation.md for the keys).
#pragma once

#include <linux/hiddev.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct NodeConfig {
    std::string name; // file name under the mount point, e.g. "hiddev0"
    hiddev_devinfo info{};
    std::vector<unsigned> reportIds;                         // described feature reports, ascending
    unsigned fields = 1;                                      // fields per report
    unsigned usages = 7;                                      // 8-bit usages per field
    std::map<unsigned, std::vector<std::uint8_t>> answers;    // report id -> data bytes
    std::string touchScript;                                  // answers report 9 when set
    std::vector<std::string> bindPaths;                       // further places the node appears at
    std::map<unsigned, int> failingIoctls;                    // ioctl number -> errno
    bool refuseOpen = false;
    bool silent = false;   // requests reach the controller, answers never come
    int answerId = -1;     // when >= 0, every answer comes back under this report id
};

// Parses one node line. Blank lines and lines starting with '#' give false
// with an empty error.
bool parseNodeLine(const std::string &line, NodeConfig &node, std::string &error);
