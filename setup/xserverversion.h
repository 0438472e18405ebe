// Which X input driver module the X server takes, told by the version line
// near the start of the X server log.
#pragma once

extern const char driverBaseName[];  // "zrvtouch_drv"
extern const char modernModuleDir[]; // "/usr/lib/xorg/modules/input"
extern const char x11r6ModuleDir[];  // "/usr/X11R6/lib/modules/input"

// The module's file names: Plain "zrvtouch_drv.so" on both sides; X7_3 takes
// "zrvtouch_drv.so.x7_3" from the package and installs it as
// "zrvtouch_drv.so"; Legacy "zrvtouch_drv.o" on both sides.
enum class DriverModuleKind { Plain, X7_3, Legacy };

struct DriverModuleChoice {
    DriverModuleKind kind = DriverModuleKind::Plain;
    const char *moduleDir = modernModuleDir;
};

// The decision after "System Version M.m.p" and after "X Server M.m.p".
DriverModuleChoice chooseBySystemVersion(int major, int minor);
DriverModuleChoice chooseByXServer(int major, int minor);

// Looks for the version phrases in the first two 256-byte chunks of the log at
// logPath and prints what it finds ("X system version=...", "open failed",
// "read failed 0", ...) followed by an empty line. Anything it cannot use
// gives the plain kind in the modern directory.
DriverModuleChoice detectXServerVersion(const char *logPath);

// Writes sourceDriverName, targetDriverName and driverModuleDir of
// SetupSettings from the choice.
void setDriverModule(const DriverModuleChoice &choice);
