/*
 * Plays one simulated hiddev node. receive logs each set report as a hex line under the node's
 * name, and answer logs each get request. answer then returns nothing for a silent node, and
 * otherwise bytes from the touch script for report 9 or the configured answer for that id.
 */
#include "controller.h"

#include "eventlog.h"

#include <cstdio>

namespace {

const unsigned touchStateReport = 9;

std::string hexLine(const char *what, unsigned reportId, const std::vector<std::uint8_t> &bytes)
{
    // Eight bytes hold " %02x" and its NUL, and masking keeps ids above 0xFF at two digits.
    char text[8];
    std::snprintf(text, sizeof text, " %02x", reportId & 0xFF);
    std::string line = what + std::string(text);
    for (const std::uint8_t byte : bytes) {
        std::snprintf(text, sizeof text, " %02x", byte);
        line += text;
    }
    return line;
}

} // namespace

Controller::Controller(const NodeConfig &config, EventLog &log)
    : config(config)
    , log(log)
{
    if (!config.touchScript.empty())
        touchScript = std::make_unique<TouchScript>(config.touchScript);
}

void Controller::receive(unsigned reportId, const std::vector<std::uint8_t> &bytes)
{
    log.write(config.name, hexLine("set", reportId, bytes));
}

std::optional<Controller::Answer> Controller::answer(unsigned reportId)
{
    log.write(config.name, hexLine("get", reportId, {}));
    if (config.silent)
        return std::nullopt;

    Answer answer;
    answer.reportId = config.answerId >= 0 ? static_cast<unsigned>(config.answerId) : reportId;
    if (reportId == touchStateReport && touchScript) {
        answer.bytes = touchScript->nextAnswer();
    } else {
        const auto configured = config.answers.find(reportId);
        if (configured != config.answers.end())
            answer.bytes = configured->second;
    }
    // Pads with zeros or truncates to fields times usages, so an id with no configured answer
    // comes back as all zeros.
    answer.bytes.resize(config.fields * config.usages, 0);
    return answer;
}
