// The touch controller behind a simulated hiddev node: it receives the
// feature reports sent to it (recorded in the event log) and answers the
// reports asked for from its configured bytes and touch script.
#pragma once

#include "nodeconfig.h"
#include "touchscript.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class EventLog;

class Controller {
public:
    struct Answer {
        unsigned reportId = 0;
        std::vector<std::uint8_t> bytes;
    };

    Controller(const NodeConfig &config, EventLog &log);

    // A set request arriving with the report's data bytes.
    void receive(unsigned reportId, const std::vector<std::uint8_t> &bytes);

    // A get request; nothing when the controller stays silent.
    std::optional<Answer> answer(unsigned reportId);

private:
    const NodeConfig &config;
    EventLog &log;
    std::unique_ptr<TouchScript> touchScript;
};
