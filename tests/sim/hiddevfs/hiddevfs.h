// The FUSE file system that puts simulated hiddev nodes in place.
#pragma once

#include "nodeconfig.h"

#include <string>
#include <vector>

class EventLog;

// Mounts the nodes at mountPoint, bind-mounts those with further places,
// prints "ready" and serves until SIGTERM, SIGINT or SIGHUP; then removes
// every mount, file and directory it made. The exit status.
int runHiddevFs(const std::string &mountPoint, const std::vector<NodeConfig> &nodes, EventLog &log);
