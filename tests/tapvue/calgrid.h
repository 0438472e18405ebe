// Nine raw calibration points made from a known map of the screen onto the
// controller: scale, offset, small rotation, mirrored or swapped axes, noise.
#pragma once

#include "calsolver.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

// The calibration screen's target positions, in 1/2048 of the screen.
inline constexpr int targetPos[3] = {102, 1024, 1945};

struct CalScenario {
    int deviceType = 1;
    int lowX = 0;        // raw value at one edge of the (rotated) screen
    int spanX = 65535;   // raw units across it
    int lowY = 0;
    int spanY = 65535;
    bool mirrorX = false;
    bool mirrorY = false;
    bool swapAxes = false; // the controller's x runs down the screen
    double angle = 0;      // radians, at most 0.05 either way
    int noise = 0;         // raw units, either way
    // The screen covers at least half of the controller's range, as on a
    // real panel. A narrow span far from 0 leaves the stored map few
    // significant bits, and it may land well off its targets.
    bool wideSpan = true;
};

struct CalGrid {
    int screenX[9];
    int screenY[9];
    int rawX[9];
    int rawY[9];
};

// Rotated by at most 0.05 rad about the centre, a screen axis covers at most
// -0.025 to 1.025 of the screen; that whole range maps onto the raw span.
constexpr double rotatedMargin = 0.025;

inline CalGrid makeCalGrid(const CalScenario &s, QRandomGenerator &rng)
{
    CalGrid grid;
    const int scale = calibrationScale(s.deviceType);
    const double c = std::cos(s.angle);
    const double sn = std::sin(s.angle);
    const auto toRaw = [&](double f, int low, int span, bool mirror) {
        f = (f + rotatedMargin) / (1 + 2 * rotatedMargin);
        if (mirror)
            f = 1 - f;
        const int noise = s.noise == 0 ? 0 : int(rng.bounded(2 * s.noise + 1)) - s.noise;
        return std::clamp(low + int(std::lround(f * span)) + noise, 0, 65535);
    };
    for (int i = 0; i < 9; ++i) {
        grid.screenX[i] = (scale * targetPos[i % 3]) >> 11;
        grid.screenY[i] = (scale * targetPos[i / 3]) >> 11;
        const double nx = double(grid.screenX[i]) / scale - 0.5;
        const double ny = double(grid.screenY[i]) / scale - 0.5;
        double across = 0.5 + nx * c - ny * sn;
        double down = 0.5 + nx * sn + ny * c;
        if (s.swapAxes)
            std::swap(across, down);
        grid.rawX[i] = toRaw(across, s.lowX, s.spanX, s.mirrorX);
        grid.rawY[i] = toRaw(down, s.lowY, s.spanY, s.mirrorY);
    }
    return grid;
}

// Mostly a screen that covers at least half of a 12-, 14- or 16-bit
// controller's range; one in ten anywhere in 0 to 65535 with any span.
inline CalScenario randomCalScenario(QRandomGenerator &rng)
{
    CalScenario s;
    s.deviceType = rng.bounded(3);
    const bool anySpan = rng.bounded(10) == 0;
    const int full = anySpan ? 65535 : (1 << (12 + 2 * rng.bounded(3))) - 1;
    const int shortest = anySpan ? 400 : full / 2;
    s.spanX = rng.bounded(shortest, full + 1);
    s.spanY = rng.bounded(shortest, full + 1);
    s.lowX = rng.bounded(full + 1 - s.spanX);
    s.lowY = rng.bounded(full + 1 - s.spanY);
    s.mirrorX = rng.bounded(4) == 0;
    s.mirrorY = rng.bounded(4) == 0;
    s.swapAxes = rng.bounded(4) == 0;
    s.angle = (rng.generateDouble() - 0.5) * 0.1;
    s.noise = rng.bounded(4);
    s.wideSpan = !anySpan;
    return s;
}
