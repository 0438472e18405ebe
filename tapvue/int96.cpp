#include "int96.h"

#include <cstring>

namespace {

uint32_t lowWord(uint64_t v) { return static_cast<uint32_t>(v); }
uint32_t highWord(uint64_t v) { return static_cast<uint32_t>(v >> 32); }

// The bodies of the operations that others here build on, kept internal so
// that the compiler may inline them (exported functions of position
// independent code may not be).
bool isNonZero(const Int96 &x)
{
    return (x.w1 | x.w2 | x.w3) != 0;
}

bool magGreater(const Int96 &a, const Int96 &b)
{
    if (a.w3 != b.w3)
        return a.w3 > b.w3;
    if (a.w2 != b.w2)
        return a.w2 > b.w2;
    return a.w1 > b.w1;
}

void magAdd(const Int96 &a, const Int96 &b, Int96 &out)
{
    const uint64_t s1 = uint64_t(a.w1) + b.w1;
    const uint64_t s2 = uint64_t(a.w2) + b.w2 + highWord(s1);
    const uint32_t s3 = a.w3 + b.w3 + highWord(s2);
    out.w1 = lowWord(s1);
    out.w2 = lowWord(s2);
    out.w3 = s3;
}

void magSub(const Int96 &a, const Int96 &b, Int96 &out)
{
    // a + ~b + 1, word by word.
    const uint64_t s1 = uint64_t(a.w1) + uint32_t(~b.w1) + 1;
    const uint64_t s2 = uint64_t(a.w2) + uint32_t(~b.w2) + highWord(s1);
    const uint32_t s3 = a.w3 + ~b.w3 + highWord(s2);
    out.w1 = lowWord(s1);
    out.w2 = lowWord(s2);
    out.w3 = s3;
}

void setSignNonZero(Int96 &out, bool negative)
{
    out.sign = (negative && isNonZero(out)) ? 1 : 0;
}

// Shared by int96Add and int96Sub once the effective sign of b is known.
Int96 &addSigned(const Int96 &a, const Int96 &b, bool bNegative, Int96 &out)
{
    const bool aNegative = a.sign != 0;
    if (aNegative == bNegative) {
        magAdd(a, b, out);
        setSignNonZero(out, aNegative);
    } else if (magGreater(a, b)) {
        magSub(a, b, out);
        setSignNonZero(out, aNegative);
    } else {
        magSub(b, a, out);
        setSignNonZero(out, !aNegative);
    }
    return out;
}

} // namespace

Int96 &int96FromInt(Int96 &target, int32_t v)
{
    target.sign = v < 0 ? 1 : 0;
    // Through 64 bits so that the most negative int gives 2^31.
    target.w1 = static_cast<uint32_t>(v < 0 ? -static_cast<int64_t>(v) : v);
    target.w2 = 0;
    target.w3 = 0;
    return target;
}

int int96IsNonZero(const Int96 &x)
{
    return isNonZero(x) ? 1 : 0;
}

int int96IsNegative(const Int96 &x)
{
    return x.sign != 0 ? 1 : 0;
}

int int96MagGreater(const Int96 &a, const Int96 &b)
{
    return magGreater(a, b) ? 1 : 0;
}

int int96MagLess(const Int96 &a, const Int96 &b)
{
    return magGreater(b, a) ? 1 : 0;
}

void int96MagIncrement(Int96 &x)
{
    if (++x.w1 == 0 && ++x.w2 == 0)
        ++x.w3;
}

Int96 &int96MagAdd(const Int96 &a, const Int96 &b, Int96 &out)
{
    magAdd(a, b, out);
    return out;
}

Int96 &int96MagSub(const Int96 &a, const Int96 &b, Int96 &out)
{
    magSub(a, b, out);
    return out;
}

Int96 &int96Add(const Int96 &a, const Int96 &b, Int96 &out)
{
    return addSigned(a, b, b.sign != 0, out);
}

Int96 &int96Sub(const Int96 &a, const Int96 &b, Int96 &out)
{
    return addSigned(a, b, b.sign == 0, out);
}

Int96 &mulU32Wide(uint32_t a, uint32_t b, Int96 &out)
{
    const uint64_t p = uint64_t(a) * b;
    out.sign = 0;
    out.w1 = lowWord(p);
    out.w2 = highWord(p);
    out.w3 = 0;
    return out;
}

Int96 &int96MulInt(int32_t a, int32_t b, Int96 &out)
{
    const auto magnitude = [](int32_t v) {
        return static_cast<uint32_t>(v < 0 ? -static_cast<int64_t>(v) : v);
    };
    mulU32Wide(magnitude(a), magnitude(b), out);
    setSignNonZero(out, (a < 0) != (b < 0));
    return out;
}

Int96 &int96Mul(const Int96 &a, const Int96 &b, Int96 &out)
{
    // Schoolbook on 32-bit words, column by column; the partial products
    // above word 3 are never formed, hence the result modulo 2^96. Every
    // operand word is read before out is written, so out may alias a or b.
    const uint64_t p11 = uint64_t(a.w1) * b.w1;
    const uint64_t p12 = uint64_t(a.w1) * b.w2;
    const uint64_t p21 = uint64_t(a.w2) * b.w1;
    const uint64_t column2 = uint64_t(highWord(p11)) + lowWord(p12) + lowWord(p21);
    const uint32_t column3 = highWord(p12) + highWord(p21) + highWord(column2)
                             + a.w1 * b.w3 + a.w2 * b.w2 + a.w3 * b.w1;
    const bool negative = (a.sign != 0) != (b.sign != 0);
    out.w1 = lowWord(p11);
    out.w2 = lowWord(column2);
    out.w3 = column3;
    setSignNonZero(out, negative);
    return out;
}

uint32_t int96ToTwosComplement(Int96 &x)
{
    if (x.sign == 0)
        return 0;
    x.w1 = ~x.w1;
    x.w2 = ~x.w2;
    x.w3 = ~x.w3;
    int96MagIncrement(x);
    return 0xffffffffu;
}

void int96ShiftRight(Int96 &x, int count)
{
    const uint32_t fill = int96ToTwosComplement(x);
    const int q = count / 32;
    const int r = count % 32;
    if (q >= 3) {
        x.w1 = x.w2 = x.w3 = fill;
        return;
    }
    const uint32_t words[6] = {x.w1, x.w2, x.w3, fill, fill, fill};
    uint32_t shifted[3];
    for (int k = 0; k < 3; ++k) {
        const uint32_t low = words[k + q];
        const uint32_t high = words[k + q + 1];
        shifted[k] = r == 0 ? low : (low >> r) | (high << (32 - r));
    }
    x.w1 = shifted[0];
    x.w2 = shifted[1];
    x.w3 = shifted[2];
}

int int96DivSmall(const Int96 &x, int32_t d, Int96 &out)
{
    if (d == 0) {
        out.w1 = out.w2 = out.w3 = 0xffffffffu;
        return -1;
    }
    const uint32_t divisor = static_cast<uint32_t>(d < 0 ? -static_cast<int64_t>(d) : d);
    // Long division a word at a time; the remainder stays below 2^16, so each
    // step fits in 64 bits.
    uint64_t remainder = 0;
    uint32_t quotient[3];
    const uint32_t words[3] = {x.w1, x.w2, x.w3};
    for (int k = 2; k >= 0; --k) {
        const uint64_t t = (remainder << 32) | words[k];
        quotient[k] = static_cast<uint32_t>(t / divisor);
        remainder = t % divisor;
    }
    const bool xNegative = x.sign != 0;
    out.w1 = quotient[0];
    out.w2 = quotient[1];
    out.w3 = quotient[2];
    if (!xNegative) {
        setSignNonZero(out, d < 0);
    } else {
        // Floor toward minus infinity for a positive divisor, so that the
        // remainder is never negative.
        if (remainder != 0) {
            int96MagIncrement(out);
            remainder = divisor - remainder;
        }
        setSignNonZero(out, d > 0);
    }
    return static_cast<int>(remainder);
}

int int96BitLength(const Int96 &x)
{
    const uint32_t words[3] = {x.w1, x.w2, x.w3};
    for (int k = 2; k >= 0; --k) {
        if (words[k] != 0)
            return 32 * k + 32 - __builtin_clz(words[k]);
    }
    return 0;
}

const char *int96ToDecimal(const Int96 &x)
{
    // 29 digits of 2^96 - 1, a minus sign and the NUL fit.
    static char buffer[32];
    char *const end = buffer + sizeof buffer - 1;
    *end = '\0';
    char *digits = end;
    Int96 rest = x;
    rest.sign = 0;
    while (int96IsNonZero(rest))
        *--digits = static_cast<char>('0' + int96DivSmall(rest, 10, rest));
    char *text = buffer;
    if (x.sign != 0)
        *text++ = '-';
    if (digits == end)
        *--digits = '0';
    std::memmove(text, digits, end - digits + 1);
    return buffer;
}
