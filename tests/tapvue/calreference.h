// An independent exact form of the calibration fit for the tests: the same
// least-squares sums, determinants, rounding term, scaling shift and stored
// words, worked out in __int128, which holds every intermediate value of
// 16-bit raw points exactly.
#pragma once

#include <algorithm>
#include <cstdint>

struct ReferenceFit {
    int a1 = 0;
    int b1 = 0;
    int c1 = 0;
    int a2 = 0;
    int b2 = 0;
    int c2 = 0;
    int delta = 0;
    double scaledDelta = 0;
    int shift = 0;
    bool enabled = false;
    // The exact solution before the shift (constants with the rounding term):
    // coefficient = numerator / d.
    __int128 d = 0;
    __int128 numerators[6] = {}; // a1, b1, c1, a2, b2, c2
};

inline int referenceBitLength(__int128 v)
{
    const unsigned __int128 m = v < 0 ? -static_cast<unsigned __int128>(v) : v;
    const uint64_t high = static_cast<uint64_t>(m >> 64);
    const uint64_t low = static_cast<uint64_t>(m);
    if (high != 0)
        return 128 - __builtin_clzll(high);
    return low != 0 ? 64 - __builtin_clzll(low) : 0;
}

inline __int128 referenceDeterminant(__int128 m0, __int128 m1, __int128 m2, __int128 m3,
                                     __int128 m4, __int128 m5, __int128 m6, __int128 m7,
                                     __int128 m8)
{
    // Cofactor expansion along the first row; exact, so the order is free.
    return m0 * (m4 * m8 - m5 * m7) - m1 * (m3 * m8 - m5 * m6) + m2 * (m3 * m7 - m4 * m6);
}

inline ReferenceFit referenceFit(int count, const int *screenX, const int *screenY,
                                 const int *rawX, const int *rawY)
{
    __int128 suu = 0, suv = 0, su = 0, svv = 0, sv = 0, n = count;
    __int128 sux = 0, svx = 0, sx = 0, suy = 0, svy = 0, sy = 0;
    for (int i = 0; i < count; ++i) {
        const __int128 u = rawX[i], v = rawY[i], x = screenX[i], y = screenY[i];
        suu += u * u;
        suv += u * v;
        su += u;
        svv += v * v;
        sv += v;
        sux += u * x;
        svx += v * x;
        sx += x;
        suy += u * y;
        svy += v * y;
        sy += y;
    }
    ReferenceFit fit;
    fit.d = referenceDeterminant(suu, suv, su, suv, svv, sv, su, sv, n);
    __int128 *num = fit.numerators;
    num[0] = referenceDeterminant(sux, suv, su, svx, svv, sv, sx, sv, n);
    num[1] = referenceDeterminant(suu, sux, su, suv, svx, sv, su, sx, n);
    num[2] = referenceDeterminant(suu, suv, sux, suv, svv, svx, su, sv, sx);
    num[3] = referenceDeterminant(suy, suv, su, svy, svv, sv, sy, sv, n);
    num[4] = referenceDeterminant(suu, suy, su, suv, svy, sv, su, sy, n);
    num[5] = referenceDeterminant(suu, suv, suy, suv, svv, svy, su, sv, sy);

    // Half of D, rounded down for D >= 0 (and up in magnitude otherwise).
    const __int128 half = fit.d >= 0 ? fit.d / 2 : (-fit.d + 1) / 2;
    num[2] += half;
    num[5] += half;

    const int limits[6] = {15, 15, 27, 15, 15, 27};
    int shift = std::max(0, referenceBitLength(fit.d) - 31);
    for (int k = 0; k < 6; ++k)
        shift = std::max(shift, referenceBitLength(num[k]) - limits[k]);
    fit.shift = shift;

    const auto stored = [shift](__int128 v) {
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v >> shift)));
    };
    fit.a1 = stored(num[0]);
    fit.b1 = stored(num[1]);
    fit.c1 = stored(num[2]);
    fit.a2 = stored(num[3]);
    fit.b2 = stored(num[4]);
    fit.c2 = stored(num[5]);
    fit.delta = stored(fit.d);
    // Only the low 32 bits of delta with eight more bits are kept, unsigned.
    const __int128 withFraction = shift >= 8 ? fit.d >> (shift - 8) : fit.d * (__int128(1) << (8 - shift));
    fit.scaledDelta = static_cast<double>(static_cast<uint32_t>(static_cast<uint64_t>(withFraction)));
    fit.enabled = fit.delta != 0;
    if (!fit.enabled)
        fit.delta = 1;
    return fit;
}
