/*
 * Checks the touch calibration solver against an exact 128-bit least-squares reference
 * (referenceFit) and checks the map it stores and applies. computeCalibration and solveCalibration
 * write seven words through a pointer to a record's a1 and set scaledDelta. The same set goes into
 * the global activeCalibration, and calibrationEnabled is set or cleared. init resets both globals
 * before each test. Records start from a sentinel, so a write outside the coefficient block shows.
 * checkFit compares a solved grid word for word with the reference, then bounds how far the stored
 * map lands from the exact map and from the targets.
 */
#include "calgrid.h"
#include "calreference.h"
#include "calsolver.h"
#include "touchdevice.h"

#include <QList>
#include <QTest>

#include <cstring>

// Lets CalScenario be a QTest data column, which edgeCalibrations_data needs.
Q_DECLARE_METATYPE(CalScenario)

namespace {

// A record whose every field outside the coefficient block holds a value of
// its own, so that a write beyond the block shows.
TscConfig sentinelRecord()
{
    TscConfig c;
    // Zeroing first also fills any padding and every field not set below, so copies and
    // comparisons of the sentinel give the same result each time.
    std::memset(&c, 0, sizeof c);
    c.Calibrated = 0x11;
    // The coefficient block gets a fill value. Tests that expect the solver to leave the record
    // alone compare against these words.
    c.a1 = c.b1 = c.c1 = c.a2 = c.b2 = c.c2 = c.delta = 0x5a5a5a5a;
    // A negative, non-integer scaledDelta that the solver produces in none of these tests, so its
    // survival shows that scaledDelta was not written.
    c.scaledDelta = -1234.5;
    c.deviceType = 0x22;
    c.dataformat = 0x33;
    c.stabilityRange = 0x44;
    std::strcpy(c.APPath, "/opt/zrv");
    c.CalPChk = 0x55;
    c.LeavebyBack = 0x66;
    c.XYSwap = 0x77;
    return c;
}

// Covers only the fields outside the coefficient block and scaledDelta; tests compare those
// separately.
bool outsideBlockUntouched(const TscConfig &c)
{
    return c.Calibrated == 0x11 && c.deviceType == 0x22 && c.dataformat == 0x33
           && c.stabilityRange == 0x44 && std::strcmp(c.APPath, "/opt/zrv") == 0
           && c.CalPChk == 0x55 && c.LeavebyBack == 0x66 && c.XYSwap == 0x77;
}

// The three overloads return the seven words in the same order, so QCOMPARE can match a record,
// the active set and a reference directly.
QList<int> coefficientsOf(const TscConfig &c)
{
    return {c.a1, c.b1, c.c1, c.a2, c.b2, c.c2, c.delta};
}

QList<int> coefficientsOf(const CalibrationSet &c)
{
    return {c.a1, c.b1, c.c1, c.a2, c.b2, c.c2, c.delta};
}

QList<int> coefficientsOf(const ReferenceFit &f)
{
    return {f.a1, f.b1, f.c1, f.a2, f.b2, f.c2, f.delta};
}

// Point i of the nine-point screen is column i % 3 and row i / 3, in row-major order.
struct RawGrid {
    int x[9];
    int y[9];
};

RawGrid expectedGrid()
{
    RawGrid g;
    for (int i = 0; i < 9; ++i) {
        g.x[i] = expectedRawPoints[i][0];
        g.y[i] = expectedRawPoints[i][1];
    }
    return g;
}

// The fit that computeCalibration should store for deviceType.
ReferenceFit referenceFor(int deviceType, const int *rawX, const int *rawY)
{
    // The targets are on a 2048 base: (scale * t) >> 11 doubles t for scale 4096 and quadruples it
    // for 8192.
    const int scale = calibrationScale(deviceType);
    int screenX[9];
    int screenY[9];
    for (int i = 0; i < 9; ++i) {
        screenX[i] = (scale * targetPos[i % 3]) >> 11;
        screenY[i] = (scale * targetPos[i / 3]) >> 11;
    }
    // The reference works on the same nine screen and raw points that computeCalibration derives
    // from targetPos.
    return referenceFit(9, screenX, screenY, rawX, rawY);
}

TscConfig computeInto(int deviceType, const int *rawX, const int *rawY)
{
    TscConfig record = sentinelRecord();
    // Grid size 3 means nine points. The solver writes a1 onward through this pointer, so it
    // depends on the block being laid out from a1 within TscConfig.
    computeCalibration(deviceType, 3, targetPos, rawX, rawY, &record.a1);
    return record;
}

void setActive(const QList<int> &c, int enabled)
{
    // Writes the global directly, without the solver, so that apply and verify see exactly these
    // words; c must hold seven entries.
    activeCalibration.a1 = c[0];
    activeCalibration.b1 = c[1];
    activeCalibration.c1 = c[2];
    activeCalibration.a2 = c[3];
    activeCalibration.b2 = c[4];
    activeCalibration.c2 = c[5];
    activeCalibration.delta = c[6];
    calibrationEnabled = enabled;
}

// The stored map, evaluated exactly: what the coefficients say, apart from
// any 32-bit wrap of the driver's arithmetic.
int64_t mapExactly(int64_t a, int64_t b, int64_t c, int64_t delta, int x, int y)
{
    // 64-bit arithmetic does not wrap for these inputs. The division truncates toward zero, as the
    // driver's integer division does.
    return (a * x + b * y + c) / delta;
}

} // namespace

class TestCalSolver : public QObject {
    Q_OBJECT

private slots:
    void init();
    void scaleByInterface_data();
    void scaleByInterface();
    void expectedRawPoints_data();
    void expectedRawPoints();
    void usbKeepsLinearCoefficientsAndHalvesDelta();
    void threePointsGiveNegativeCoefficients();
    void scaledDeltaKeepsLow32Bits();
    void identicalPointsDisableTheFit();
    void collinearPointsDisableTheFit();
    void noPointsOnlyClearTheFlag();
    void nullTargetsChangeNothing();
    void fourByFourGrid();
    void edgeCalibrations_data();
    void edgeCalibrations();
    void randomCalibrationsMatchExactReference();
    void rawValuesOutside16Bits_data();
    void rawValuesOutside16Bits();
    void applyCalibration_data();
    void applyCalibration();
    void applyIsIdentityWhileDisabled();
    void verifyCalibration_data();
    void verifyCalibration();

private:
    // Compares what computeCalibration stored (and kept as the active set)
    // with the reference, and how close the stored map lands to the exact
    // least-squares map and, unless residual is negative, to the targets,
    // which the exact map may miss by residual.
    void checkFit(int deviceType, const CalGrid &grid, double residual);
    // Gives -1 for spans too narrow to bound the target miss; checkFit then checks only against
    // the exact map.
    static double residualOf(const CalScenario &s);
    // Both fields keep the largest value seen across every checkFit call of the test object. Only
    // calls with a nonnegative residual update them.
    double worstPrecision = 0;
    double worstMiss = 0;
};

void TestCalSolver::init()
{
    // The solver tests read calibrationEnabled and activeCalibration, so a value left by an
    // earlier test would pass or fail them wrongly.
    activeCalibration = CalibrationSet();
    calibrationEnabled = 0;
}

void TestCalSolver::scaleByInterface_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("scale");
    // Only UART and PS2 get 4096. USB, unknown and negative types all fall to 8192.
    QTest::newRow("USB") << int(USB) << 8192;
    QTest::newRow("UART") << int(UART) << 4096;
    QTest::newRow("PS2") << int(PS2) << 4096;
    QTest::newRow("unknown 3") << 3 << 8192;
    QTest::newRow("negative") << -1 << 8192;
}

void TestCalSolver::scaleByInterface()
{
    QFETCH(int, deviceType);
    QFETCH(int, scale);
    QCOMPARE(calibrationScale(deviceType), scale);

    // The scale decides the fit: every interface it shares a scale with
    // stores the same coefficients.
    const RawGrid g = expectedGrid();
    const TscConfig record = computeInto(deviceType, g.x, g.y);
    // Solves the same grid with a known interface of the same scale; equal words show that the
    // scale alone decides the fit.
    const TscConfig same = computeInto(scale == 4096 ? int(UART) : int(USB), g.x, g.y);
    QCOMPARE(coefficientsOf(record), coefficientsOf(same));
}

void TestCalSolver::expectedRawPoints_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("shift");
    // Worked out by hand-checked exact arithmetic outside this code.
    QTest::addColumn<QList<int>>("coefficients");
    // The two sets share a1, b1, a2 and b2. USB's delta is the serial delta halved (19031 / 2 =
    // 9515), and its shift is one bit larger.
    const QList<int> serial{20356, 0, -2567901, 0, 21269, -4828024, 19031};
    const QList<int> usb{20356, 0, -2572658, 0, 21269, -4832782, 9515};
    QTest::newRow("UART") << int(UART) << 37 << serial;
    QTest::newRow("PS2") << int(PS2) << 37 << serial;
    QTest::newRow("USB") << int(USB) << 38 << usb;
    QTest::newRow("unknown interface") << 7 << 38 << usb;
}

void TestCalSolver::expectedRawPoints()
{
    QFETCH(int, deviceType);
    QFETCH(int, shift);
    QFETCH(QList<int>, coefficients);
    const RawGrid g = expectedGrid();
    const TscConfig record = computeInto(deviceType, g.x, g.y);
    QCOMPARE(coefficientsOf(record), coefficients);
    QCOMPARE(referenceFor(deviceType, g.x, g.y).shift, shift);
    QCOMPARE(calibrationEnabled, 1);
    QVERIFY(outsideBlockUntouched(record));
    // delta with eight more bits: the same value to within its last place.
    QCOMPARE(int64_t(record.scaledDelta) >> 8, int64_t(record.delta));

    // b1 and a2 are zero, so screen x depends only on raw x and screen y only on raw y for these
    // points.
    QCOMPARE(record.b1, 0);
    QCOMPARE(record.a2, 0);
    QVERIFY(record.a1 > 0);
    QVERIFY(record.b2 > 0);
    QVERIFY(record.delta > 0);
    QVERIFY(record.c1 < 0);
    QVERIFY(record.c2 < 0);

    // The outer rows and columns are not evenly spaced, so the best fit
    // misses the targets by up to 13 units (26 on the finer USB scale).
    CalGrid grid;
    const int scale = calibrationScale(deviceType);
    for (int i = 0; i < 9; ++i) {
        grid.rawX[i] = g.x[i];
        grid.rawY[i] = g.y[i];
        grid.screenX[i] = (scale * targetPos[i % 3]) >> 11;
        grid.screenY[i] = (scale * targetPos[i / 3]) >> 11;
    }
    // The allowed miss is 13 for UART and PS2 and 26 for USB's scale of 8192.
    checkFit(deviceType, grid, 13.0 * scale / 4096);
}

void TestCalSolver::usbKeepsLinearCoefficientsAndHalvesDelta()
{
    const RawGrid g = expectedGrid();
    const TscConfig uart = computeInto(UART, g.x, g.y);
    const TscConfig usb = computeInto(USB, g.x, g.y);
    QCOMPARE(usb.a1, uart.a1);
    QCOMPARE(usb.b1, uart.b1);
    QCOMPARE(usb.a2, uart.a2);
    QCOMPARE(usb.b2, uart.b2);
    // A delta of 1 would halve to 0, so the check needs delta above 1 to mean anything.
    QVERIFY(uart.delta > 1);
    QCOMPARE(usb.delta, uart.delta / 2);
}

void TestCalSolver::threePointsGiveNegativeCoefficients()
{
    // The raw points (0,0), (1,0) and (0,1) map to (5,5), (3,5) and (5,2). So x = 5 - 2*rawX and y
    // = 5 - 3*rawY, with delta 1.
    const int rawX[] = {0, 1, 0};
    const int rawY[] = {0, 0, 1};
    const int screenX[] = {5, 3, 5};
    const int screenY[] = {5, 5, 2};
    TscConfig record = sentinelRecord();
    // The fit is exact, so verification passes.
    QCOMPARE(solveCalibration(3, screenX, screenY, rawX, rawY, &record.a1), 1);
    QCOMPARE(coefficientsOf(record), (QList<int>{-2, 0, 5, 0, -3, 5, 1}));
    // delta 1 with eight fraction bits is 256.
    QCOMPARE(record.scaledDelta, 256.0);
    QCOMPARE(calibrationEnabled, 1);
    QVERIFY(outsideBlockUntouched(record));
    const ReferenceFit ref = referenceFit(3, screenX, screenY, rawX, rawY);
    // An exact small fit needs no shift, so the reference words are the unshifted ones.
    QCOMPARE(ref.shift, 0);
    QCOMPARE(coefficientsOf(record), coefficientsOf(ref));
}

void TestCalSolver::scaledDeltaKeepsLow32Bits()
{
    // Every target at the origin: only the rounding term D/2 is left in the
    // constants, so D with its eight extra bits needs 36 bits.
    const RawGrid g = expectedGrid();
    const int zero[9] = {};
    TscConfig record = sentinelRecord();
    solveCalibration(9, zero, zero, g.x, g.y, &record.a1);
    const ReferenceFit ref = referenceFit(9, zero, zero, g.x, g.y);
    QVERIFY(ref.shift > 8);
    // D keeps eight bits more than delta. scaledDelta holds only the low 32 bits of that value as
    // unsigned, so here the top four of its 36 bits are dropped.
    const __int128 withFraction = ref.d >> (ref.shift - 8);
    QCOMPARE(referenceBitLength(withFraction), 36);
    QCOMPARE(record.scaledDelta, double(uint32_t(uint64_t(withFraction))));
    QCOMPARE(coefficientsOf(record), coefficientsOf(ref));
    QCOMPARE(record.delta, int(ref.d >> ref.shift));
}

void TestCalSolver::identicalPointsDisableTheFit()
{
    // All raw points are the same, so the determinant is zero. The solver then stores zeros with
    // delta 1, copies them to the active set and clears the flag.
    const int raw[9] = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};
    const int rawY[9] = {2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000};
    setActive({1, 2, 3, 4, 5, 6, 7}, 1);
    const TscConfig record = computeInto(UART, raw, rawY);
    QCOMPARE(coefficientsOf(record), (QList<int>{0, 0, 0, 0, 0, 0, 1}));
    QCOMPARE(record.scaledDelta, 0.0);
    QCOMPARE(coefficientsOf(activeCalibration), (QList<int>{0, 0, 0, 0, 0, 0, 1}));
    QCOMPARE(calibrationEnabled, 0);
    QVERIFY(outsideBlockUntouched(record));

    int x = 0;
    int y = 0;
    ::applyCalibration(1234, 4321, &x, &y);
    QCOMPARE(x, 1234);
    QCOMPARE(y, 4321);
}

void TestCalSolver::collinearPointsDisableTheFit()
{
    // All nine touches on one diagonal: D = 0 but the numerators are not all
    // zero; they are stored as computed.
    int rawX[9];
    int rawY[9];
    for (int i = 0; i < 9; ++i) {
        // rawX and rawY both grow by 300 per point, so all nine points lie on one line.
        rawX[i] = 500 + 300 * i;
        rawY[i] = 800 + 300 * i;
    }
    const TscConfig record = computeInto(USB, rawX, rawY);
    const ReferenceFit ref = referenceFor(USB, rawX, rawY);
    QVERIFY(ref.d == 0);
    QCOMPARE(coefficientsOf(record), coefficientsOf(ref));
    // delta is forced to 1 even though the numerators stay as computed.
    QCOMPARE(record.delta, 1);
    QCOMPARE(calibrationEnabled, 0);
}

void TestCalSolver::noPointsOnlyClearTheFlag()
{
    const RawGrid g = expectedGrid();
    // Each case first sets the flag and an active set with a real fit, so clearing the flag is
    // visible.
    computeInto(UART, g.x, g.y);
    QCOMPARE(calibrationEnabled, 1);
    const QList<int> active = coefficientsOf(activeCalibration);

    TscConfig record = sentinelRecord();
    // With no points the call returns 1, as verifyCalibration does for zero points. It clears the
    // flag but writes neither the record nor the active set.
    QCOMPARE(solveCalibration(0, nullptr, nullptr, nullptr, nullptr, &record.a1), 1);
    QCOMPARE(calibrationEnabled, 0);
    QCOMPARE(coefficientsOf(activeCalibration), active);
    QCOMPARE(coefficientsOf(record), coefficientsOf(sentinelRecord()));
    QCOMPARE(record.scaledDelta, -1234.5);

    // A negative count has no points either.
    computeInto(UART, g.x, g.y);
    QCOMPARE(solveCalibration(-2, nullptr, nullptr, nullptr, nullptr, &record.a1), 1);
    QCOMPARE(calibrationEnabled, 0);
    QCOMPARE(coefficientsOf(activeCalibration), active);
    QCOMPARE(coefficientsOf(record), coefficientsOf(sentinelRecord()));

    // An empty grid goes the same way.
    computeInto(UART, g.x, g.y);
    record = sentinelRecord();
    // The record is reset here, while the next case reuses it unchanged; this works only because
    // the calls before left it equal to the sentinel.
    computeCalibration(UART, 0, targetPos, g.x, g.y, &record.a1);
    QCOMPARE(calibrationEnabled, 0);
    QCOMPARE(coefficientsOf(record), coefficientsOf(sentinelRecord()));

    // So does a negative grid size, instead of reading before the targets.
    computeInto(UART, g.x, g.y);
    computeCalibration(UART, -3, targetPos, g.x, g.y, &record.a1);
    QCOMPARE(calibrationEnabled, 0);
    QCOMPARE(coefficientsOf(record), coefficientsOf(sentinelRecord()));
}

void TestCalSolver::fourByFourGrid()
{
    // More points than the calibration screen's nine take the other storage.
    const int targets[4] = {100, 700, 1300, 1900};
    int rawX[16];
    int rawY[16];
    int screenX[16];
    int screenY[16];
    for (int i = 0; i < 16; ++i) {
        screenX[i] = (8192 * targets[i % 4]) >> 11;
        screenY[i] = (8192 * targets[i / 4]) >> 11;
        // Raw x falls as screen x rises (factor -7), and i % 3 and i % 2 add small noise, so the
        // fit is not exact.
        rawX[i] = 60000 - 7 * screenX[i] + (i % 3);
        rawY[i] = 900 + 5 * screenY[i] - (i % 2);
    }
    TscConfig record = sentinelRecord();
    // computeCalibration gets grid size 4, so it works on sixteen points.
    computeCalibration(USB, 4, targets, rawX, rawY, &record.a1);
    const ReferenceFit ref = referenceFit(16, screenX, screenY, rawX, rawY);
    QVERIFY(ref.enabled);
    QCOMPARE(coefficientsOf(record), coefficientsOf(ref));
    QCOMPARE(record.scaledDelta, ref.scaledDelta);
    QCOMPARE(calibrationEnabled, 1);
    QVERIFY(outsideBlockUntouched(record));
}

void TestCalSolver::nullTargetsChangeNothing()
{
    const RawGrid g = expectedGrid();
    computeInto(USB, g.x, g.y);
    const QList<int> active = coefficientsOf(activeCalibration);
    TscConfig record = sentinelRecord();
    // With no target table, the record, the active set and the flag all stay as the previous USB
    // solve left them.
    computeCalibration(UART, 3, nullptr, g.x, g.y, &record.a1);
    QCOMPARE(coefficientsOf(record), coefficientsOf(sentinelRecord()));
    QCOMPARE(coefficientsOf(activeCalibration), active);
    QCOMPARE(calibrationEnabled, 1);
}

void TestCalSolver::checkFit(int deviceType, const CalGrid &grid, double residual)
{
    // Solves into a sentinel record. The global active set must end up equal to the record and to
    // the reference.
    const TscConfig record = computeInto(deviceType, grid.rawX, grid.rawY);
    const ReferenceFit ref = referenceFit(9, grid.screenX, grid.screenY, grid.rawX, grid.rawY);
    QCOMPARE(coefficientsOf(record), coefficientsOf(ref));
    QCOMPARE(record.scaledDelta, ref.scaledDelta);
    QCOMPARE(calibrationEnabled, ref.enabled ? 1 : 0);
    QCOMPARE(coefficientsOf(activeCalibration), coefficientsOf(ref));
    QVERIFY(ref.enabled);
    QVERIFY(record.delta > 0);

    // D as long double keeps the exact map's quotient close despite the 128-bit numerators.
    const long double d = static_cast<long double>(ref.d);
    for (int i = 0; i < 9; ++i) {
        const int x = grid.rawX[i];
        const int y = grid.rawY[i];
        const int64_t mapped[2] = {
            mapExactly(record.a1, record.b1, record.c1, record.delta, x, y),
            mapExactly(record.a2, record.b2, record.c2, record.delta, x, y),
        };
        const int target[2] = {grid.screenX[i], grid.screenY[i]};
        for (int k = 0; k < 2; ++k) {
            // The exact least-squares map, without the rounding term.
            const __int128 *n = ref.numerators + 3 * k;
            // Subtracting D/2 from the constant removes the rounding term that the stored c words
            // carry.
            const double exact = static_cast<double>(
                (static_cast<long double>(n[0]) * x + static_cast<long double>(n[1]) * y
                 + static_cast<long double>(n[2] - ref.d / 2))
                / d);
            // What the shift may cost: each coefficient and delta lose less
            // than one unit, and the division truncates.
            const double precision = 2 + (x + y + 1 + std::abs(exact)) / record.delta * 1.01;
            const double off = std::abs(mapped[k] - exact);
            QVERIFY2(off <= precision,
                     qPrintable(QStringLiteral("point %1 axis %2 off the exact fit by %3 (allowed %4)")
                                    .arg(i).arg(k).arg(off).arg(precision)));
            // A negative residual means the span is too narrow to bound the target miss, so only
            // the exact-map bound is checked.
            if (residual >= 0) {
                worstPrecision = std::max(worstPrecision, off);
                const double miss = std::abs(mapped[k] - target[k]);
                worstMiss = std::max(worstMiss, miss);
                QVERIFY2(miss <= precision + residual,
                         qPrintable(QStringLiteral("point %1 axis %2 lands %3 off its target")
                                        .arg(i).arg(k).arg(miss)));
            }
        }
    }
}

double TestCalSolver::residualOf(const CalScenario &s)
{
    // Only scenarios with both spans at least 2048 get a target bound.
    if (!s.wideSpan)
        return -1;
    // The noise and the raw points' whole units, in screen units per raw unit.
    const double rawPerScreen = std::min(s.spanX, s.spanY) / (1 + 2 * rotatedMargin);
    // gain converts raw units into screen units. The bound allows the noise plus half a raw unit,
    // times four, plus one.
    const double gain = calibrationScale(s.deviceType) / rawPerScreen;
    return 1 + 4 * gain * (s.noise + 0.5);
}

void TestCalSolver::edgeCalibrations_data()
{
    QTest::addColumn<CalScenario>("scenario");
    const auto row = [](const char *name, int deviceType, int lowX, int spanX, int lowY, int spanY,
                        bool mirrorX, bool mirrorY, bool swap, double angle) {
        CalScenario s;
        s.deviceType = deviceType;
        s.lowX = lowX;
        s.spanX = spanX;
        s.lowY = lowY;
        s.spanY = spanY;
        s.mirrorX = mirrorX;
        s.mirrorY = mirrorY;
        s.swapAxes = swap;
        s.angle = angle;
        // The full-range and 12-bit rows are wide; the small-span rows (400 and 450) are not, so
        // they are checked only against the exact map.
        s.wideSpan = spanX >= 2048 && spanY >= 2048;
        QTest::newRow(name) << s;
    };
    // Each scenario runs on both scales: 8192 for USB and 4096 for UART.
    for (int type : {int(USB), int(UART)}) {
        const bool usb = type == USB;
        row(usb ? "USB full range" : "UART full range", type, 0, 65535, 0, 65535, false, false, false, 0);
        row(usb ? "USB full range mirrored x" : "UART full range mirrored x", type, 0, 65535, 0, 65535,
            true, false, false, 0);
        row(usb ? "USB full range mirrored, swapped" : "UART full range mirrored, swapped", type, 0,
            65535, 0, 65535, true, true, true, 0);
        row(usb ? "USB full range rotated" : "UART full range rotated", type, 0, 65535, 0, 65535,
            false, true, false, 0.05);
        row(usb ? "USB small span" : "UART small span", type, 30000, 400, 100, 450, false, false,
            false, -0.03);
        row(usb ? "USB 12-bit controller" : "UART 12-bit controller", type, 0, 4095, 0, 4095, false,
            false, true, 0.01);
    }
}

void TestCalSolver::edgeCalibrations()
{
    QFETCH(CalScenario, scenario);
    // A fixed seed makes each row's grid the same on every run.
    QRandomGenerator rng(1);
    checkFit(scenario.deviceType, makeCalGrid(scenario, rng), residualOf(scenario));
}

void TestCalSolver::randomCalibrationsMatchExactReference()
{
    QRandomGenerator rng(20080813);
    for (int i = 0; i < 4000; ++i) {
        const CalScenario s = randomCalScenario(rng);
        checkFit(s.deviceType, makeCalGrid(s, rng), residualOf(s));
        // A failed QVERIFY2 inside checkFit returns only from checkFit. This check stops the loop
        // and names the scenario that failed.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("calibration %1: type %2, x %3+%4, y %5+%6, mirror %7%8, "
                                            "swap %9, angle %10, noise %11")
                                 .arg(i).arg(s.deviceType).arg(s.lowX).arg(s.spanX).arg(s.lowY)
                                 .arg(s.spanY).arg(s.mirrorX).arg(s.mirrorY).arg(s.swapAxes)
                                 .arg(s.angle).arg(s.noise)));
    }
    // Reports the largest errors seen on wide spans, as a measure of how much of the bounds is
    // used.
    qInfo("wide spans: worst distance from the exact least-squares map %.2f units, from a target "
          "%.2f units",
          worstPrecision, worstMiss);
}

void TestCalSolver::rawValuesOutside16Bits_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("factor");
    QTest::newRow("negative") << -3000 << 1;
    QTest::newRow("all negative") << -70000 << 1;
    QTest::newRow("20 bits") << 0 << 200;
    QTest::newRow("20 bits, negative") << -400000 << 200;
}

void TestCalSolver::rawValuesOutside16Bits()
{
    // The sums and determinants stay exact here too (below 2^96), so the
    // stored words are still those of the exact fit.
    QFETCH(int, offset);
    QFETCH(int, factor);
    int rawX[9];
    int rawY[9];
    for (int i = 0; i < 9; ++i) {
        // Every raw point gets the same factor and offset, so the fit stays well posed while the
        // values leave the 16-bit range.
        rawX[i] = ::expectedRawPoints[i][0] * factor + offset;
        rawY[i] = ::expectedRawPoints[i][1] * factor + offset;
    }
    const TscConfig record = computeInto(UART, rawX, rawY);
    const ReferenceFit ref = referenceFor(UART, rawX, rawY);
    QCOMPARE(coefficientsOf(record), coefficientsOf(ref));
    QCOMPARE(record.scaledDelta, ref.scaledDelta);
    QCOMPARE(calibrationEnabled, 1);
}

void TestCalSolver::applyCalibration_data()
{
    QTest::addColumn<QList<int>>("coefficients");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("outX");
    QTest::addColumn<int>("outY");
    // Worked: x = (200 + 200 + 10) / 4 = 410 / 4 = 102, and y = (-100 + 600 + 9000) / 4 = 2375.
    QTest::newRow("affine") << QList<int>{2, 1, 10, -1, 3, 9000, 4} << 100 << 200 << 102 << 2375;
    // 8 / 3 gives 2 and 5 / 3 gives 1.
    QTest::newRow("truncates toward zero") << QList<int>{1, 0, 0, 0, 1, 0, 3} << 8 << 5 << 2 << 1;
    // x = (-100 + 5) / 2 = -47 and y = (200 - 1000) / 2 = -400, and both become 0.
    QTest::newRow("negative becomes 0") << QList<int>{-1, 0, 5, 0, 1, -1000, 2} << 100 << 200 << 0 << 0;
    // A negative delta divides through: -14 / -2 = 7 and -36 / -2 = 18.
    QTest::newRow("negative delta") << QList<int>{-2, 0, 0, 0, -4, 0, -2} << 7 << 9 << 7 << 18;
    // The driver's products and sums are 32-bit and wrap.
    QTest::newRow("wraps like the driver") << QList<int>{32767, 0, 134217727, 0, 1, 0, 1} << 65535 << 1
                                           << 0 << 1;
}

void TestCalSolver::applyCalibration()
{
    QFETCH(QList<int>, coefficients);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, outX);
    QFETCH(int, outY);
    setActive(coefficients, 1);
    // Starting at -1 shows whether apply wrote the outputs at all.
    int mappedX = -1;
    int mappedY = -1;
    ::applyCalibration(x, y, &mappedX, &mappedY);
    QCOMPARE(mappedX, outX);
    QCOMPARE(mappedY, outY);
}

void TestCalSolver::applyIsIdentityWhileDisabled()
{
    // The process starts with a zero set and the flag clear.
    setActive({0, 0, 0, 0, 0, 0, 0}, 0);
    int x = 0;
    int y = 0;
    ::applyCalibration(-5, 70000, &x, &y);
    QCOMPARE(x, -5);
    QCOMPARE(y, 70000);
}

void TestCalSolver::verifyCalibration_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("offsetX"); // screen point minus mapped raw point
    QTest::addColumn<int>("offsetY");
    QTest::addColumn<int>("verified");
    QTest::newRow("no points") << 0 << 500 << 500 << 1;
    // With identity coefficients the first point maps onto its screen point; only the second point
    // carries the offset.
    QTest::newRow("exact") << 2 << 0 << 0 << 1;
    QTest::newRow("4 quarter units off") << 2 << 19 << 0 << 1;
    QTest::newRow("5 quarter units off") << 2 << 20 << 0 << 0;
    QTest::newRow("sqrt 20 quarter units off") << 2 << 16 << 8 << 1;
    QTest::newRow("sqrt 32 quarter units off") << 2 << 16 << 16 << 0;
    // 262144 squared is 2^36, past 32 bits; the row expects this to fail, not to look near.
    QTest::newRow("far off does not wrap to near") << 2 << 262144 << 0 << 0;
}

void TestCalSolver::verifyCalibration()
{
    QFETCH(int, count);
    QFETCH(int, offsetX);
    QFETCH(int, offsetY);
    QFETCH(int, verified);
    // The identity map with delta 1, so each mapped raw point equals its raw point.
    setActive({1, 0, 0, 0, 1, 0, 1}, 1);
    const int rawX[] = {100, 4000};
    const int rawY[] = {200, 3000};
    const int screenX[] = {100, 4000 + offsetX};
    const int screenY[] = {200, 3000 + offsetY};
    // With count 0 no point is compared, so the result is 1 whatever the offsets are.
    QCOMPARE(::verifyCalibration(count, screenX, screenY, rawX, rawY), verified);
}

// No application object is created; these tests need no GUI or event loop.
QTEST_APPLESS_MAIN(TestCalSolver)
#include "tst_calsolver.moc"
