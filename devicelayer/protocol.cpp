// The controller's command protocol: set and get requests on the three
// interfaces, the register writes built on them, the identity texts formed
// from reports 2 and 3, and the PS/2 presence test.
#include "touchdevice.h"
#include "hidreports.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

// Indexed by the nibbles of the firmware report's interfaceAndWire byte, always through tableName.
const char *const interfaceNames[5] = {"Driver", "Mouse", "Digitizer", "Serial", "PS2"};
const char *const wireTypeNames[3] = {"4 wires", "5 wires", "8 wires"};

int ackPipeFd = -1;

namespace {

// Two header bytes plus command bytes 0 to 5.
const int frameSize = 8;
const int ps2DrainMs = 200;

// Header, then command bytes 0 to 5: bytes 6 and 7 never travel on a port.
void buildFrame(unsigned char *frame, const unsigned char *header, const FeatureCommand command)
{
    frame[0] = header[0];
    frame[1] = header[1];
    memcpy(frame + 2, command, 6);
}

int writeFrame(int fd, const unsigned char *frame)
{
    // A short write or -1 gives 0; nothing is retried.
    return write(fd, frame, frameSize) == frameSize ? 1 : 0;
}

// The answer's byte 0 echoes the report id; its seven data bytes replace
// command bytes 0 to 6 only when the echo matches.
int readAnswer(int interface, FeatureCommand command)
{
    unsigned char answer[frameSize] = {};
    // The answer comes from the ack pipe, not from the port: the X input driver relays it there.
    // An 8-byte wait costs 500 ms when no pipe is open.
    if (!readExact(ackPipeFd, answer, frameSize)) {
        puts("Get Feature Data Timeout");
        return 0;
    }
    // For example, asking for report 2 and getting an answer that starts with 3 gives 0 with
    // command unchanged. On PS2 the rest of the stray answer is drained so that it is not taken
    // for the next one.
    if (answer[0] != command[0]) {
        if (interface == PS2)
            drainInput(PS2, ackPipeFd, ps2DrainMs);
        return 0;
    }
    // answer bytes 1 to 7 become command bytes 0 to 6; command[7] keeps its old value.
    memcpy(command, answer + 1, 7);
    return 1;
}

// Names for nibbles the tables do not cover, so the text stays readable.
const char *tableName(const char *const *names, unsigned size, unsigned index)
{
    // For example, interfaceAndWire 0x71 gives "Unknown" for the high nibble 7 and "5 wires" for
    // the low nibble 1.
    return index < size ? names[index] : "Unknown";
}

char interfaceLetter(int interface)
{
    switch (interface) {
    case USB: return 'U';
    case UART: return 'S';
    case PS2: return 'P';
    // Any other interface gets an empty letter string in the version text.
    default: return '\0';
    }
}

} // namespace

int setFeatureReport(int interface, int fd, FeatureCommand command)
{
    unsigned char frame[frameSize];
    switch (interface) {
    case USB:
        return hidSetReport(fd, command);
    case UART:
        usleep(200);
        usleep(20000);
        buildFrame(frame, setReportHeader, command);
        // No answer is read: 1 means only that all 8 bytes were written.
        return writeFrame(fd, frame);
    case PS2:
        usleep(200);
        buildFrame(frame, setReportHeader, command);
        // sendBytesWithAck gives 1 even when an acknowledge is missing, so this 0 comes only after
        // ten resend requests for one byte.
        if (!sendBytesWithAck(fd, frame, frameSize)) {
            puts("Set Feature ACK Timeout");
            return 0;
        }
        return 1;
    default:
        return 1;
    }
}

int getFeatureReport(int interface, int fd, FeatureCommand command)
{
    unsigned char frame[frameSize];
    switch (interface) {
    case USB:
        return hidGetReport(fd, command);
    case UART:
        buildFrame(frame, getReportHeader, command);
        usleep(20000);
        if (!writeFrame(fd, frame))
            return 0;
        return readAnswer(UART, command);
    case PS2:
        usleep(200);
        buildFrame(frame, getReportHeader, command);
        if (!sendBytesWithAck(fd, frame, frameSize)) {
            puts("Get Feature ACK Timeout");
            return 0;
        }
        return readAnswer(PS2, command);
    default:
        return 1;
    }
}

int writeRegister(int interface, int fd, int reg, int value)
{
    // Only the low 8 bits travel: reg 0x151 selects 0x51.
    FeatureCommand select = {selectRegisterCommand, static_cast<unsigned char>(reg), 0, 0, 0, 0, 0, 0};
    if (!setFeatureReport(interface, fd, select))
        return 0;
    FeatureCommand write = {writeByteCommand, 0x01, static_cast<unsigned char>(value), 0, 0, 0, 0, 0};
    return setFeatureReport(interface, fd, write);
}

int setStabilityRange(int interface, int fd, int value)
{
    return writeRegister(interface, fd, stabilityRangeRegister, value);
}

int enableTouch(int interface, int fd, int value)
{
    if (interface != UART && interface != PS2)
        return 1;
    return writeRegister(interface, fd, touchEnableRegister, value);
}

int setHidCalibrationMode(int interface, int fd, int on)
{
    // fd 0 and negative fds are both refused here; getVidPidString and getFirmwareInfo refuse only
    // fd 0.
    if (fd <= 0 || interface != USB)
        return 0;
    FeatureCommand command = {static_cast<unsigned char>(on ? calibrationModeOnReport : calibrationModeOffReport),
                              0, 0, 0, 0, 0, 0, 0};
    hidSetReport(fd, command);
    return 1;
}

int getVidPidString(int interface, int fd, char *text)
{
    if (fd == 0 || interface == USB)
        return 0;
    FeatureCommand command = {vidPidReport, 0, 0, 0, 0, 0, 0, 0};
    if (!getFeatureReport(interface, fd, command))
        return 0;
    if (text)
        snprintf(text, 64, "Vid_%02X%02X&Pid_%02X%02X", command[0], command[1], command[2], command[3]);
    return 1;
}

int getFirmwareInfo(int interface, int fd, char *fwVersion, char *typeText, int *newDataFormat)
{
    if (fd == 0)
        return 0;
    FeatureCommand command = {firmwareInfoReport, 0, 0, 0, 0, 0, 0, 0};
    if (!getFeatureReport(interface, fd, command))
        return 0;
    FirmwareInfo info;
    static_assert(sizeof(FirmwareInfo) == 7, "report 2 carries seven data bytes");
    // The static_assert rules out padding, so command[0..2] become version, [3] interfaceAndWire,
    // [4] pinCount and [6] revision.
    memcpy(&info, command, sizeof info);

    if (fwVersion) {
        const char letter[2] = {interfaceLetter(interface), '\0'};
        // For example, UART data 01 02 03 21 10 00 0E gives "01/02/03 0ES".
        snprintf(fwVersion, 64, "%02X/%02X/%02X %02X%s", info.version[0], info.version[1], info.version[2],
                 info.revision, letter);
    }
    if (typeText)
        snprintf(typeText, 64, "%s / %s / %02X Pins", tableName(interfaceNames, 5, info.interfaceAndWire >> 4),
                 tableName(wireTypeNames, 3, info.interfaceAndWire & 0x0F), info.pinCount);
    if (newDataFormat)
        *newDataFormat = interface != USB && info.revision > 0x0D ? 1 : 0;
    return 1;
}

int probePs2Controller(int fd)
{
    // Bytes already waiting on the port are discarded first. The acknowledge of 0xF4 is consumed
    // by sendBytesWithAck, and the drain after it clears any leftovers, so the byte read below
    // answers 0xB0.
    drainInput(PS2, fd, 200);
    const unsigned char enable = 0xF4;
    if (!sendBytesWithAck(fd, &enable, 1))
        return 0;
    drainInput(PS2, ackPipeFd, 100);
    usleep(1000);
    const unsigned char query = 0xB0;
    if (!sendBytesWithAck(fd, &query, 1))
        return 0;
    unsigned char answer = 0;
    // Any single byte within 500 ms counts as presence; its value is not checked. The drain after
    // it leaves the pipe empty for the next command.
    const int answered = readExact(ackPipeFd, &answer, 1);
    drainInput(PS2, ackPipeFd, 10);
    return answered;
}
