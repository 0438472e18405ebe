#include "eventlog.h"

#include <fcntl.h>
#include <unistd.h>

EventLog::~EventLog()
{
    if (fd >= 0)
        close(fd);
}

bool EventLog::open(const std::string &path)
{
    // O_APPEND keeps each line at the end even after a test has emptied the file.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    return fd >= 0;
}

void EventLog::write(const std::string &node, const std::string &text)
{
    if (fd < 0)
        return;
    const std::string line = node + ' ' + text + '\n';
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
}
