// Finding the controller: hiddev nodes, the kernel's input device list and
// the serial ports. Every descriptor a search opens is closed before it
// returns.
#include "touchdevice.h"
#include "hidreports.h"

#include <fcntl.h>
#include <linux/hiddev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

const int supportedProductIds[5] = {0x4163, 0x4172, 0x4173, 0x4174, 0x4182};
const int supportedVendorIds[5] = {0x2a17, 0x2b09, 0x2d4b, 0, 0};
const char inputDevicesPath[] = "/proc/bus/input/devices";

namespace {

const int portCount = 256;
const int firmwareTries = 3;

bool isSupportedProduct(unsigned product)
{
    for (int id : supportedProductIds)
        if (product == static_cast<unsigned>(id))
            return true;
    return false;
}

int openPort(const char *prefix, int number)
{
    char name[256];
    snprintf(name, sizeof name, "%s%d", prefix, number);
    return openDevicePort(name);
}

// The list is read whole: a machine with many input devices easily has more
// than a few kilobytes of it.
std::string readInputDeviceList()
{
    std::string text;
    int fd = open(inputDevicesPath, O_RDONLY);
    if (fd < 0)
        return text;
    char chunk[4096];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<size_t>(got));
    close(fd);
    return text;
}

// Writes the firmware request straight to the port and reads the answer from
// it: 1 when 8 bytes came back, 0 when they did not, -1 on a short write.
int askPortDirectly(int fd)
{
    const unsigned char frame[8] = {getReportHeader[0], getReportHeader[1], firmwareInfoReport, 0, 0, 0, 0, 0};
    if (write(fd, frame, sizeof frame) != static_cast<ssize_t>(sizeof frame))
        return -1;
    unsigned char answer[8];
    return readExact(fd, answer, sizeof answer);
}

} // namespace

int findHidDevice(char *path, hiddev_devinfo *devinfo, int count)
{
    for (int n = 0; n < count; ++n) {
        snprintf(path, 256, "/dev/hiddev%d", n);
        int fd = open(path, O_RDWR);
        if (fd < 0) {
            snprintf(path, 256, "/dev/usb/hiddev%d", n);
            fd = open(path, O_RDWR);
            if (fd < 0)
                continue;
        }
        const bool described = ioctl(fd, HIDIOCGDEVINFO, devinfo) >= 0;
        close(fd);
        if (described && isSupportedProduct(static_cast<unsigned short>(devinfo->product)))
            return 1;
    }
    return 0;
}

int findEventDevice(int *eventNumber)
{
    *eventNumber = -1;
    const std::string text = readInputDeviceList();
    if (text.empty()) {
        printf("read failed %d\n", 0);
        return 0;
    }
    // A NUL inside the list would end the formatted reads early, as the end
    // of the text does.
    const char *list = text.c_str();

    const char *found = nullptr;
    int vendor = 0;
    for (int id : supportedVendorIds) {
        char needle[32];
        snprintf(needle, sizeof needle, "Vendor=%04x", id);
        found = strstr(list, needle);
        if (found) {
            vendor = id;
            break;
        }
    }
    if (!found)
        return 0;

    char pattern[48];
    snprintf(pattern, sizeof pattern, "Vendor=%04x Product=%%x", vendor);
    unsigned product = 0;
    if (sscanf(found, pattern, &product) != 1 || !isSupportedProduct(product))
        return 0;

    const char *handler = strstr(found, "event");
    if (!handler)
        return 0;
    sscanf(handler, "event%d", eventNumber);
    return 1;
}

int probeUartDirect(const char *prefix)
{
    for (int p = 0; p < portCount; ++p) {
        int fd = openPort(prefix, p);
        if (fd < 0)
            continue;
        int answered = askPortDirectly(fd);
        if (answered == 0)
            answered = askPortDirectly(fd);
        if (answered == 1) {
            enableTouch(UART, fd, 0);
            close(fd);
            return p;
        }
        close(fd);
    }
    return -1;
}

int findUartPort(const char *prefix)
{
    openAckPipe(UART); // without it every wait below ends empty
    for (int p = 0; p < portCount; ++p) {
        int fd = openPort(prefix, p);
        if (fd < 0)
            break;
        for (int attempt = 0; attempt < firmwareTries; ++attempt) {
            usleep(50000);
            if (getFirmwareInfo(UART, fd, nullptr, nullptr, nullptr)) {
                enableTouch(UART, fd, 0);
                close(fd);
                closeAckPipe(UART);
                return p;
            }
        }
        close(fd);
    }
    closeAckPipe(UART);
    return -1;
}

void dumpHidFeatureReport(int fd)
{
    FeatureCommand command = {firmwareInfoReport, 0, 0, 0, 0, 0, 0, 0};
    hidGetReport(fd, command);
}
