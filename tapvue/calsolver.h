// The calibration fit: a least-squares affine map from raw controller units
// to calibration units, solved exactly in 96-bit integers, and stored as the
// coefficients that the X input driver applies:
//
//     screen X = (a1*x + b1*y + c1) / delta
//     screen Y = (a2*x + b2*y + c2) / delta
//
// The driver works in 32-bit ints, so the exact solution is scaled down by one
// common power of two until a1, b1, a2, b2 fit in 15 bits of magnitude, c1 and
// c2 in 27 and delta in 31. That loses a few units of precision at the far
// ends of a 16-bit raw range; the driver's arithmetic depends on those limits.
#pragma once

struct Int96;

// The coefficients, in the order of TscConfig's fields from a1 on, where they
// are nine 32-bit words without a gap that a fit writes as one block.
struct CalibrationSet {
    int a1 = 0;
    int b1 = 0;
    int c1 = 0;
    int a2 = 0;
    int b2 = 0;
    int c2 = 0;
    int delta = 0;
    double scaledDelta = 0; // low 32 bits of delta with 8 more bits; unused
};

// The latest fit of this process, for applyCalibration only; never saved.
extern CalibrationSet activeCalibration;
extern int calibrationEnabled; // 1 once a fit gave a usable delta

// Raw positions at which a controller of this family reports the nine
// targets, row by row from the top left; the calibration screen's point
// check compares touches with them.
extern const int expectedRawPoints[9][2]; // (x, y)

// Calibration units per screen axis: 4096 for UART (1) and PS2 (2), 8192 for
// USB and any other deviceType.
int calibrationScale(int deviceType);

// Fits the n x n grid of raw points (row-major from the top left target;
// rawX, rawY of n*n entries) to the targets, whose positions along either axis
// are given in 1/2048 of the screen, and writes a1..delta and scaledDelta at
// coefficients, which must be the address of the a1 field of a TscConfig.
// A null targets writes nothing, and so does a grid larger than three by
// three when no memory is left for its screen points.
void computeCalibration(int deviceType, int n, const int *targets, const int *rawX,
                        const int *rawY, int *coefficients);

// Fits count points, replaces activeCalibration and calibrationEnabled and
// writes the nine words at coefficients (as computeCalibration). count 0 (or
// less) only clears calibrationEnabled. Returns verifyCalibration over the same points.
int solveCalibration(int count, const int *screenX, const int *screenY, const int *rawX,
                     const int *rawY, int *coefficients);

// Maps a raw point with activeCalibration, in the driver's 32-bit arithmetic;
// negative results become 0. Unchanged while calibrationEnabled is 0.
void applyCalibration(int x, int y, int *outX, int *outY);

// 1 when every mapped raw point lies within sqrt(24) quarter units of its
// screen point (or count <= 0), else 0.
int verifyCalibration(int count, const int *screenX, const int *screenY, const int *rawX,
                      const int *rawY);

// out = determinant of the row-major 3 x 3 matrix m, by the rule of Sarrus in
// a fixed order: where a product exceeds 96 bits, what wraps depends on it.
// out must not be one of the matrix entries.
void determinant3(Int96 &out, const Int96 *const m[9]);
