// The stability filter, the five-sample mean and the hand-over of the
// averaged point to the calibration screen.
#include "caltesthelpers.h"
#include "outputcapture.h"

#include <QtTest>

// Each test builds its own CalDataThread, moves the filter's reference with anchorAt and then
// feeds samples; the point is read only through takePoint, which returns false and leaves its
// argument as it was while no mean is waiting.
class TestCalSampleFilter : public QObject
{
    Q_OBJECT

private slots:
    void mean_data();
    void mean();
    void liftBetweenSamplesKeepsThem();
    void previousSampleOutlivesTheThread();
    void takePointWithoutPointChangesNothing();
    void takePointHandsOutOnce();
    void takePointDropsGatheredSamples();
    void newerMeanReplacesUntakenOne();
    void resetPointDropsPointAndSamples();
};

void TestCalSampleFilter::mean_data()
{
    QTest::addColumn<TouchSample>("anchor");
    QTest::addColumn<SampleList>("samples");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<TouchSample>("expected");

    // 100+120+140+150+160 = 670 and 100+110+130+140+150 = 630, so the mean is (670/5, 630/5) =
    // (134, 126).
    QTest::newRow("mean of five") << TouchSample{90, 90}
        << SampleList{{100, 100}, {120, 110}, {140, 130}, {150, 140}, {160, 150}} << true
        << TouchSample{134, 126};
    QTest::newRow("four are not enough") << TouchSample{90, 90}
        << SampleList{{100, 100}, {120, 110}, {140, 130}, {150, 140}} << false << TouchSample{};
    // The sums are 59 and -59. 59/5 = 11.8 gives 11 and -59/5 = -11.8 gives -11, so the division
    // truncates toward zero for both signs.
    QTest::newRow("truncated, not rounded") << TouchSample{10, -10}
        << SampleList{{11, -11}, {12, -12}, {12, -12}, {12, -12}, {12, -12}} << true
        << TouchSample{11, -11};
    // Each sample is 49 from the one before it, though (1098, 902) is 98 from the anchor, so the
    // check is against the previous sample. The sums 5147 and 4853 give (1029, 970).
    QTest::newRow("49 apart passes") << TouchSample{1000, 1000}
        << SampleList{{1049, 951}, {1098, 902}, {1049, 951}, {1000, 1000}, {951, 1049}} << true
        << TouchSample{1029, 970};
    // The jump to 1050 clears the four gathered samples and is not counted itself, so the four
    // 1050s after it make only four, one short.
    QTest::newRow("50 apart in x drops the gathered samples") << TouchSample{1000, 1000}
        << SampleList{{1000, 1000}, {1000, 1000}, {1000, 1000}, {1000, 1000}, {1050, 1000},
                      {1050, 1000}, {1050, 1000}, {1050, 1000}, {1050, 1000}}
        << false << TouchSample{};
    // Here six samples follow the jump: the first 950 is refused but becomes the reference, and
    // the next five at 950 make the mean.
    QTest::newRow("50 apart in y becomes the reference") << TouchSample{1000, 1000}
        << SampleList{{1000, 1000}, {1000, 1000}, {1000, 1000}, {1000, 1000}, {1000, 950},
                      {1000, 950}, {1000, 950}, {1000, 950}, {1000, 950}, {1000, 950}}
        << true << TouchSample{1000, 950};
    // The first sample is 500 from the anchor and is refused, so only four remain to count.
    QTest::newRow("first sample far from the anchor") << TouchSample{0, 0}
        << SampleList{{500, 500}, {500, 500}, {500, 500}, {500, 500}, {500, 500}} << false
        << TouchSample{};
    // 4 × 65535 + 65534 = 327674, and 327674/5 = 65534.8 truncates to 65534.
    QTest::newRow("controller's full range") << TouchSample{65535, 65535}
        << SampleList{{65535, 65535}, {65535, 65535}, {65535, 65535}, {65535, 65535},
                      {65534, 65535}}
        << true << TouchSample{65534, 65535};
    // No value of a mean stands for "no point".
    QTest::newRow("mean at x -1") << TouchSample{-1, 500}
        << SampleList{{-1, 500}, {-1, 500}, {-1, 500}, {-1, 500}, {-1, 500}} << true << TouchSample{-1, 500};
    // Both sums are -5, so the mean is exactly (-1, -1), the same as the anchor.
    QTest::newRow("mean at (-1, -1)") << TouchSample{-1, -1}
        << SampleList{{0, 0}, {-1, -1}, {-2, -2}, {-1, -1}, {-1, -1}} << true << TouchSample{-1, -1};
}

void TestCalSampleFilter::mean()
{
    QFETCH(TouchSample, anchor);
    QFETCH(SampleList, samples);
    QFETCH(bool, ready);
    QFETCH(TouchSample, expected);

    CalDataThread thread;
    anchorAt(thread, anchor);
    addSamples(thread, samples);
    // Starting at (-7, -7) shows that a false takePoint writes nothing to its argument.
    TouchSample point = {-7, -7};
    QCOMPARE(thread.takePoint(&point), ready);
    if (ready)
        QCOMPARE(point, expected);
    else
        QCOMPARE(point, (TouchSample{-7, -7}));
}

void TestCalSampleFilter::liftBetweenSamplesKeepsThem()
{
    CalDataThread thread;
    anchorAt(thread, {300, 300});
    QVERIFY(thread.isTouchReleased());
    thread.handleTouchState(true, 300, 300);
    thread.handleTouchState(true, 310, 300);
    thread.handleTouchState(true, 320, 300);
    QVERIFY(!thread.isTouchReleased());
    // The lift resets neither the count nor the reference: the five samples from 300 to 340 in
    // steps of 10 give 1600/5 = 320.
    thread.handleTouchState(false, 0, 0);
    QVERIFY(thread.isTouchReleased());
    thread.handleTouchState(true, 330, 300);
    QVERIFY(!thread.isTouchReleased());
    thread.handleTouchState(true, 340, 300);
    TouchSample point = {};
    QVERIFY(thread.takePoint(&point));
    QCOMPARE(point, (TouchSample{320, 300}));
}

void TestCalSampleFilter::previousSampleOutlivesTheThread()
{
    {
        CalDataThread first;
        anchorAt(first, {500, 500});
    }
    // Were the comparison to start again from (0, 0), this first sample would
    // be refused and five would not make a mean.
    CalDataThread second;
    // 540 is 40 from the 500 the first thread left behind, inside the 49 the filter passes.
    addSamples(second, {{540, 540}, {540, 540}, {540, 540}, {540, 540}, {540, 540}});
    TouchSample point = {};
    QVERIFY(second.takePoint(&point));
    QCOMPARE(point, (TouchSample{540, 540}));
}

void TestCalSampleFilter::takePointWithoutPointChangesNothing()
{
    CalDataThread thread;
    anchorAt(thread, {700, 700});
    // Three samples are two short of a mean; the two added afterwards complete the same five.
    addSamples(thread, {{700, 700}, {700, 700}, {700, 700}});
    TouchSample point = {-7, -7};
    QVERIFY(!thread.takePoint(&point));
    QCOMPARE(point, (TouchSample{-7, -7}));
    addSamples(thread, {{700, 700}, {700, 700}});
    QVERIFY(thread.takePoint(&point));
    QCOMPARE(point, (TouchSample{700, 700}));
}

void TestCalSampleFilter::takePointHandsOutOnce()
{
    CalDataThread thread;
    anchorAt(thread, {800, 800});
    addSamples(thread, {{800, 800}, {800, 800}, {800, 800}, {800, 800}, {800, 800}});
    TouchSample point = {};
    QVERIFY(thread.takePoint(&point));
    QCOMPARE(point, (TouchSample{800, 800}));
    // The point is handed out once, and nothing new has arrived since.
    QVERIFY(!thread.takePoint(&point));
}

void TestCalSampleFilter::takePointDropsGatheredSamples()
{
    CalDataThread thread;
    anchorAt(thread, {900, 900});
    // Of the seven samples, the first five make the mean and the last two are gathered toward the
    // next one.
    addSamples(thread, SampleList(7, {900, 900}));
    TouchSample point = {};
    QVERIFY(thread.takePoint(&point));
    addSamples(thread, SampleList(3, {910, 910}));
    // Only three count here, because taking the point dropped the two left over; 910 is 10 from
    // 900 and passes.
    QVERIFY(!thread.takePoint(&point));
    addSamples(thread, SampleList(2, {910, 910}));
    QVERIFY(thread.takePoint(&point));
    QCOMPARE(point, (TouchSample{910, 910}));
}

void TestCalSampleFilter::newerMeanReplacesUntakenOne()
{
    CalDataThread thread;
    anchorAt(thread, {1200, 1200});
    addSamples(thread, SampleList(5, {1200, 1200}));
    // These five make a newer mean before the first one is taken, and the newer one is what
    // takePoint returns.
    addSamples(thread, SampleList(5, {1210, 1220}));
    TouchSample point = {};
    QVERIFY(thread.takePoint(&point));
    QCOMPARE(point, (TouchSample{1210, 1220}));
}

void TestCalSampleFilter::resetPointDropsPointAndSamples()
{
    CalDataThread thread;
    anchorAt(thread, {1500, 1500});
    addSamples(thread, SampleList(8, {1500, 1500}));
    // The eight samples leave one mean and three gathered samples. resetPoint drops all of them,
    // so two plus three new ones are needed for the next mean.
    thread.resetPoint();
    TouchSample point = {};
    QVERIFY(!thread.takePoint(&point));
    addSamples(thread, SampleList(2, {1500, 1500}));
    QVERIFY(!thread.takePoint(&point));
    addSamples(thread, SampleList(3, {1500, 1500}));
    QVERIFY(thread.takePoint(&point));
    QCOMPARE(point, (TouchSample{1500, 1500}));
}

QTEST_GUILESS_MAIN(TestCalSampleFilter)
#include "tst_calsamplefilter.moc"
