// Signed 96-bit integers for the calibration fit: a sign word and three
// magnitude words, least significant first. The fit's sums of products and
// 3 x 3 determinants of 16-bit raw points need up to 96 bits, and the results
// must be exact and the same on every machine, so no floating point is used.
//
// Every operation works on the caller's storage and allocates nothing. An
// out argument may be the same object as an operand. Magnitudes wrap modulo
// 2^96; a signed result of zero always has sign 0.
#pragma once

#include <cstdint>

struct Int96 {
    uint32_t sign = 0; // 0 non-negative, 1 negative
    uint32_t w1 = 0;   // magnitude = w1 + w2 * 2^32 + w3 * 2^64
    uint32_t w2 = 0;
    uint32_t w3 = 0;
};

Int96 &int96FromInt(Int96 &target, int32_t v);
int int96IsNonZero(const Int96 &x); // the sign word is not looked at
int int96IsNegative(const Int96 &x);

// Magnitudes only; signs are ignored and out's sign word is left as it was.
int int96MagGreater(const Int96 &a, const Int96 &b);
int int96MagLess(const Int96 &a, const Int96 &b);
void int96MagIncrement(Int96 &x);
Int96 &int96MagAdd(const Int96 &a, const Int96 &b, Int96 &out);
Int96 &int96MagSub(const Int96 &a, const Int96 &b, Int96 &out); // |a| >= |b|

Int96 &int96Add(const Int96 &a, const Int96 &b, Int96 &out);
Int96 &int96Sub(const Int96 &a, const Int96 &b, Int96 &out);

// The full 64-bit product in w1 (low) and w2 (high); w3 and sign 0.
Int96 &mulU32Wide(uint32_t a, uint32_t b, Int96 &out);
Int96 &int96MulInt(int32_t a, int32_t b, Int96 &out);
Int96 &int96Mul(const Int96 &a, const Int96 &b, Int96 &out);

// Turns the magnitude words of a negative x into the 96-bit two's complement
// of its value and returns the fill word (all ones); a non-negative x is left
// as it is and 0 is returned. The sign word keeps its content, so afterwards
// x may only be read word by word.
uint32_t int96ToTwosComplement(Int96 &x);

// Arithmetic right shift by count (>= 0) bits, in place. Leaves x in the two's
// complement form of int96ToTwosComplement.
void int96ShiftRight(Int96 &x, int count);

// out = floor-style quotient with x = out * d + remainder, 0 <= remainder < |d|;
// returns the remainder. d lies in -65536..65536. d = 0 sets every magnitude
// bit of out and returns -1.
int int96DivSmall(const Int96 &x, int32_t d, Int96 &out);

// Position, counted from 1, of the highest set bit of the magnitude; 0 for 0.
int int96BitLength(const Int96 &x);

// x in decimal, with a minus sign when the sign word is set. The text lives
// in one buffer of this process that the next call overwrites.
const char *int96ToDecimal(const Int96 &x);
