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
// which case the old file is left as it was. Whatever readTscConfig gave, the
// file reads back as the same record (an empty APPath has no line).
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
// An item line that does not give both numbers leaves its pair (0, 0).
int readDeviceParams(DeviceParamTable *table);

// The layer's build date, 20080813.
int layerBuildDate();

// ---- Controller command protocol --------------------------------------------
//
// Every operation below takes the DeviceInterface first and the device's open
// descriptor second (hiddev node, serial port or "/dev/psaux"); the caller
// opens and closes it. Over UART and PS2 the controller's answers come back
// through the ack pipe (ackPipeFd), which the X input driver fills only while
// the command-mode semaphore exists. Any other interface value is accepted:
// see each function for what it then does.

// 8-byte command and reply buffer: byte 0 the report id (command code), bytes
// 1 to 7 its data. After a successful get request bytes 0 to 6 hold data bytes
// 1 to 7 of the report and byte 7 is left as it was.
using FeatureCommand = unsigned char[8];

// The seven data bytes of report 2, as a get request leaves them in a command.
struct FirmwareInfo {
    unsigned char version[3];       // d0 to d2, the first three version fields
    unsigned char interfaceAndWire; // high nibble: interfaceNames, low: wireTypeNames
    unsigned char pinCount;
    unsigned char unused;
    unsigned char revision;         // the fourth version field; above 0x0D: new data format
};

enum ReportId {
    firmwareInfoReport = 2,
    vidPidReport = 3,
    calibrationModeOnReport = 4,  // set, USB only
    calibrationModeOffReport = 5, // set, USB only
    writeByteCommand = 8,         // set: 0x01, the value
    selectRegisterCommand = 9,    // set: the register number
    touchStateReport = 9          // get, USB only: state, y, x (little-endian)
};

enum ControllerRegister {
    stabilityRangeRegister = 0x51,
    touchEnableRegister = 0x3F
};

// Frame headers on UART and PS2: header, then command bytes 0 to 5.
const unsigned char setReportHeader[2] = {0x21, 0x09};
const unsigned char getReportHeader[2] = {0xA1, 0x01};

// What the PS/2 port answers to every byte written to it.
enum Ps2Answer {
    ps2Ack = 0xFA,
    ps2Resend = 0xFE,
    ps2Error = 0xFC
};

extern const char *const interfaceNames[5]; // "Driver", "Mouse", "Digitizer", "Serial", "PS2"
extern const char *const wireTypeNames[3];  // "4 wires", "5 wires", "8 wires"

// The ack pipe's descriptor, -1 while it is closed. Only openAckPipe and
// closeAckPipe change it; the operations here read it at each wait.
extern int ackPipeFd;

// Sends command as a set request. USB: always 1. UART: 1 when the whole frame
// was written. PS2: 0 only when one byte met ten resend requests. Other: 1.
int setFeatureReport(int interface, int fd, FeatureCommand command);

// Asks for the report whose id is in command[0] and leaves its data in command
// (see FeatureCommand). USB: 0 only when the report cannot be described.
// UART, PS2: 0 on a short write, a missing answer or a wrong report id, the
// command then unchanged. Other: 1, command unchanged.
int getFeatureReport(int interface, int fd, FeatureCommand command);

// Opens a serial or PS/2 port read-write, as it is (no line settings), without
// making it the controlling terminal and without waiting for a carrier; the
// descriptor, or -1.
int openDevicePort(const char *path);

// Writes count bytes to the PS/2 port one at a time, each acknowledged through
// the ack pipe within 500 ms. 0 only after ten resend requests for one byte; a
// missing acknowledge, 0xFC or any other answer ends the send early with 1.
int sendBytesWithAck(int fd, const unsigned char *bytes, int count);

// Gathers exactly count bytes from fd into buffer, waiting at most 500 ms for
// each piece. 0 when a wait ends empty or a read fails (what came stays in
// buffer); 1 for a count of 0 without waiting.
int readExact(int fd, unsigned char *buffer, int count);

// PS2 only: discards the bytes waiting on fd until none arrives within waitMs
// (at most 5000 bytes). Nothing for any other interface.
void drainInput(int interface, int fd, int waitMs);

// Selects register reg and writes value into it (two set requests, low 8 bits
// each). 0 when the first request fails; else the second's result.
int writeRegister(int interface, int fd, int reg, int value);

// writeRegister to stabilityRangeRegister.
int setStabilityRange(int interface, int fd, int value);

// UART, PS2: writeRegister to touchEnableRegister. Every other interface: 1,
// nothing sent.
int enableTouch(int interface, int fd, int value);

// USB with fd > 0: report 4 (on non-zero) or 5 (on 0), then 1 whatever the
// device did. Otherwise 0, nothing sent.
int setHidCalibrationMode(int interface, int fd, int on);

// Report 3 as "Vid_%02X%02X&Pid_%02X%02X" into text (64 bytes, may be null).
// 0 for fd 0, for USB (nothing sent) or when the request fails.
int getVidPidString(int interface, int fd, char *text);

// Report 2 as firmware version ("%02X/%02X/%02X %02X" and the interface
// letter U, S or P), type text ("%s / %s / %02X Pins") and new-data-format
// flag; each output may be null, texts are 64-byte buffers. 0 for fd 0 or a
// failed request, the outputs then untouched.
int getFirmwareInfo(int interface, int fd, char *fwVersion, char *typeText, int *newDataFormat);

// The PS/2 presence test on the open PS/2 port: 1 when the controller answers
// the byte 0xB0 (after 0xF4) through the ack pipe, whatever the answer.
int probePs2Controller(int fd);

// ---- Device discovery ---------------------------------------------------------

struct hiddev_devinfo;

extern const int supportedProductIds[5]; // 0x4163, 0x4172, 0x4173, 0x4174, 0x4182
extern const int supportedVendorIds[5];  // 0x2a17, 0x2b09, 0x2d4b, 0, 0
extern const char inputDevicesPath[];    // "/proc/bus/input/devices"

// Looks through hiddev node numbers 0 to count - 1 ("/dev/hiddev%d", else
// "/dev/usb/hiddev%d") for one with a supported product id. 1 with its name in
// path (256 bytes) and its information in devinfo; the node is closed again.
int findHidDevice(char *path, hiddev_devinfo *devinfo, int count);

// 1 when the input device list shows a supported controller, with the number
// of its "event" handler in eventNumber (-1 when none could be read); else 0
// with eventNumber -1. An empty or unreadable list prints "read failed %d\n".
int findEventDevice(int *eventNumber);

// setup's probe: the number of the first port prefix+N (N from 0 to 255) that
// answers a firmware request on the port itself, with touch enabled on it; -1
// when none does. The ack pipe is not used.
int probeUartDirect(const char *prefix);

// tapvue's search: the number of the first port prefix+N on which the
// controller answers through the X input driver, with touch enabled on it; -1
// when none does. Stops at the first port that cannot be opened. The ack pipe
// is closed and the command-mode semaphore removed on return.
int findUartPort(const char *prefix);

// Reads feature report 2 of an open hiddev node and discards it.
void dumpHidFeatureReport(int fd);

// ---- X input driver channels --------------------------------------------------

extern const char ackPipePath[];  // "/tmp/ZRVCmdAck", created by the X input driver
extern const char rcLocalPath[];  // key file of the command-mode semaphore
extern const char xorgConfPath[]; // key file of the calibrating semaphore
const int semaphoreProjectId = 'J';

// Opens a fifo that the programs share with the X input driver read-write,
// with the extra open flags given: the descriptor, or -1 unless path names,
// not through a symbolic link, a fifo owned by root or the effective user.
// Anything else at path is never opened, and the open never waits; the
// descriptor blocks unless flags hold O_NONBLOCK.
int openDriverFifo(const char *path, int flags);

// Makes the fifo path (mode 0666 less the umask) for the X input driver. A
// file of ours already there is left as it is; one that another user made is
// removed first, without being opened. The result is not reported:
// openDriverFifo tells.
void makeDriverFifo(const char *path);

// UART, PS2: opens the ack pipe (openDriverFifo: a fifo of root's or ours)
// into ackPipeFd and creates the command-mode semaphore; the descriptor, or -1
// when the pipe cannot be opened (no semaphore then). Other interfaces: -1.
// A pipe still open from before is closed first.
int openAckPipe(int interface);

// UART, PS2: closes the ack pipe if open (ackPipeFd -1) and removes the
// command-mode semaphore in any case. Nothing for other interfaces.
void closeAckPipe(int interface);

// Creates (or reuses) the command-mode (non-zero) or calibrating (0) semaphore
// with mode 0666 and sets it to 1. Failures print "ftok error", "semget error"
// or "semctl error".
void createDriverSemaphore(int commandMode);

// Removes that semaphore; prints "semget error" when it does not exist.
void removeDriverSemaphore(int commandMode);
