#include "calsolver.h"

#include "int96.h"
#include "touchdevice.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

CalibrationSet activeCalibration;
int calibrationEnabled = 0;

const int expectedRawPoints[9][2] = {
    {314, 416},  {2048, 416},  {3760, 416},
    {314, 2048}, {2048, 2048}, {3760, 2048},
    {314, 3714}, {2048, 3714}, {3760, 3714},
};

namespace {

// Magnitude bits that each stored value may keep; the driver's 32-bit
// products and sums rely on them.
constexpr int linearBits = 15;   // a1, b1, a2, b2
constexpr int constantBits = 27; // c1, c2
constexpr int deltaBits = 31;
constexpr int scaledDeltaFractionBits = 8;

// A sum of the normal equations. Its terms are products of two 32-bit ints,
// below 2^62 in magnitude, and there are fewer than 2^31 of them, so it stays
// below 2^93: Int96 additions of the terms would never wrap, and two 64-bit
// words in two's complement give the same exact sum for a fraction of the
// work.
class ExactSum {
public:
    void add(int64_t term)
    {
        const uint64_t low = low_ + static_cast<uint64_t>(term);
        high_ += uint64_t(low < low_) + (term < 0 ? ~uint64_t(0) : 0);
        low_ = low;
    }

    Int96 toInt96() const
    {
        const bool negative = (high_ >> 63) != 0;
        // The magnitude: negate the two's complement words when negative.
        const uint64_t low = negative ? 0 - low_ : low_;
        const uint64_t high = negative ? ~high_ + uint64_t(low_ == 0) : high_;
        Int96 x;
        x.sign = negative ? 1 : 0;
        x.w1 = static_cast<uint32_t>(low);
        x.w2 = static_cast<uint32_t>(low >> 32);
        x.w3 = static_cast<uint32_t>(high);
        return x;
    }

private:
    uint64_t low_ = 0;
    uint64_t high_ = 0;
};

// Cramer's rule for one unknown: the determinant of the matrix with one
// column re-pointed at (r0, r1, r2), which is put back afterwards.
void determinantWithColumn(Int96 &out, const Int96 *matrix[9], int column, const Int96 &r0,
                           const Int96 &r1, const Int96 &r2)
{
    const Int96 *const saved[3] = {matrix[column], matrix[3 + column], matrix[6 + column]};
    matrix[column] = &r0;
    matrix[3 + column] = &r1;
    matrix[6 + column] = &r2;
    determinant3(out, matrix);
    matrix[column] = saved[0];
    matrix[3 + column] = saved[1];
    matrix[6 + column] = saved[2];
}

// The low 32 bits of a value in the two's complement form that
// int96ShiftRight leaves; exact, since the shift made every value fit.
int storedWord(const Int96 &x)
{
    return static_cast<int32_t>(x.w1);
}

// delta with eight more bits below the point, D / 2^(shift - 8), kept as the
// low 32 bits read unsigned. Nothing reads it; a shift below 8 moves D left
// instead so that the same rule holds.
double scaledDeltaOf(Int96 d, int shift)
{
    uint32_t low = 0;
    if (shift >= scaledDeltaFractionBits) {
        int96ShiftRight(d, shift - scaledDeltaFractionBits);
        low = d.w1;
    } else {
        int96ToTwosComplement(d);
        low = static_cast<uint32_t>((uint64_t(d.w2) << 32 | d.w1) << (scaledDeltaFractionBits - shift));
    }
    return static_cast<double>(low);
}

// The nine words go into the record from its a1 field on as one block.
void writeCoefficients(int *coefficients, const CalibrationSet &set)
{
    const int words[7] = {set.a1, set.b1, set.c1, set.a2, set.b2, set.c2, set.delta};
    auto *block = reinterpret_cast<unsigned char *>(coefficients);
    std::memcpy(block, words, sizeof words);
    std::memcpy(block + sizeof words, &set.scaledDelta, sizeof set.scaledDelta);
}

// One axis as the driver maps it: 32-bit products and sums that wrap, then a
// division truncating toward zero.
int mapAxis(int x, int y, int a, int b, int c, int delta)
{
    const int32_t numerator =
        static_cast<int32_t>(uint32_t(x) * uint32_t(a) + uint32_t(c) + uint32_t(y) * uint32_t(b));
    // INT_MIN / -1 overflows; its wrapped quotient is INT_MIN again.
    const int32_t mapped = delta == -1 ? static_cast<int32_t>(0u - uint32_t(numerator))
                                       : numerator / delta;
    return mapped < 0 ? 0 : mapped;
}

// applyCalibration's body, which verifyCalibration runs for every point.
void mapPoint(int x, int y, int *outX, int *outY)
{
    if (!calibrationEnabled) {
        *outX = x;
        *outY = y;
        return;
    }
    const CalibrationSet &c = activeCalibration;
    *outX = mapAxis(x, y, c.a1, c.b1, c.c1, c.delta);
    *outY = mapAxis(x, y, c.a2, c.b2, c.c2, c.delta);
}

} // namespace

int calibrationScale(int deviceType)
{
    return deviceType == UART || deviceType == PS2 ? 4096 : 8192;
}

void computeCalibration(int deviceType, int n, const int *targets, const int *rawX,
                        const int *rawY, int *coefficients)
{
    if (targets == nullptr)
        return;
    const int count = n > 0 ? n * n : 0;
    const uint32_t scale = calibrationScale(deviceType);
    // The calibration screen's three by three grid needs no allocation; a
    // larger one that cannot get its memory leaves the record as it was.
    constexpr int gridPoints = 9;
    int fixedX[gridPoints];
    int fixedY[gridPoints];
    std::unique_ptr<int[]> largeX;
    std::unique_ptr<int[]> largeY;
    int *screenX = fixedX;
    int *screenY = fixedY;
    if (count > gridPoints) {
        largeX.reset(new (std::nothrow) int[count]);
        largeY.reset(new (std::nothrow) int[count]);
        if (!largeX || !largeY)
            return;
        screenX = largeX.get();
        screenY = largeY.get();
    }
    // Point i is the target in column i mod n and row i div n; walking rows
    // and columns spares a division per point. Target positions are in
    // 1/2048 of the screen; 32-bit products.
    for (int row = 0, i = 0; row < n; ++row) {
        const int y = static_cast<int32_t>(scale * uint32_t(targets[row])) >> 11;
        for (int column = 0; column < n; ++column, ++i) {
            screenX[i] = static_cast<int32_t>(scale * uint32_t(targets[column])) >> 11;
            screenY[i] = y;
        }
    }
    solveCalibration(count, screenX, screenY, rawX, rawY, coefficients);
}

int solveCalibration(int count, const int *screenX, const int *screenY, const int *rawX,
                     const int *rawY, int *coefficients)
{
    // A negative count has no points either: nothing to fit, nothing stored.
    if (count <= 0) {
        calibrationEnabled = 0;
        return 1;
    }

    // Sums of the normal equations of the least-squares fit
    // X = a*u + b*v + c (and likewise Y) over the raw points (u, v).
    ExactSum suu, suv, su, svv, sv, sux, svx, sx, suy, svy, sy;
    for (int i = 0; i < count; ++i) {
        const int64_t u = rawX[i];
        const int64_t v = rawY[i];
        const int64_t x = screenX[i];
        const int64_t y = screenY[i];
        suu.add(u * u);
        suv.add(u * v);
        su.add(u);
        svv.add(v * v);
        sv.add(v);
        sux.add(u * x);
        svx.add(v * x);
        sx.add(x);
        suy.add(u * y);
        svy.add(v * y);
        sy.add(y);
    }
    Int96 total;
    int96FromInt(total, count);
    const Int96 sumUU = suu.toInt96(), sumUV = suv.toInt96(), sumU = su.toInt96();
    const Int96 sumVV = svv.toInt96(), sumV = sv.toInt96();
    const Int96 sumUX = sux.toInt96(), sumVX = svx.toInt96(), sumX = sx.toInt96();
    const Int96 sumUY = suy.toInt96(), sumVY = svy.toInt96(), sumY = sy.toInt96();

    // Cramer's rule: each coefficient is its determinant over D.
    const Int96 *matrix[9] = {
        &sumUU, &sumUV, &sumU,
        &sumUV, &sumVV, &sumV,
        &sumU,  &sumV,  &total,
    };
    Int96 d, a1, b1, c1, a2, b2, c2;
    determinant3(d, matrix);
    determinantWithColumn(a1, matrix, 0, sumUX, sumVX, sumX);
    determinantWithColumn(b1, matrix, 1, sumUX, sumVX, sumX);
    determinantWithColumn(c1, matrix, 2, sumUX, sumVX, sumX);
    determinantWithColumn(a2, matrix, 0, sumUY, sumVY, sumY);
    determinantWithColumn(b2, matrix, 1, sumUY, sumVY, sumY);
    determinantWithColumn(c2, matrix, 2, sumUY, sumVY, sumY);

    // Adding D/2 to the constants makes the driver's truncating division
    // round to nearest. D of exact sums is never negative.
    Int96 half;
    int96DivSmall(d, int96IsNegative(d) ? -2 : 2, half);
    int96Add(c1, half, c1);
    int96Add(c2, half, c2);

    // One common power of two keeps the ratios, which are all the map needs,
    // and brings every value into the bits that the driver allows.
    int shift = 0;
    for (const Int96 *linear : {&a1, &b1, &a2, &b2})
        shift = std::max(shift, int96BitLength(*linear) - linearBits);
    for (const Int96 *constant : {&c1, &c2})
        shift = std::max(shift, int96BitLength(*constant) - constantBits);
    shift = std::max(shift, int96BitLength(d) - deltaBits);

    CalibrationSet set;
    set.scaledDelta = scaledDeltaOf(d, shift);
    // A shift by 0 still brings negative values into two's complement form,
    // which storedWord reads.
    for (Int96 *value : {&a1, &a2, &b1, &b2, &c1, &c2, &d})
        int96ShiftRight(*value, shift);
    set.a1 = storedWord(a1);
    set.b1 = storedWord(b1);
    set.c1 = storedWord(c1);
    set.a2 = storedWord(a2);
    set.b2 = storedWord(b2);
    set.c2 = storedWord(c2);
    set.delta = storedWord(d);

    // Points on one line (or all in one place) leave D = 0: no usable map.
    calibrationEnabled = set.delta != 0 ? 1 : 0;
    if (set.delta == 0)
        set.delta = 1;
    activeCalibration = set;
    if (coefficients != nullptr)
        writeCoefficients(coefficients, set);

    return verifyCalibration(count, screenX, screenY, rawX, rawY);
}

void applyCalibration(int x, int y, int *outX, int *outY)
{
    mapPoint(x, y, outX, outY);
}

int verifyCalibration(int count, const int *screenX, const int *screenY, const int *rawX,
                      const int *rawY)
{
    if (count <= 0)
        return 1;
    // Compared in quarter units, which forgives the rounding of the fit.
    constexpr int64_t worstAllowed = 24;
    int64_t worst = 0;
    for (int i = 0; i < count; ++i) {
        int mappedX = 0;
        int mappedY = 0;
        mapPoint(rawX[i], rawY[i], &mappedX, &mappedY);
        const int64_t dx = mappedX / 4 - screenX[i] / 4;
        const int64_t dy = mappedY / 4 - screenY[i] / 4;
        worst = std::max(worst, dx * dx + dy * dy);
    }
    return worst <= worstAllowed ? 1 : 0;
}

void determinant3(Int96 &out, const Int96 *const m[9])
{
    // Each triple product: the first two factors into t, then the third
    // times t. The order fixes how wrapped intermediate values combine.
    Int96 t;
    int96Mul(*m[0], *m[4], t);
    int96Mul(*m[8], t, out);

    int96Mul(*m[3], *m[7], t);
    int96Mul(*m[2], t, t);
    int96Add(out, t, out);

    int96Mul(*m[1], *m[5], t);
    int96Mul(*m[6], t, t);
    int96Add(out, t, out);

    int96Mul(*m[2], *m[4], t);
    int96Mul(*m[6], t, t);
    int96Sub(out, t, out);

    int96Mul(*m[1], *m[3], t);
    int96Mul(*m[8], t, t);
    int96Sub(out, t, out);

    int96Mul(*m[5], *m[7], t);
    int96Mul(*m[0], t, t);
    int96Sub(out, t, out);
}
