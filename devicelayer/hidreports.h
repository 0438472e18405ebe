// Feature reports over the Linux hiddev interface, for the protocol's USB path.
#pragma once

#include "touchdevice.h"

// Sends command as a feature report: the seven data bytes into the usages of
// field 0, then the report. Prints what failed; always 1.
int hidSetReport(int fd, const FeatureCommand command);

// Fetches feature report command[0] and stores the low byte of each usage value
// read into command[usage index]. 0 only when the report cannot be described.
int hidGetReport(int fd, FeatureCommand command);
