// Device access layer of the touch-screen package: the touch configuration
// file, the controller's command protocol, device discovery and the channels
// to the touch screen's X input driver.
//
// Plain functions: an int result is 1 for success and 0 for failure unless a
// function says otherwise; searches return an index or -1. Out-parameters are
// fixed buffers owned by the caller.
#pragma once

#include <cstddef>

// ---- Interfaces -------------------------------------------------------------

// The controller's interface, stored as deviceType in the touch configuration
// and as the "Interface" option of the X configuration.
enum DeviceInterface {
    USB = 0,  // hiddev node, or input event records relayed by the X driver
    UART = 1, // "/dev/ttyS" followed by the port number
    PS2 = 2   // "/dev/psaux"
};

// ---- Touch configuration file -----------------------------------------------

extern const char tscConfigPath[];        // "/etc/zrvtsc.conf"
extern const char tscConfigFileName[];    // "zrvtsc.conf", as setup first writes it
extern const char deviceParamsFileName[]; // "zrv4172.conf"

// In-memory form of the touch configuration file, fields in file order.
// Clear it (every number 0, APPath empty) before readTscConfig: a field whose
// line is missing keeps the value it had.
struct TscConfig {
    int Calibrated;
    int a1;
    int b1;
    int c1;
    int a2;
    int b2;
    int c2;
    int delta;
    double scaledDelta; // filled by the calibration solver; never in the file
    int deviceType;     // a DeviceInterface
    int dataformat;
    int stabilityRange;
    char APPath[256];
    int CalPChk;
    int LeavebyBack;
    int XYSwap;
};

// The solver writes a1 to delta and scaledDelta as one block of nine words.
static_assert(offsetof(TscConfig, scaledDelta) == offsetof(TscConfig, a1) + 7 * sizeof(int),
              "a1 to scaledDelta must be contiguous");
static_assert(sizeof(double) == 2 * sizeof(int), "scaledDelta takes two 32-bit words");

// Reads tscConfigPath into *config. 0 for a null pointer or an unopenable file
// (config untouched); otherwise 1, however many lines matched.
int readTscConfig(TscConfig *config);

// Writes *config to tscConfigPath as a new file that replaces the old one in
// one step, keeping its permissions. 0 for a null pointer or any failure, in
// which case the old file is left as it was.
int writeTscConfig(const TscConfig *config);

// Reads only Calibrated, a1..delta (seven ints at coefficients), deviceType
// and dataformat. Any pointer may be null: that value is read and dropped.
int readTscConfigHead(int *calibrated, int *coefficients, int *deviceType, int *dataformat);

// Writes the ten head lines and "stabilityRange=3". 0 for a null coefficients
// pointer or any failure.
int writeTscConfigHead(int calibrated, const int *coefficients, int deviceType, int dataformat);

// ---- Device parameter file ----------------------------------------------------

struct DeviceParamTable {
    int nItem;        // 0 to 19
    int items[20][2]; // the two numbers of each item line
};

// Reads deviceParamsFileName from the current directory and prints the table.
int readDeviceParams(DeviceParamTable *table);

// The layer's build date, 20080813.
int layerBuildDate();
