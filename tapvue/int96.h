// Signed 96-bit integers for the calibration fit: a sign word and three
// magnitude words, least significant first. The fit's sums of products and
// 3 x 3 determinants of 16-bit raw points need up to 96 bits, and the results
// must be exact and the same on every machine, so no floating point is used.
//
// Every operation works on the caller's storage and allocates nothing. An
// out argument may be the same object as an operand. Magnitudes wrap modulo
// 2^96; a signed result of zero always has sign 0.
//
// The operations that a fit runs by the hundred are defined here, inline:
// a call costs as much as the arithmetic itself, and the compiler cannot
// inline an exported function of position independent code.
#pragma once

#include <cstdint>

struct Int96 {
    uint32_t sign = 0; // 0 non-negative, 1 negative
    uint32_t w1 = 0;   // magnitude = w1 + w2 * 2^32 + w3 * 2^64
    uint32_t w2 = 0;
    uint32_t w3 = 0;
};

inline Int96 &int96FromInt(Int96 &target, int32_t v)
{
    target.sign = v < 0 ? 1 : 0;
    // Through 64 bits so that the most negative int gives 2^31.
    target.w1 = static_cast<uint32_t>(v < 0 ? -static_cast<int64_t>(v) : v);
    target.w2 = 0;
    target.w3 = 0;
    return target;
}

// The sign word is not looked at.
inline int int96IsNonZero(const Int96 &x)
{
    return (x.w1 | x.w2 | x.w3) != 0 ? 1 : 0;
}

inline int int96IsNegative(const Int96 &x)
{
    return x.sign != 0 ? 1 : 0;
}

// Magnitudes only; signs are ignored and out's sign word is left as it was.

inline int int96MagGreater(const Int96 &a, const Int96 &b)
{
    if (a.w3 != b.w3)
        return a.w3 > b.w3 ? 1 : 0;
    if (a.w2 != b.w2)
        return a.w2 > b.w2 ? 1 : 0;
    return a.w1 > b.w1 ? 1 : 0;
}

inline int int96MagLess(const Int96 &a, const Int96 &b)
{
    return int96MagGreater(b, a);
}

inline void int96MagIncrement(Int96 &x)
{
    if (++x.w1 == 0 && ++x.w2 == 0)
        ++x.w3;
}

inline Int96 &int96MagAdd(const Int96 &a, const Int96 &b, Int96 &out)
{
    const uint64_t s1 = uint64_t(a.w1) + b.w1;
    const uint64_t s2 = uint64_t(a.w2) + b.w2 + (s1 >> 32);
    const uint32_t s3 = a.w3 + b.w3 + static_cast<uint32_t>(s2 >> 32);
    out.w1 = static_cast<uint32_t>(s1);
    out.w2 = static_cast<uint32_t>(s2);
    out.w3 = s3;
    return out;
}

// |a| >= |b|: a + ~b + 1, word by word.
inline Int96 &int96MagSub(const Int96 &a, const Int96 &b, Int96 &out)
{
    const uint64_t s1 = uint64_t(a.w1) + uint32_t(~b.w1) + 1;
    const uint64_t s2 = uint64_t(a.w2) + uint32_t(~b.w2) + (s1 >> 32);
    const uint32_t s3 = a.w3 + ~b.w3 + static_cast<uint32_t>(s2 >> 32);
    out.w1 = static_cast<uint32_t>(s1);
    out.w2 = static_cast<uint32_t>(s2);
    out.w3 = s3;
    return out;
}

// The sign of a signed result: a zero magnitude is never negative.
inline void int96SetSign(Int96 &out, bool negative)
{
    out.sign = (negative && int96IsNonZero(out)) ? 1 : 0;
}

// a plus b, where bNegative is the sign that b counts with: int96Add and
// int96Sub in one. With different signs the smaller magnitude comes off the
// greater and the result takes the greater one's sign. Rather than compare
// first, |a| - |b| is formed at once: a borrow out of the top word shows that
// |b| was the greater, and negating the wrapped difference then gives
// |b| - |a|. The words are the same; the fit's signs follow no pattern that
// a branch predictor could learn.
inline Int96 &int96AddSigned(const Int96 &a, const Int96 &b, bool bNegative, Int96 &out)
{
    const bool aNegative = a.sign != 0;
    if (aNegative == bNegative) {
        int96MagAdd(a, b, out);
        int96SetSign(out, aNegative);
        return out;
    }
    const uint64_t s1 = uint64_t(a.w1) + uint32_t(~b.w1) + 1;
    const uint64_t s2 = uint64_t(a.w2) + uint32_t(~b.w2) + (s1 >> 32);
    const uint64_t s3 = uint64_t(a.w3) + uint32_t(~b.w3) + (s2 >> 32);
    const bool bGreater = (s3 >> 32) == 0;
    const uint32_t flip = bGreater ? 0xffffffffu : 0;
    const uint64_t n1 = uint64_t(uint32_t(s1) ^ flip) + (flip & 1);
    const uint64_t n2 = uint64_t(uint32_t(s2) ^ flip) + (n1 >> 32);
    out.w1 = static_cast<uint32_t>(n1);
    out.w2 = static_cast<uint32_t>(n2);
    out.w3 = (uint32_t(s3) ^ flip) + static_cast<uint32_t>(n2 >> 32);
    int96SetSign(out, aNegative != bGreater);
    return out;
}

inline Int96 &int96Add(const Int96 &a, const Int96 &b, Int96 &out)
{
    return int96AddSigned(a, b, b.sign != 0, out);
}

inline Int96 &int96Sub(const Int96 &a, const Int96 &b, Int96 &out)
{
    return int96AddSigned(a, b, b.sign == 0, out);
}

// The full 64-bit product in w1 (low) and w2 (high); w3 and sign 0.
inline Int96 &mulU32Wide(uint32_t a, uint32_t b, Int96 &out)
{
    const uint64_t p = uint64_t(a) * b;
    out.sign = 0;
    out.w1 = static_cast<uint32_t>(p);
    out.w2 = static_cast<uint32_t>(p >> 32);
    out.w3 = 0;
    return out;
}

inline Int96 &int96MulInt(int32_t a, int32_t b, Int96 &out)
{
    const auto magnitude = [](int32_t v) {
        return static_cast<uint32_t>(v < 0 ? -static_cast<int64_t>(v) : v);
    };
    mulU32Wide(magnitude(a), magnitude(b), out);
    int96SetSign(out, (a < 0) != (b < 0));
    return out;
}

inline Int96 &int96Mul(const Int96 &a, const Int96 &b, Int96 &out)
{
    // Schoolbook on 32-bit words, column by column; the partial products
    // above word 3 are never formed, hence the result modulo 2^96. Every
    // operand word is read before out is written, so out may alias a or b.
    const uint64_t p11 = uint64_t(a.w1) * b.w1;
    const uint64_t p12 = uint64_t(a.w1) * b.w2;
    const uint64_t p21 = uint64_t(a.w2) * b.w1;
    const uint64_t column2 = (p11 >> 32) + static_cast<uint32_t>(p12) + static_cast<uint32_t>(p21);
    const uint32_t column3 = static_cast<uint32_t>((p12 >> 32) + (p21 >> 32) + (column2 >> 32))
                             + a.w1 * b.w3 + a.w2 * b.w2 + a.w3 * b.w1;
    const bool negative = (a.sign != 0) != (b.sign != 0);
    out.w1 = static_cast<uint32_t>(p11);
    out.w2 = static_cast<uint32_t>(column2);
    out.w3 = column3;
    int96SetSign(out, negative);
    return out;
}

// Turns the magnitude words of a negative x into the 96-bit two's complement
// of its value and returns the fill word (all ones); a non-negative x is left
// as it is and 0 is returned. The sign word keeps its content, so afterwards
// x may only be read word by word.
inline uint32_t int96ToTwosComplement(Int96 &x)
{
    if (x.sign == 0)
        return 0;
    x.w1 = ~x.w1;
    x.w2 = ~x.w2;
    x.w3 = ~x.w3;
    int96MagIncrement(x);
    return 0xffffffffu;
}

// Arithmetic right shift by count (>= 0) bits, in place. Leaves x in the two's
// complement form of int96ToTwosComplement.
inline void int96ShiftRight(Int96 &x, int count)
{
    const uint32_t fill = int96ToTwosComplement(x);
    const int q = count / 32;
    const int r = count % 32;
    if (q >= 3) {
        x.w1 = x.w2 = x.w3 = fill;
        return;
    }
    // The words continue above w3 with fill words. Each new word is the low
    // half of a 64-bit window over two neighbours, which needs no special
    // case for r = 0.
    const uint32_t words[6] = {x.w1, x.w2, x.w3, fill, fill, fill};
    const auto window = [&](int k) {
        return static_cast<uint32_t>((uint64_t(words[k + 1]) << 32 | words[k]) >> r);
    };
    x.w1 = window(q);
    x.w2 = window(q + 1);
    x.w3 = window(q + 2);
}

// out = floor-style quotient with x = out * d + remainder, 0 <= remainder < |d|;
// returns the remainder. d lies in -65536..65536. d = 0 sets every magnitude
// bit of out and returns -1.
int int96DivSmall(const Int96 &x, int32_t d, Int96 &out);

// Position, counted from 1, of the highest set bit of the magnitude; 0 for 0.
inline int int96BitLength(const Int96 &x)
{
    if (x.w3 != 0)
        return 96 - __builtin_clz(x.w3);
    if (x.w2 != 0)
        return 64 - __builtin_clz(x.w2);
    return x.w1 != 0 ? 32 - __builtin_clz(x.w1) : 0;
}

// x in decimal, with a minus sign when the sign word is set. The text lives
// in one buffer of this process that the next call overwrites.
const char *int96ToDecimal(const Int96 &x);
