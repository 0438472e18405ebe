/*
 * Checks a sign-and-magnitude 96-bit integer against exact __int128 arithmetic. Each value is
 * built from a sign word and three 32-bit magnitude words given low to high. Table-driven cases
 * pin edge values such as INT_MIN, carries across words and all-ones magnitudes. Seeded
 * QRandomGenerator loops compare add, subtract, multiply and small division over thousands of
 * operands, and several tests pass one object as both input and output. Conversions covered are
 * two's complement form, arithmetic right shift, bit length and decimal text, which comes back in
 * one buffer reused between calls.
 */
#include "int96.h"
#include "int96testutil.h"

#include <QRandomGenerator>
#include <QTest>

#include <climits>

namespace {

// A random signed value with at most maxBits bits of magnitude, the bit count
// itself random so that small and word-boundary values both occur.
__int128 randomValue(QRandomGenerator &rng, int maxBits)
{
    // QRandomGenerator::bounded(n) excludes n, so the bit count runs from 0 up to maxBits
    // inclusive.
    const int bits = rng.bounded(maxBits + 1);
    // Two 64-bit draws fill all 128 bits, so the shift below can keep any number of top bits.
    unsigned __int128 m = static_cast<unsigned __int128>(rng.generate64()) << 64 | rng.generate64();
    // Shifting right by 128 - bits keeps only the top `bits` bits; for bits = 3 the shift is 125,
    // leaving a value below 8. Zero bits is handled apart because shifting a 128-bit value by 128
    // is undefined.
    m = bits == 0 ? 0 : m >> (128 - bits);
    const __int128 v = static_cast<__int128>(m);
    // Callers pass at most 96 bits, so v is never negative before this sign is applied; a zero
    // stays zero either way.
    return rng.bounded(2) != 0 ? -v : v;
}

// Reduces the magnitude modulo 2^96 and keeps the sign, the wrap a sign-and-magnitude 96-bit
// result shows.
__int128 wrap96(__int128 v)
{
    // Negating in unsigned arithmetic avoids signed overflow; the callers' values stay far from
    // the __int128 minimum.
    const unsigned __int128 m = v < 0 ? -static_cast<unsigned __int128>(v) : v;
    const __int128 low = static_cast<__int128>(m & (pow2(96) - 1));
    return v < 0 ? -low : low;
}

} // namespace

class TestInt96 : public QObject {
    Q_OBJECT

private slots:
    void fromInt_data();
    void fromInt();
    void isNonZeroIgnoresSign();
    void magnitudeComparisons_data();
    void magnitudeComparisons();
    void magIncrementCarriesAndWraps();
    void addAndSubAgreeWithExactArithmetic();
    void addAndSubOfOppositesGiveUnsignedZero();
    void magAddDropsCarryButKeepsOutSign();
    void mulU32WideWraps();
    void mulIntSigns_data();
    void mulIntSigns();
    void mulAgreesWithExactArithmetic();
    void mulIntoItsOwnOperand();
    void mulWrapsModulo2To96();
    void toTwosComplement();
    void shiftRight_data();
    void shiftRight();
    void shiftRightOfMinusOneKeepsAllBitsSet();
    void divSmall_data();
    void divSmall();
    void divSmallRandom();
    void divSmallIntoItsOwnOperand();
    void divSmallByZero();
    void bitLength_data();
    void bitLength();
    void toDecimal_data();
    void toDecimal();
    void toDecimalReusesOneBuffer();
};

void TestInt96::fromInt_data()
{
    QTest::addColumn<int>("v");
    QTest::addColumn<Int96>("expected");
    QTest::newRow("zero") << 0 << int96Words(0, 0, 0, 0);
    QTest::newRow("positive") << 12345 << int96Words(0, 12345, 0, 0);
    QTest::newRow("negative") << -7 << int96Words(1, 7, 0, 0);
    QTest::newRow("most negative") << INT_MIN << int96Words(1, 0x80000000u, 0, 0);
    QTest::newRow("most positive") << INT_MAX << int96Words(0, 0x7fffffffu, 0, 0);
}

void TestInt96::fromInt()
{
    QFETCH(int, v);
    QFETCH(Int96, expected);
    // The target starts with every word set, so each expected word proves it was written,
    // including a cleared sign.
    Int96 target = int96Words(1, 9, 9, 9);
    // The function returns its target by reference, which the addresses confirm.
    QCOMPARE(&int96FromInt(target, v), &target);
    QCOMPARE(words(target), words(expected));
    QCOMPARE(int96IsNegative(target), v < 0 ? 1 : 0);
}

void TestInt96::isNonZeroIgnoresSign()
{
    // A zero magnitude carrying sign 1 still counts as zero, while the next check shows it still
    // reports negative.
    QCOMPARE(int96IsNonZero(int96Words(1, 0, 0, 0)), 0);
    QCOMPARE(int96IsNonZero(int96Words(0, 0, 0, 1)), 1);
    QCOMPARE(int96IsNonZero(int96Words(0, 0, 1, 0)), 1);
    QCOMPARE(int96IsNegative(int96Words(1, 0, 0, 0)), 1);
}

void TestInt96::magnitudeComparisons_data()
{
    QTest::addColumn<Int96>("a");
    QTest::addColumn<Int96>("b");
    QTest::addColumn<int>("greater");
    QTest::addColumn<int>("less");
    QTest::newRow("equal") << int96Of(5) << int96Of(5) << 0 << 0;
    QTest::newRow("equal magnitudes, other signs") << int96Of(-5) << int96Of(5) << 0 << 0;
    QTest::newRow("sign ignored") << int96Of(-6) << int96Of(5) << 1 << 0;
    // The high word 1 outweighs all-ones low and middle words, so comparison runs from the high
    // word down.
    QTest::newRow("high word decides") << int96Words(0, 0, 0, 1) << int96Words(0, ~0u, ~0u, 0) << 1 << 0;
    QTest::newRow("middle word decides") << int96Words(0, ~0u, 1, 7) << int96Words(0, 0, 2, 7) << 0 << 1;
    // Read as signed, 0x80000000 would be negative and compare below 1.
    QTest::newRow("words compared unsigned") << int96Words(0, 0x80000000u, 0, 0) << int96Words(0, 1, 0, 0) << 1 << 0;
}

void TestInt96::magnitudeComparisons()
{
    QFETCH(Int96, a);
    QFETCH(Int96, b);
    QFETCH(int, greater);
    QFETCH(int, less);
    QCOMPARE(int96MagGreater(a, b), greater);
    QCOMPARE(int96MagLess(a, b), less);
}

void TestInt96::magIncrementCarriesAndWraps()
{
    // Incrementing carries from the all-ones low word through the middle word into the high word,
    // 5 to 6, and leaves the sign alone.
    Int96 x = int96Words(1, ~0u, ~0u, 5);
    int96MagIncrement(x);
    QCOMPARE(words(x), words(int96Words(1, 0, 0, 6)));

    Int96 top = int96Words(0, ~0u, ~0u, ~0u);
    int96MagIncrement(top);
    // The full 96-bit magnitude wraps to zero.
    QCOMPARE(words(top), words(int96Words(0, 0, 0, 0)));
}

void TestInt96::addAndSubAgreeWithExactArithmetic()
{
    // A fixed seed makes every run draw the same operands, so a failure repeats.
    QRandomGenerator rng(20240501);
    for (int i = 0; i < 5000; ++i) {
        // 94-bit operands keep sums and differences below 2^95, so exact __int128 results never
        // wrap at 96 bits.
        const __int128 a = randomValue(rng, 94);
        const __int128 b = randomValue(rng, 94);
        Int96 sum, difference;
        int96Add(int96Of(a), int96Of(b), sum);
        int96Sub(int96Of(a), int96Of(b), difference);
        QCOMPARE(words(sum), words(int96Of(a + b)));
        QCOMPARE(words(difference), words(int96Of(a - b)));

        // The result may land in either operand.
        Int96 left = int96Of(a);
        // The output here is the first operand, and below it is the second, so each must be read
        // before it is overwritten.
        int96Add(left, int96Of(b), left);
        QCOMPARE(words(left), words(int96Of(a + b)));
        Int96 right = int96Of(b);
        int96Sub(int96Of(a), right, right);
        QCOMPARE(words(right), words(int96Of(a - b)));
    }
}

void TestInt96::addAndSubOfOppositesGiveUnsignedZero()
{
    // Out starts negative, so each check shows a cancelled result gets sign 0 rather than a
    // negative zero.
    Int96 out = int96Words(1, 3, 3, 3);
    int96Add(int96Of(5), int96Of(-5), out);
    QCOMPARE(words(out), words(int96Words(0, 0, 0, 0)));

    out = int96Words(1, 3, 3, 3);
    int96Sub(int96Of(5), int96Of(5), out);
    QCOMPARE(words(out), words(int96Words(0, 0, 0, 0)));

    out = int96Words(1, 3, 3, 3);
    int96Sub(int96Of(-pow2(80)), int96Of(-pow2(80)), out);
    QCOMPARE(words(out), words(int96Words(0, 0, 0, 0)));
}

void TestInt96::magAddDropsCarryButKeepsOutSign()
{
    Int96 out = int96Words(1, 0, 0, 0);
    // 2^96 - 1 plus 2 is 2^96 + 1; the carry out of the high word is dropped, leaving 1, and out
    // keeps the sign it already held.
    int96MagAdd(int96Words(0, ~0u, ~0u, ~0u), int96Words(0, 2, 0, 0), out);
    QCOMPARE(words(out), words(int96Words(1, 1, 0, 0)));

    out = int96Words(1, 0, 0, 0);
    // 2^64 minus 1 borrows through the low and middle words, leaving 2^64 - 1, again under out's
    // old sign.
    int96MagSub(int96Words(0, 0, 0, 1), int96Words(0, 1, 0, 0), out);
    QCOMPARE(words(out), words(int96Words(1, ~0u, ~0u, 0)));
}

void TestInt96::mulU32WideWraps()
{
    Int96 out = int96Words(1, 9, 9, 9);
    // Out starts negative with junk words, and the expected words show the sign is cleared and the
    // high word zeroed.
    mulU32Wide(0xffffffffu, 0xffffffffu, out);
    // 2^64 - 2^33 + 1
    QCOMPARE(words(out), words(int96Words(0, 1, 0xfffffffeu, 0)));
    // 0x10000 squared is 2^32, exactly one in the middle word.
    mulU32Wide(0x10000u, 0x10000u, out);
    QCOMPARE(words(out), words(int96Words(0, 0, 1, 0)));
}

void TestInt96::mulIntSigns_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::newRow("both positive") << 3 << 4;
    QTest::newRow("one negative") << -3 << 4;
    QTest::newRow("both negative") << -3 << -4;
    QTest::newRow("negative times zero") << -5 << 0;
    // INT_MIN squared is 2^62, whose magnitude fits only because the product is formed in 96 bits,
    // not int.
    QTest::newRow("most negative squared") << INT_MIN << INT_MIN;
    QTest::newRow("most negative times most positive") << INT_MIN << INT_MAX;
}

void TestInt96::mulIntSigns()
{
    QFETCH(int, a);
    QFETCH(int, b);
    Int96 out;
    int96MulInt(a, b, out);
    // Expected products come from __int128, where none of these rows can overflow.
    QCOMPARE(words(out), words(int96Of(static_cast<__int128>(a) * b)));
}

void TestInt96::mulAgreesWithExactArithmetic()
{
    QRandomGenerator rng(7);
    for (int i = 0; i < 5000; ++i) {
        // 60 and 36 bits give a product under 2^96, so no wrap occurs, and both operand orders
        // must agree.
        const __int128 a = randomValue(rng, 60);
        const __int128 b = randomValue(rng, 36);
        Int96 product;
        int96Mul(int96Of(a), int96Of(b), product);
        QCOMPARE(words(product), words(int96Of(a * b)));
        int96Mul(int96Of(b), int96Of(a), product);
        QCOMPARE(words(product), words(int96Of(a * b)));
    }
}

void TestInt96::mulIntoItsOwnOperand()
{
    // The determinants pass their temporary as second operand and as out.
    const __int128 a = -(pow2(40) + 12345);
    // Both operands span more than one word, so the check catches a product that writes into t
    // before reading all of it.
    const __int128 old = pow2(33) + 99;
    Int96 t = int96Of(old);
    int96Mul(int96Of(a), t, t);
    QCOMPARE(words(t), words(int96Of(a * old)));

    Int96 first = int96Of(a);
    int96Mul(first, int96Of(old), first);
    QCOMPARE(words(first), words(int96Of(a * old)));

    Int96 square = int96Of(a);
    int96Mul(square, square, square);
    QCOMPARE(words(square), words(int96Of(a * a)));
}

void TestInt96::mulWrapsModulo2To96()
{
    QRandomGenerator rng(11);
    for (int i = 0; i < 2000; ++i) {
        const __int128 a = randomValue(rng, 96);
        const __int128 b = randomValue(rng, 96);
        // The exact product of two 96-bit magnitudes needs 192 bits; its low
        // 96 bits come from the low 96 bits of either factor alone.
        const unsigned __int128 ma = magnitudeOf(int96Of(a));
        const unsigned __int128 mb = magnitudeOf(int96Of(b));
        // Unsigned 128-bit multiplication wraps modulo 2^128, whose low 96 bits match the exact
        // product's.
        const unsigned __int128 low = (ma * mb) & (pow2(96) - 1);
        Int96 product;
        int96Mul(int96Of(a), int96Of(b), product);
        QVERIFY(magnitudeOf(product) == low);
        // A negative sign is expected only when the wrapped magnitude is nonzero and the operand
        // signs differ.
        QCOMPARE(product.sign, (low != 0 && (a < 0) != (b < 0)) ? 1u : 0u);
    }
    Int96 product;
    // -2^64 times 2^32 is -2^96, which wraps to a zero magnitude and must come back unsigned.
    int96Mul(int96Of(-pow2(64)), int96Of(pow2(32)), product);
    QCOMPARE(words(product), words(int96Words(0, 0, 0, 0)));
    int96Mul(int96Of(pow2(50) + 3), int96Of(-pow2(50)), product);
    QVERIFY(valueOf(product) == wrap96(-(pow2(50) + 3) * pow2(50)));
}

void TestInt96::toTwosComplement()
{
    Int96 positive = int96Of(pow2(70) + 5);
    // The return value is the fill word for the sign: 0 for a non-negative value, which is left
    // unchanged.
    QCOMPARE(int96ToTwosComplement(positive), 0u);
    QCOMPARE(words(positive), words(int96Of(pow2(70) + 5)));

    Int96 minusOne = int96Of(-1);
    // For -1 it returns all ones, and the words become the all-ones two's complement pattern while
    // the sign word stays 1.
    QCOMPARE(int96ToTwosComplement(minusOne), 0xffffffffu);
    QCOMPARE(words(minusOne), words(int96Words(1, ~0u, ~0u, ~0u)));

    Int96 negative = int96Of(-(pow2(64) + 2));
    int96ToTwosComplement(negative);
    QCOMPARE(negative.sign, 1u);
    QVERIFY(twosComplementValueOf(negative) == -(pow2(64) + 2));
}

void TestInt96::shiftRight_data()
{
    QTest::addColumn<Int96>("x");
    QTest::addColumn<int>("count");
    QTest::addColumn<Int96>("expected"); // words in two's complement form

    // 2^64 + 5 shifted by 32 is 2^32, one in the middle word; the 5 falls off.
    QTest::newRow("2^64 + 5 by 32") << int96Of(pow2(64) + 5) << 32 << int96Words(0, 0, 1, 0);
    QTest::newRow("2^64 by 64") << int96Of(pow2(64)) << 64 << int96Words(0, 1, 0, 0);
    QTest::newRow("by 0") << int96Of(pow2(90) + 7) << 0 << int96Of(pow2(90) + 7);
    // 2^95 + 2^40 shifted by 37 is 2^58 + 2^3, moving bits across both word boundaries.
    QTest::newRow("across words") << int96Of(pow2(95) + pow2(40)) << 37 << int96Of(pow2(58) + 8);
    QTest::newRow("non-negative by 96") << int96Of(pow2(95) + 1) << 96 << int96Words(0, 0, 0, 0);
    QTest::newRow("non-negative by 200") << int96Of(12345) << 200 << int96Words(0, 0, 0, 0);
    // Arithmetic shifts round toward minus infinity.
    QTest::newRow("-5 by 1") << int96Of(-5) << 1 << int96Words(1, 0xfffffffdu, ~0u, ~0u);
    // -2^64 shifted by 33 is -2^31, a low word of 0x80000000 with the higher words sign-filled.
    QTest::newRow("-2^64 by 33") << int96Of(-pow2(64)) << 33 << int96Words(1, 0x80000000u, ~0u, ~0u);
    QTest::newRow("negative by 96") << int96Of(-pow2(80)) << 96 << int96Words(1, ~0u, ~0u, ~0u);
}

void TestInt96::shiftRight()
{
    QFETCH(Int96, x);
    QFETCH(int, count);
    QFETCH(Int96, expected);
    const __int128 before = valueOf(x);
    int96ShiftRight(x, count);
    QCOMPARE(words(x), words(expected));
    // The guard keeps the __int128 shift count well inside its 128-bit width; larger counts rely
    // on the expected words alone.
    if (count < 96)
        QVERIFY(twosComplementValueOf(x) == (before >> count));
}

void TestInt96::shiftRightOfMinusOneKeepsAllBitsSet()
{
    // Counts from 0 to 200 cover no shift, shifts inside a word, across words, and past the full
    // width.
    for (int count = 0; count <= 200; ++count) {
        Int96 x = int96Of(-1);
        int96ShiftRight(x, count);
        QCOMPARE(words(x), words(int96Words(1, ~0u, ~0u, ~0u)));
    }
}

void TestInt96::divSmall_data()
{
    QTest::addColumn<Int96>("x");
    QTest::addColumn<int>("d");
    QTest::addColumn<Int96>("quotient");
    QTest::addColumn<int>("remainder");
    QTest::newRow("7 / 2") << int96Of(7) << 2 << int96Of(3) << 1;
    // Quotients round so the remainder is never negative: -7 = -4 * 2 + 1, and 7 = -3 * -2 + 1.
    QTest::newRow("-7 / 2") << int96Of(-7) << 2 << int96Of(-4) << 1;
    QTest::newRow("-8 / 2") << int96Of(-8) << 2 << int96Of(-4) << 0;
    QTest::newRow("7 / -2") << int96Of(7) << -2 << int96Of(-3) << 1;
    QTest::newRow("-7 / -2") << int96Of(-7) << -2 << int96Of(4) << 1;
    QTest::newRow("-8 / -2") << int96Of(-8) << -2 << int96Of(4) << 0;
    // 1 = 0 * -2 + 1, and the zero quotient must carry sign 0.
    QTest::newRow("1 / -2 gives unsigned zero") << int96Of(1) << -2 << int96Of(0) << 1;
    QTest::newRow("2^95 / 65536") << int96Of(pow2(95) + 65535) << 65536 << int96Of(pow2(79)) << 65535;
    // (2^79 + 1) * -65536 is -2^95 - 65536, so adding the remainder 65535 gives back -2^95 - 1.
    QTest::newRow("-(2^95) / -65536") << int96Of(-pow2(95) - 1) << -65536 << int96Of(pow2(79) + 1) << 65535;
    QTest::newRow("top / 65535") << int96Of(pow2(96) - 1) << 65535
                                 << int96Of((pow2(96) - 1) / 65535) << int((pow2(96) - 1) % 65535);
}

void TestInt96::divSmall()
{
    QFETCH(Int96, x);
    QFETCH(int, d);
    QFETCH(Int96, quotient);
    QFETCH(int, remainder);
    Int96 out;
    QCOMPARE(int96DivSmall(x, d, out), remainder);
    QCOMPARE(words(out), words(quotient));
}

void TestInt96::divSmallRandom()
{
    QRandomGenerator rng(3);
    for (int i = 0; i < 5000; ++i) {
        const __int128 x = randomValue(rng, 95);
        // Divisors span -65536 to 65536; zero, whose failure case is tested on its own, is
        // replaced by 65536.
        int d = rng.bounded(-65536, 65537);
        if (d == 0)
            d = 65536;
        Int96 q;
        const int r = int96DivSmall(int96Of(x), d, q);
        // The remainder must lie in [0, |d|) and rebuild x exactly with the quotient.
        QVERIFY(r >= 0 && r < std::abs(d));
        QVERIFY(valueOf(q) * d + r == x);
        // Rebuilding q from its own value rejects a zero quotient that still carries sign 1.
        QCOMPARE(words(q), words(int96Of(valueOf(q))));
    }
}

void TestInt96::divSmallIntoItsOwnOperand()
{
    // -(2^70 + 11) = -(2^70 + 15) / 10 * 10 + 5, as 2^70 ends in 4.
    const __int128 value = -(pow2(70) + 11);
    Int96 x = int96Of(value);
    QCOMPARE(int96DivSmall(x, 10, x), 5);
    // value - 5 is a multiple of 10, so __int128's truncating division gives the exact quotient.
    QCOMPARE(words(x), words(int96Of((value - 5) / 10)));
}

void TestInt96::divSmallByZero()
{
    Int96 out = int96Words(1, 0, 0, 0);
    // A zero divisor returns -1 and leaves out as sign 1 with all magnitude words set.
    QCOMPARE(int96DivSmall(int96Of(12345), 0, out), -1);
    QCOMPARE(words(out), words(int96Words(1, ~0u, ~0u, ~0u)));
}

void TestInt96::bitLength_data()
{
    QTest::addColumn<Int96>("x");
    QTest::addColumn<int>("bits");
    QTest::newRow("zero") << int96Of(0) << 0;
    QTest::newRow("one") << int96Of(1) << 1;
    // Bit length measures the magnitude only, so -1 counts one bit and zero counts none.
    QTest::newRow("minus one") << int96Of(-1) << 1;
    QTest::newRow("2^31") << int96Of(pow2(31)) << 32;
    // 2^32 needs the low bit of the middle word, 33 bits.
    QTest::newRow("2^32") << int96Of(pow2(32)) << 33;
    QTest::newRow("2^64 - 1") << int96Of(pow2(64) - 1) << 64;
    QTest::newRow("2^96 - 1") << int96Of(pow2(96) - 1) << 96;
}

void TestInt96::bitLength()
{
    QFETCH(Int96, x);
    QFETCH(int, bits);
    QCOMPARE(int96BitLength(x), bits);
}

void TestInt96::toDecimal_data()
{
    QTest::addColumn<Int96>("x");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << int96Of(0) << "0";
    QTest::newRow("negative") << int96Of(-12345) << "-12345";
    QTest::newRow("2^64") << int96Of(pow2(64)) << "18446744073709551616";
    QTest::newRow("largest") << int96Of(pow2(96) - 1) << "79228162514264337593543950335";
    QTest::newRow("most negative") << int96Of(-(pow2(96) - 1)) << "-79228162514264337593543950335";
}

void TestInt96::toDecimal()
{
    QFETCH(Int96, x);
    QFETCH(QString, text);
    // The copy checks that conversion leaves its argument unchanged.
    const Int96 before = x;
    QCOMPARE(QString::fromLatin1(int96ToDecimal(x)), text);
    QCOMPARE(words(x), words(before));
}

void TestInt96::toDecimalReusesOneBuffer()
{
    const char *first = int96ToDecimal(int96Of(-(pow2(96) - 1)));
    const char *second = int96ToDecimal(int96Of(7));
    // Both calls return the same buffer, so text from one call must be copied before the next call
    // overwrites it.
    QVERIFY(second == first); // the same buffer, now holding the new text
    QCOMPARE(QString::fromLatin1(first), QStringLiteral("7"));
}

// No QApplication is created, as these tests use no widgets or event loop.
QTEST_APPLESS_MAIN(TestInt96)
#include "tst_int96.moc"
