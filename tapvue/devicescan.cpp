// The device scan: finds the controller on the interface that the touch
// configuration names, shows its identity as the device list's one row, and
// sends it the configured stability range. It runs on the GUI thread and
// blocks it for its bounded waits.
#include "widgetview.h"

#include "mylistview.h"
#include "scansettings.h"
#include "touchdevice.h"

#include <QTreeWidgetItem>

#include <fcntl.h>
#include <linux/hiddev.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

const int hiddevNodeCount = 20;
const char serialPortPrefix[] = "/dev/ttyS";
const char ps2PortPath[] = "/dev/psaux";
const useconds_t uartRetryDelayUs = 100 * 1000;
const useconds_t firmwareRetryDelayUs = 2 * 1000 * 1000;

// The three texts of the device list's row; 64 bytes each, as the device
// layer writes them.
struct ControllerIdentity {
    char hardwareId[64] = {};
    char fwVersion[64] = {};
    char typeText[64] = {};
};

void runUsbSequence(ControllerIdentity &identity, int stabilityRange)
{
    char path[256] = {};
    hiddev_devinfo info{};
    if (!findHidDevice(path, &info, hiddevNodeCount)) {
        puts("No USB HID found");
        return;
    }
    printf("Touch Screen USB HIDDev is %s\n", path);
    // The kernel's fields are signed: an id from 0x8000 up must still show as
    // four digits.
    snprintf(identity.hardwareId, sizeof identity.hardwareId, "Vid_%04x&Pid_%04x",
             static_cast<unsigned short>(info.vendor), static_cast<unsigned short>(info.product));

    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    if (getFirmwareInfo(USB, fd, identity.fwVersion, identity.typeText, nullptr))
        setStabilityRange(USB, fd, stabilityRange);
    close(fd);
}

// Everything said to the controller while the X input driver relays its
// answers; the caller opens and closes the port and the ack pipe.
void identifyOnPort(WidgetView &panel, int fd, ControllerIdentity &identity, int stabilityRange)
{
    const int interface = panel.deviceType;
    if (interface == PS2 && !probePs2Controller(fd) && !probePs2Controller(fd))
        return;

    if (!getFirmwareInfo(interface, fd, identity.fwVersion, identity.typeText, &panel.newDataFormat)) {
        usleep(firmwareRetryDelayUs);
        if (!getFirmwareInfo(interface, fd, identity.fwVersion, identity.typeText, &panel.newDataFormat))
            return;
    }
    // The X input driver decodes the controller's packets by this value.
    panel.replaceSettingValue(QString::fromLatin1(tscConfigPath), QStringLiteral("dataformat="),
                              panel.newDataFormat ? QStringLiteral("1") : QStringLiteral("0"));
    getVidPidString(interface, fd, identity.hardwareId);
    if (!setStabilityRange(interface, fd, stabilityRange))
        puts("Error set stability range");
    enableTouch(interface, fd, 0);
}

void runPortSequence(WidgetView &panel, const char *path, ControllerIdentity &identity, int stabilityRange)
{
    const int fd = openDevicePort(path);
    if (fd < 0) {
        printf("open %s failed\n", path);
        return;
    }
    if (openAckPipe(panel.deviceType) < 0)
        puts("PS2 not found");
    else
        identifyOnPort(panel, fd, identity, stabilityRange);
    // The driver stops relaying before the port goes.
    closeAckPipe(panel.deviceType);
    close(fd);
}

} // namespace

void WidgetView::rescanButtonClicked()
{
    if (rescanBusy)
        return;
    rescanBusy = true;
    newDataFormat = 0;

    TscConfig config;
    std::memset(&config, 0, sizeof config);
    readTscConfig(&config);
    deviceType = config.deviceType;
    calPointCheck = config.CalPChk;
    abortKey = config.LeavebyBack ? Qt::Key_Backspace : Qt::Key_Escape;

    ControllerIdentity identity;
    deviceList->clear();
    lastItem = nullptr;

    switch (deviceType) {
    case USB:
        runUsbSequence(identity, config.stabilityRange);
        break;
    case UART: {
        int port = findUartPort(serialPortPrefix);
        if (port < 0) {
            usleep(uartRetryDelayUs);
            port = findUartPort(serialPortPrefix);
        }
        if (port >= 0) {
            char path[256];
            snprintf(path, sizeof path, "%s%d", serialPortPrefix, port);
            runPortSequence(*this, path, identity, config.stabilityRange);
        } else {
            puts("UART device not found");
        }
        break;
    }
    case PS2:
        runPortSequence(*this, ps2PortPath, identity, config.stabilityRange);
        break;
    default:
        break;
    }

    if (identity.hardwareId[0]) {
        lastItem = new QTreeWidgetItem(deviceList, {QString::fromLatin1(identity.hardwareId),
                                                    QString::fromLatin1(identity.fwVersion),
                                                    QString::fromLatin1(identity.typeText)});
    } else {
        puts("No device existed");
    }
    // The scan's lines belong before whatever the panel does next, also when
    // standard output is a pipe.
    fflush(stdout);
    rescanBusy = false;
}
