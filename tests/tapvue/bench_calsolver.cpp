// How much the portable 96-bit fit costs against the same fit done with the
// compiler's __int128, measured in one run so that the machine's speed
// cancels out.
#include "calgrid.h"
#include "calreference.h"
#include "calsolver.h"
#include "touchdevice.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The same job as computeCalibration: screen points from the targets, the
// fit, the nine words into the record.
void referenceCompute(int deviceType, int n, const int *targets, const int *rawX, const int *rawY,
                      TscConfig &record)
{
    const int count = n * n;
    const int scale = calibrationScale(deviceType);
    std::vector<int> screenX(count);
    std::vector<int> screenY(count);
    for (int i = 0; i < count; ++i) {
        screenX[i] = (scale * targets[i % n]) >> 11;
        screenY[i] = (scale * targets[i / n]) >> 11;
    }
    const ReferenceFit fit = referenceFit(count, screenX.data(), screenY.data(), rawX, rawY);
    record.a1 = fit.a1;
    record.b1 = fit.b1;
    record.c1 = fit.c1;
    record.a2 = fit.a2;
    record.b2 = fit.b2;
    record.c2 = fit.c2;
    record.delta = fit.delta;
    record.scaledDelta = fit.scaledDelta;
}

struct Workload {
    std::vector<CalScenario> scenarios;
    std::vector<CalGrid> grids;
};

Workload makeWorkload()
{
    QRandomGenerator rng(42);
    Workload w;
    for (int i = 0; i < 64; ++i) {
        w.scenarios.push_back(randomCalScenario(rng));
        w.grids.push_back(makeCalGrid(w.scenarios.back(), rng));
    }
    return w;
}

// Nanoseconds per fit, the best of several rounds.
template <typename Fit>
double nanosecondsPerFit(const Workload &w, Fit fit, int64_t &checksum)
{
    constexpr int rounds = 9;
    constexpr int repeats = 100;
    TscConfig record;
    std::memset(&record, 0, sizeof record);
    double best = std::numeric_limits<double>::max();
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int r = 0; r < repeats; ++r) {
            for (size_t i = 0; i < w.grids.size(); ++i) {
                fit(w.scenarios[i].deviceType, w.grids[i], record);
                checksum += record.a1 ^ record.c2 ^ record.delta;
            }
        }
        best = std::min(best, double(timer.nsecsElapsed()) / (repeats * w.grids.size()));
    }
    return best;
}

} // namespace

class BenchCalSolver : public QObject {
    Q_OBJECT

private slots:
    void ratioToInt128Reference();
};

void BenchCalSolver::ratioToInt128Reference()
{
    const Workload w = makeWorkload();
    int64_t productSum = 0;
    int64_t referenceSum = 0;
    const auto product = [](int deviceType, const CalGrid &g, TscConfig &record) {
        computeCalibration(deviceType, 3, targetPos, g.rawX, g.rawY, &record.a1);
    };
    const auto reference = [](int deviceType, const CalGrid &g, TscConfig &record) {
        referenceCompute(deviceType, 3, targetPos, g.rawX, g.rawY, record);
    };
    // Warm both up, then interleave so that a slow phase of the machine
    // hits both sides.
    nanosecondsPerFit(w, product, productSum);
    nanosecondsPerFit(w, reference, referenceSum);
    double productNs = std::numeric_limits<double>::max();
    double referenceNs = std::numeric_limits<double>::max();
    for (int i = 0; i < 7; ++i) {
        productNs = std::min(productNs, nanosecondsPerFit(w, product, productSum));
        referenceNs = std::min(referenceNs, nanosecondsPerFit(w, reference, referenceSum));
    }
    // Both computed the same coefficients.
    QCOMPARE(productSum, referenceSum);

    const double ratio = productNs / referenceNs;
    qInfo("nine-point fit: Int96 %.0f ns, __int128 %.0f ns, ratio %.2f (aim: 5 or less)", productNs,
          referenceNs, ratio);
    if (ratio > 5)
        qWarning("the Int96 fit is more than 5 times slower than the __int128 one");
    // Machine noise moves the ratio a little; only a gross slowdown fails.
    QVERIFY2(ratio < 50, qPrintable(QStringLiteral("ratio %1").arg(ratio)));
}

QTEST_APPLESS_MAIN(BenchCalSolver)
#include "bench_calsolver.moc"
