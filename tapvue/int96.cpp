// The two operations that run once per fit or not at all; the rest are
// inline in the header.
#include "int96.h"

#include <cstring>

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
        int96SetSign(out, d < 0);
    } else {
        // Floor toward minus infinity for a positive divisor, so that the
        // remainder is never negative.
        if (remainder != 0) {
            int96MagIncrement(out);
            remainder = divisor - remainder;
        }
        int96SetSign(out, d > 0);
    }
    return static_cast<int>(remainder);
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
