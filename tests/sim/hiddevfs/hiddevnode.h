// One simulated hiddev node: what the kernel's hiddev driver keeps for a
// device (a value buffer for every feature report) and answers through its
// ioctls, with the controller that the reports travel to and from.
#pragma once

#include "controller.h"
#include "nodeconfig.h"

#include <cstdint>
#include <map>
#include <vector>

class EventLog;

class HiddevNode {
public:
    HiddevNode(NodeConfig config, EventLog &log);
    HiddevNode(const HiddevNode &) = delete;
    HiddevNode &operator=(const HiddevNode &) = delete;

    const NodeConfig &config() const { return settings; }

    // 0 or a negative errno, as a file system answers.
    int open();
    void release();
    int ioctl(unsigned cmd, void *data);

private:
    // The described report that a report info names (following the kernel's
    // HID_REPORT_ID_FIRST and HID_REPORT_ID_NEXT), or nullptr.
    std::vector<std::int32_t> *lookupReport(hiddev_report_info &info);
    int usageRequest(unsigned cmd, hiddev_usage_ref &ref);
    void fetchReport(unsigned reportId);
    void sendReport(unsigned reportId);

    NodeConfig settings;
    EventLog &log;
    Controller controller;
    std::map<unsigned, std::vector<std::int32_t>> values; // report id -> values of all fields' usages
};
