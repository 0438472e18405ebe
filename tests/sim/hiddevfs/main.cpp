// hiddevfs: simulated touch controllers behind hiddev nodes, for the tests.
//
//   hiddevfs [--config FILE] [--node LINE]... [--log FILE] MOUNTPOINT
//
// Mounts a FUSE file system at MOUNTPOINT (created when missing) whose regular
// files answer the kernel's hiddev ioctls; a node with bind=PATH is also
// bind-mounted at PATH. Prints "ready" once everything is in place, and on
// SIGTERM, SIGINT or SIGHUP (also sent when the process that started it ends)
// undoes every mount and file it made and exits. Needs root.
#include "eventlog.h"
#include "hiddevfs.h"
#include "nodeconfig.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: hiddevfs [--config FILE] [--node LINE]... [--log FILE] MOUNTPOINT\n");
    return 2;
}

bool addNode(const std::string &line, std::vector<NodeConfig> &nodes)
{
    NodeConfig node;
    std::string error;
    if (parseNodeLine(line, node, error)) {
        nodes.push_back(std::move(node));
        return true;
    }
    if (error.empty())
        return true; // blank line or comment
    std::fprintf(stderr, "hiddevfs: %s\n", error.c_str());
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    // A test that dies must not leave its controllers mounted behind it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);

    std::vector<NodeConfig> nodes;
    std::string logPath;
    std::string mountPoint;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--config" || arg == "--node" || arg == "--log") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--log") {
                logPath = value;
            } else if (arg == "--node") {
                if (!addNode(value, nodes))
                    return 2;
            } else {
                std::ifstream config(value);
                if (!config) {
                    std::fprintf(stderr, "hiddevfs: cannot read %s\n", value.c_str());
                    return 2;
                }
                for (std::string line; std::getline(config, line);)
                    if (!addNode(line, nodes))
                        return 2;
            }
        } else if (mountPoint.empty() && !arg.empty() && arg[0] == '/') {
            mountPoint = arg;
        } else {
            return usage();
        }
    }
    if (mountPoint.empty())
        return usage();

    EventLog log;
    if (!logPath.empty() && !log.open(logPath)) {
        std::fprintf(stderr, "hiddevfs: cannot write %s: %s\n", logPath.c_str(), std::strerror(errno));
        return 2;
    }
    return runHiddevFs(mountPoint, nodes, log);
}
