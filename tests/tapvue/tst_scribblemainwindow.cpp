// The draw test's dialog: its window, its buttons and what they do, on a
// 1024 x 768 desktop.
#include "desktoptestmain.h"
#include "drawtestfixture.h"

#include <QColorDialog>
#include <QInputDialog>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Acts on the next modal dialog of the given type once its own event loop runs.
template <typename Dialog>
void whenModal(std::function<void(Dialog *)> act)
{
    // The timer lives on the heap and outlives this call, so it keeps polling while the caller
    // sits blocked in a modal dialog's exec(); it removes itself through deleteLater once it finds
    // a match.
    auto *timer = new QTimer;
    timer->setInterval(10);
    // Every 10 ms it looks at the active modal widget; the cast skips modal windows of any other
    // type, and the timer keeps running until one of the right type appears.
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget())) {
            // Stopping before act runs means a dialog that is still up while act works is not
            // acted on a second time.
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start();
}

} // namespace

class TestScribbleMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void coversTheDesktopWithoutFrame();
    void buttonRowAboveTheCanvas();
    void buttonsAndRoles_data();
    void buttonsAndRoles();
    void showPosSwitchesTheDisplay();
    void endsRejected_data();
    void endsRejected();
    void penWidthAsksForOneToFifty_data();
    void penWidthAsksForOneToFifty();
    void penColorStartsFromThePen_data();
    void penColorStartsFromThePen();
};

// Size and flags are checked on a dialog that is never shown, so the 1024 x 768 must come from the
// dialog's own construction and not from showFullScreen.
void TestScribbleMainWindow::coversTheDesktopWithoutFrame()
{
    ScribbleMainWindow dialog;
    QCOMPARE(dialog.size(), QSize(1024, 768));
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
    QCOMPARE(dialog.windowType(), Qt::Dialog);
}

void TestScribbleMainWindow::buttonRowAboveTheCanvas()
{
    ScribbleMainWindow dialog;
    // Showing the dialog and waiting for it to be exposed lets the layout run, so the geometries
    // read below are final.
    dialog.showFullScreen();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const auto *box = dialog.findChild<QDialogButtonBox *>();
    const auto *area = dialog.findChild<ScribbleArea *>();
    QVERIFY(box && area);

    QCOMPARE(box->orientation(), Qt::Horizontal);
    QCOMPARE(box->geometry().topLeft(), QPoint(0, 0));
    QVERIFY(box->width() < dialog.width() / 2); // its natural width, at the left
    // The canvas starts on the row just below the box and reaches the desktop's last pixel, 1023,
    // 767. For example, a box 30 px tall has its bottom at 29, which puts the canvas top at 30.
    QCOMPARE(area->geometry(), QRect(QPoint(0, box->geometry().bottom() + 1), QPoint(1023, 767)));
    // These starting values are what the later tests rely on: the Cancel row of the pen width test
    // expects this same 3.
    QCOMPARE(area->penWidth(), 3);
    QVERIFY(!area->showsPos());
}

void TestScribbleMainWindow::buttonsAndRoles_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDialogButtonBox::ButtonRole>("role");
    // Texts keep their ampersand shortcut markers, as the button texts compared below also do.
    QTest::newRow("exit") << "&Exit" << QDialogButtonBox::AcceptRole;
    QTest::newRow("clear") << "&Clear" << QDialogButtonBox::ActionRole;
    QTest::newRow("position") << "Show&Pos" << QDialogButtonBox::ActionRole;
}

void TestScribbleMainWindow::buttonsAndRoles()
{
    QFETCH(QString, text);
    QFETCH(QDialogButtonBox::ButtonRole, role);

    ScribbleMainWindow dialog;
    const auto *box = dialog.findChild<QDialogButtonBox *>();
    // With three buttons in all and one row for each, no other button can be in the box.
    QCOMPARE(box->buttons().size(), 3);
    QPushButton *button = buttonWithText(dialog, text);
    QVERIFY(button);
    QCOMPARE(box->buttonRole(button), role);
}

void TestScribbleMainWindow::showPosSwitchesTheDisplay()
{
    ScribbleMainWindow dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const auto *area = dialog.findChild<ScribbleArea *>();
    QPushButton *button = buttonWithText(dialog, "Show&Pos");
    QVERIFY(button);

    // The first click turns the position display on and renames the button to Close&Pos. The
    // second click restores both, so the button toggles rather than only switching the display on.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(area->showsPos());
    QCOMPARE(button->text(), QString("Close&Pos"));

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!area->showsPos());
    QCOMPARE(button->text(), QString("Show&Pos"));
}

void TestScribbleMainWindow::endsRejected_data()
{
    // When false, the Exit button is clicked instead of pressing Escape.
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Exit button") << false;
    QTest::newRow("Escape key") << true;
}

void TestScribbleMainWindow::endsRejected()
{
    QFETCH(bool, byEscape);

    ScribbleMainWindow dialog;
    // Fires inside the dialog's own event loop.
    QTimer::singleShot(0, &dialog, [&dialog, byEscape] {
        if (byEscape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(buttonWithText(dialog, "&Exit"), Qt::LeftButton);
    });
    dialog.showFullScreen();
    // Exit closes the dialog rather than accepting it, although its role is
    // AcceptRole: the box's own accepted() stays unconnected.
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    // Whichever way the dialog ended, it must be hidden once exec returns.
    QVERIFY(!dialog.isVisible());
}

void TestScribbleMainWindow::penWidthAsksForOneToFifty_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<int>("expected");
    QTest::newRow("OK") << true << 17;
    QTest::newRow("Cancel") << false << 3;
}

void TestScribbleMainWindow::penWidthAsksForOneToFifty()
{
    QFETCH(bool, accept);
    QFETCH(int, expected);

    ScribbleMainWindow dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    bool asked = false;
    // The check runs inside the input dialog's own event loop, where a failing QVERIFY could not
    // end the test. Its result is stored in asked and verified only after invokeMethod returns.
    // The dialog must be parented to the scribble dialog, open at the current width 3, and allow 1
    // to 50 in steps of 1.
    whenModal<QInputDialog>([&](QInputDialog *input) {
        asked = input->parentWidget() == &dialog && input->windowTitle() == "Scribble"
            && input->labelText() == "Select pen width:" && input->intValue() == 3
            && input->intMinimum() == 1 && input->intMaximum() == 50 && input->intStep() == 1;
        // 17 is set before either button is pressed. The OK row then expects 17, while the Cancel
        // row expects 3, showing that a rejected dialog leaves the pen alone.
        input->setIntValue(17);
        accept ? input->accept() : input->reject();
    });
    // The slot is called by name through the meta-object. On the same thread, invokeMethod calls
    // it directly, so it returns only after the input dialog has closed.
    QVERIFY(QMetaObject::invokeMethod(&dialog, "penWidth"));
    QVERIFY(asked);
    QCOMPARE(dialog.findChild<ScribbleArea *>()->penWidth(), expected);
}

void TestScribbleMainWindow::penColorStartsFromThePen_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("OK") << true << QColor(Qt::blue);
    QTest::newRow("Cancel") << false << strokeRed;
}

void TestScribbleMainWindow::penColorStartsFromThePen()
{
    QFETCH(bool, accept);
    QFETCH(QColor, expected);

    ScribbleMainWindow dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QColor initial;
    // The chooser's colour is recorded before it is changed, so the test can show that the chooser
    // opens on the pen's current colour, strokeRed, and not on a default.
    whenModal<QColorDialog>([&](QColorDialog *chooser) {
        initial = chooser->currentColor();
        chooser->setCurrentColor(Qt::blue);
        accept ? chooser->accept() : chooser->reject();
    });
    QVERIFY(QMetaObject::invokeMethod(&dialog, "penColor"));
    QCOMPARE(initial, strokeRed);
    QCOMPARE(dialog.findChild<ScribbleArea *>()->penColor(), expected);
}

// The 1024 x 768 sizes checked above are the ones in the desktop description passed here.
ZRV_DESKTOP_TEST_MAIN(TestScribbleMainWindow, ZRV_TESTS_DIR "/desktops/1024x768.json")
#include "tst_scribblemainwindow.moc"
