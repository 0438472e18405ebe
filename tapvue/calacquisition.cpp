// Starting and stopping an acquisition: finding and opening the input on the
// configured interface, entering and leaving calibration mode, and the
// calibrating fifo and semaphore through which the X input driver relays the
// raw touch data.
#include "caldatathread.h"

#include <linux/hiddev.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char uartPrefix[] = "/dev/ttyS";
const char ps2Path[] = "/dev/psaux";

// Opens the serial or PS/2 port, asks for the firmware information (which
// tells whether the controller uses its new data format) and enables touch,
// with the X driver relaying the answers. None of it stops the acquisition:
// the driver may still deliver touch data.
bool prepareControllerPort(int deviceType, int *dataformat)
{
    char path[64];
    if (deviceType == UART) {
        int port = findUartPort(uartPrefix);
        if (port < 0) {
            QThread::msleep(100);
            port = findUartPort(uartPrefix);
        }
        if (port < 0) {
            std::puts("UART device not found");
            return false;
        }
        std::snprintf(path, sizeof path, "%s%d", uartPrefix, port);
        std::puts(path);
    } else {
        std::snprintf(path, sizeof path, "%s", ps2Path);
    }

    // This runs on the GUI thread under the full-screen screen: the port must
    // open as the scan opens it, never waiting for a carrier.
    int port = openDevicePort(path);
    if (port < 0)
        return false;
    if (openAckPipe(deviceType) >= 0) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            char version[64];
            char type[64];
            if (getFirmwareInfo(deviceType, port, version, type, dataformat) > 0) {
                if (!enableTouch(deviceType, port, 0))
                    std::puts("enable touch fail");
                break;
            }
        }
        closeAckPipe(deviceType);
    }
    close(port);
    return true;
}

} // namespace

int startAcquisition(CalDataThread *thread)
{
    CalDataThread &t = *thread;
    switch (t.deviceType) {
    case USB: {
        char path[256] = {};
        hiddev_devinfo info = {};
        if (findHidDevice(path, &info, 20)) {
            t.hidMode = 1;
            t.fd = open(path, O_RDWR | O_CLOEXEC);
            if (t.fd < 0) {
                std::puts("failed to open");
                return 0;
            }
            t.startCalibration();
            t.start(QThread::InheritPriority);
            return 1;
        }
        t.hidMode = 0;
        int eventNumber = -1;
        if (!findEventDevice(&eventNumber)) {
            std::printf("event device not found\n");
            return 0;
        }
        break;
    }
    case UART:
    case PS2:
        if (!prepareControllerPort(t.deviceType, &t.dataformat))
            return 0;
        break;
    default:
        return 0;
    }

    t.startCalibration();
    if (!t.openCalibratingFifo()) {
        std::puts("failed to open");
        t.running = false;
        t.leaveFifoCalibrationMode();
        return 0;
    }
    t.start(QThread::InheritPriority);
    return 1;
}

void CalDataThread::startCalibration()
{
    std::puts("Calibration Start !!!");
    if (deviceType == USB && hidMode == 1) {
        setHidCalibrationMode(USB, fd, 1);
        running = true;
    } else if (deviceType == USB || deviceType == UART || deviceType == PS2) {
        // The fifo must exist before the semaphore: the driver starts writing
        // as soon as it sees both. A fifo that another user made first would
        // let that user's bytes into the calibration.
        makeDriverFifo(calibratingFifoPath);
        createDriverSemaphore(0);
        running = true;
    }
}

bool CalDataThread::openCalibratingFifo()
{
    fd = openDriverFifo(calibratingFifoPath, O_NONBLOCK | O_NOCTTY);
    return fd >= 0;
}

void CalDataThread::leaveFifoCalibrationMode()
{
    removeDriverSemaphore(0);
    unlink(calibratingFifoPath);
}

void CalDataThread::closeInput()
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

void CalDataThread::stopCalibration()
{
    running = false;
    // The descriptor is closed only once the loop that reads it has ended.
    wait();
    if (deviceType == USB) {
        if (hidMode == 1)
            setHidCalibrationMode(USB, fd, 0);
        else
            leaveFifoCalibrationMode();
        closeInput();
    } else if (deviceType == UART || deviceType == PS2) {
        closeInput();
        leaveFifoCalibrationMode();
    }
    std::puts("Calibration Stop !!!");
}
