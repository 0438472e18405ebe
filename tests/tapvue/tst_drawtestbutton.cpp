// The panel's DrawTest button: the draw test runs full screen and modal, only
// once at a time, and each run starts with a fresh canvas.
#include "desktoptestmain.h"
#include "drawtestfixture.h"
#include "mywidgetview.h"
#include "outputcapture.h"

#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

QList<ScribbleMainWindow *> visibleDrawTests()
{
    QList<ScribbleMainWindow *> found;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *drawTest = qobject_cast<ScribbleMainWindow *>(widget); drawTest && drawTest->isVisible())
            found.append(drawTest);
    return found;
}

} // namespace

class TestDrawTestButton : public QObject
{
    Q_OBJECT

private slots:
    void runsModalFullScreenOnce();
    void nextRunStartsFresh();

private:
    // Runs the draw test from the panel; `during` acts inside its modal run
    // and must end it.
    void runDrawTest(WidgetView &panel, const std::function<void(ScribbleMainWindow *)> &during);
};

void TestDrawTestButton::runDrawTest(WidgetView &panel, const std::function<void(ScribbleMainWindow *)> &during)
{
    bool ran = false;
    QTimer::singleShot(0, &panel, [&] {
        const QList<ScribbleMainWindow *> shown = visibleDrawTests();
        QCOMPARE(shown.size(), 1);
        ran = true;
        during(shown.first());
    });
    panel.drawtestButtonClicked();
    QVERIFY(ran);
}

void TestDrawTestButton::runsModalFullScreenOnce()
{
    OutputCapture output; // the panel's first scan talks on standard output
    MyWidgetView panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QPointer<ScribbleMainWindow> ran;
    int openDuringSecondPress = 0;

    runDrawTest(panel, [&](ScribbleMainWindow *drawTest) {
        ran = drawTest;
        QVERIFY(panel.drawTestBusy);
        QVERIFY(drawTest->windowState().testFlag(Qt::WindowFullScreen));
        QCOMPARE(drawTest->size(), QSize(1024, 768));
        QCOMPARE(QApplication::activeModalWidget(), drawTest);

        // Should a second draw test open, this ends it and counts it; then
        // Exit ends the first.
        QTimer::singleShot(0, &panel, [&, drawTest] {
            const QList<ScribbleMainWindow *> shown = visibleDrawTests();
            openDuringSecondPress = int(shown.size());
            for (ScribbleMainWindow *extra : shown)
                if (extra != drawTest)
                    extra->close();
            QTest::mouseClick(buttonWithText(*drawTest, "&Exit"), Qt::LeftButton);
        });
        panel.drawtestButtonClicked();
    });

    QCOMPARE(openDuringSecondPress, 1);
    QVERIFY(!panel.drawTestBusy);
    QVERIFY(ran.isNull()); // the dialog went with the slot's return
}

void TestDrawTestButton::nextRunStartsFresh()
{
    OutputCapture output;
    MyWidgetView panel;
    const QPoint point(300, 300);

    runDrawTest(panel, [&](ScribbleMainWindow *drawTest) {
        QTest::mouseClick(buttonWithText(*drawTest, "Show&Pos"), Qt::LeftButton);
        auto *area = drawTest->findChild<ScribbleArea *>();
        QTest::mousePress(area, Qt::LeftButton, {}, point);
        QTest::mouseMove(area, point + QPoint(40, 0));
        QTest::mouseRelease(area, Qt::LeftButton, {}, point + QPoint(40, 0));
        QCOMPARE(area->image().toImage().pixelColor(point + QPoint(20, 0)), strokeRed);
        drawTest->close();
    });

    runDrawTest(panel, [&](ScribbleMainWindow *drawTest) {
        const auto *area = drawTest->findChild<ScribbleArea *>();
        QVERIFY(!area->showsPos());
        QVERIFY(buttonWithText(*drawTest, "Show&Pos"));
        QVERIFY(area->image().toImage().pixelColor(point + QPoint(20, 0)) != strokeRed);
        drawTest->close();
    });
}

ZRV_DESKTOP_TEST_MAIN(TestDrawTestButton, ZRV_TESTS_DIR "/desktops/1024x768.json")
#include "tst_drawtestbutton.moc"
