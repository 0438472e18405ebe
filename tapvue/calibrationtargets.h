// Where the nine calibration targets lie on the screen. Where a controller
// reports each of them is expectedRawPoints (calsolver.h).
//
//        102        1024       1945   (of 2048 across)
//    102  0 ---------- 1 ---------- 2
//         |            |            |
//   1024  3 ---------- 4 ---------- 5
//         |            |            |
//   1945  6 ---------- 7 ---------- 8
//   (of 2048 down)
//
// Targets follow row by row from the top left; the solver receives the raw
// points in this order together with targetPos.
#pragma once

#include <QPoint>
#include <QSize>

inline constexpr int targetGridSize = 3;
inline constexpr int targetCount = targetGridSize * targetGridSize;

// Positions in 1/2048 of the screen's width (columns) or height (rows).
inline constexpr int targetPos[targetGridSize] = {102, 1024, 1945};

// The centre of target k on a desktop of the given size, in whole pixels.
inline QPoint targetCentre(int k, QSize desktop)
{
    return {desktop.width() * targetPos[k % targetGridSize] / 2048,
            desktop.height() * targetPos[k / targetGridSize] / 2048};
}
