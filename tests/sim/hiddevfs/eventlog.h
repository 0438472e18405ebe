// The file in which the simulation records what reached the controllers, one
// line per event, so that a test can read what the code under test sent.
#pragma once

#include <string>

class EventLog {
public:
    EventLog() = default;
    EventLog(const EventLog &) = delete;
    EventLog &operator=(const EventLog &) = delete;
    ~EventLog();

    // Appends to path (created when missing). Without a log nothing is kept.
    bool open(const std::string &path);

    // One line "<node> <text>"; written whole, so a reader never sees half of it.
    void write(const std::string &node, const std::string &text);

private:
    int fd = -1;
};
