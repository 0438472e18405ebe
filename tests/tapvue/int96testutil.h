// Conversions between Int96 and __int128 for the tests, and a printable form
// of the four words for QCOMPARE.
#pragma once

#include "int96.h"

#include <QList>
#include <QMetaType>

Q_DECLARE_METATYPE(Int96)

// Sign and magnitude of v, |v| < 2^96.
inline Int96 int96Of(__int128 v)
{
    const unsigned __int128 m = v < 0 ? -static_cast<unsigned __int128>(v) : v;
    Int96 x;
    x.sign = v < 0 ? 1 : 0;
    x.w1 = static_cast<uint32_t>(m);
    x.w2 = static_cast<uint32_t>(m >> 32);
    x.w3 = static_cast<uint32_t>(m >> 64);
    return x;
}

inline Int96 int96Words(uint32_t sign, uint32_t w1, uint32_t w2, uint32_t w3)
{
    Int96 x;
    x.sign = sign;
    x.w1 = w1;
    x.w2 = w2;
    x.w3 = w3;
    return x;
}

inline unsigned __int128 magnitudeOf(const Int96 &x)
{
    return static_cast<unsigned __int128>(x.w3) << 64 | static_cast<unsigned __int128>(x.w2) << 32
           | x.w1;
}

// The signed value of a sign-magnitude Int96.
inline __int128 valueOf(const Int96 &x)
{
    const __int128 m = static_cast<__int128>(magnitudeOf(x));
    return x.sign != 0 ? -m : m;
}

// The signed value of the three words read as 96-bit two's complement.
inline __int128 twosComplementValueOf(const Int96 &x)
{
    const __int128 m = static_cast<__int128>(magnitudeOf(x));
    return (x.w3 & 0x80000000u) != 0 ? m - (static_cast<__int128>(1) << 96) : m;
}

inline QList<quint32> words(const Int96 &x)
{
    return {x.sign, x.w1, x.w2, x.w3};
}

inline constexpr __int128 pow2(int bits)
{
    return static_cast<__int128>(1) << bits;
}
