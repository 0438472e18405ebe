// Fixtures of the test world that the programs read at fixed paths. Use only
// inside the test world.
#pragma once

#include <QByteArray>

namespace world {

// Creates the key files of the two semaphores, "/etc/rc.local" and
// "/etc/X11/xorg.conf" (the world starts without them).
bool writeSemaphoreKeyFiles();

// Replaces the input device list "/proc/bus/input/devices" with text.
bool writeInputDeviceList(const QByteArray &text);

// Whether the command-mode (rc.local) or calibrating (xorg.conf) semaphore
// exists now.
bool semaphoreExists(bool commandMode);

// Number of descriptors this process has open.
int openDescriptorCount();

} // namespace world
