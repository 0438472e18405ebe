// The end of a calibration: fitting and saving the coefficients and telling
// the X input driver to take them up, or cancelling.
#include "caldatathread.h"
#include "calsolver.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The first two targets lie on one screen row: raw y values this far apart
// mean the controller's axes are swapped relative to the screen's.
constexpr long long swapThreshold = 1024;

} // namespace

void CalDataThread::computeCalibration(int n, const int *targets, const int *rawX, const int *rawY)
{
    ::computeCalibration(deviceType, n, targets, rawX, rawY, coeffs);
}

bool CalDataThread::finishCalibration(int ok, const int *rawX, const int *rawY, int n,
                                      const int *targets)
{
    if (!ok) {
        cancelNotification();
        return true;
    }

    // Without targets the fit writes nothing, and saving would mark stale
    // coefficients as calibrated.
    if (rawX && rawY && targets && n > 0) {
        computeCalibration(n, targets, rawX, rawY);
        if (n * n >= 2 && std::llabs((long long)rawY[0] - rawY[1]) > swapThreshold) {
            config.XYSwap = 1;
            std::puts("Swap");
        }
        config.Calibrated = 1;
        config.dataformat = dataformat;
        if (!writeTscConfig(&config)) {
            // The driver must not take up a calibration that is not in the
            // file: this one ends as a cancelled one does.
            cancelNotification();
            return false;
        }
    }

    // The driver takes the new coefficients when the fifos appear; the file
    // is complete on disk before that.
    std::puts("created node for indicate calibrated");
    unlink(calibratedFifoPath);
    sleep(1);
    mkfifo(calibratedFifoPath, 0666);
    mkfifo(calibratedUpdateFifoPath, 0666);
    return true;
}

void CalDataThread::cancelNotification()
{
    std::puts("remove node for indicate calibrated");
    unlink(calibratedUpdateFifoPath);
}
