// The "Identify Widget" filter, driven by mouse events delivered through the
// application as the windowing system delivers them.
#include "boxwatcher.h"
#include "identifywidget.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest/QtTest>

namespace {

// Installed on the application like a main window's filter.
class Filter : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        identifyWidget(watched, event);
        return QObject::eventFilter(watched, event);
    }
};

// Counts the presses that reach it, to show the filter never swallows one.
class PressTarget : public QPushButton
{
public:
    using QPushButton::QPushButton;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        QPushButton::mousePressEvent(event);
    }
};

QString expectedText(const char *className, const QString &name)
{
    return QStringLiteral("The clicked widget is a\n") + QLatin1String(className)
        + QStringLiteral("\nThe widget's name is\n") + name;
}

} // namespace

class TestIdentifyWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void boxNamesClickedWidget_data();
    void boxNamesClickedWidget();
    void windowDeliveryNamesWidgetNotWindow();
    void otherEventsOpenNoBox_data();
    void otherEventsOpenNoBox();
    void nonWidgetObjectsOpenNoBox();
    void pressesSentByProgramOpenNoBox();
    void noSecondBoxWhileOpen();

private:
    Filter filter;
    QWidget *window = nullptr;
    PressTarget *target = nullptr;
};

void TestIdentifyWidget::init()
{
    window = new QWidget;
    auto *layout = new QVBoxLayout(window);
    target = new PressTarget(QStringLiteral("target"), window);
    layout->addWidget(target);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    qApp->installEventFilter(&filter);
}

void TestIdentifyWidget::cleanup()
{
    qApp->removeEventFilter(&filter);
    delete window;
}

void TestIdentifyWidget::boxNamesClickedWidget_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("shownName");
    QTest::newRow("named") << "calibrationButton" << "calibrationButton";
    QTest::newRow("unnamed") << "" << "<no name>";
    QTest::newRow("name that looks like markup") << "<b>bold</b>" << "<b>bold</b>";
}

void TestIdentifyWidget::boxNamesClickedWidget()
{
    QFETCH(QString, objectName);
    QFETCH(QString, shownName);
    target->setObjectName(objectName);

    BoxWatcher watcher;
    QTest::mousePress(target, Qt::RightButton, Qt::ControlModifier);

    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].title, QStringLiteral("Identify Widget"));
    QCOMPARE(watcher.boxes[0].text, expectedText("QPushButton", shownName));
    QCOMPARE(watcher.boxes[0].parent.data(), static_cast<QWidget *>(target));
    QCOMPARE(target->presses, 1); // not consumed: the widget still gets the press
    QTest::mouseRelease(target, Qt::RightButton, Qt::ControlModifier);
}

// Through the window, the application filter sees the press for the window
// object first and then for the widget under the pointer: one box, naming
// the widget.
void TestIdentifyWidget::windowDeliveryNamesWidgetNotWindow()
{
    BoxWatcher watcher;
    const QPoint pos = target->mapTo(window, target->rect().center());
    QTest::mousePress(window->windowHandle(), Qt::RightButton, Qt::ControlModifier, pos);

    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].text, expectedText("QPushButton", QStringLiteral("<no name>")));
    QCOMPARE(target->presses, 1);
    QTest::mouseRelease(window->windowHandle(), Qt::RightButton, Qt::ControlModifier, pos);
}

void TestIdentifyWidget::otherEventsOpenNoBox_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    const int press = int(QTest::MousePress);
    QTest::newRow("right press without Ctrl") << press << Qt::RightButton << Qt::KeyboardModifiers();
    QTest::newRow("left press with Ctrl") << press << Qt::LeftButton << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("middle press with Ctrl") << press << Qt::MiddleButton << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("right press with Shift") << press << Qt::RightButton << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("right release with Ctrl") << int(QTest::MouseRelease) << Qt::RightButton
                                             << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("right double-click with Ctrl") << int(QTest::MouseDClick) << Qt::RightButton
                                                  << Qt::KeyboardModifiers(Qt::ControlModifier);
}

void TestIdentifyWidget::otherEventsOpenNoBox()
{
    QFETCH(int, action);
    QFETCH(Qt::MouseButton, button);
    QFETCH(Qt::KeyboardModifiers, modifiers);

    BoxWatcher watcher;
    switch (QTest::MouseAction(action)) {
    case QTest::MousePress:
        QTest::mousePress(target, button, modifiers);
        QTest::mouseRelease(target, button, modifiers);
        break;
    case QTest::MouseRelease:
        QTest::mouseRelease(target, button, modifiers);
        break;
    default:
        QTest::mouseDClick(target, button, modifiers);
        break;
    }
    // A box would have run (and been closed by the watcher) inside the delivery.
    QVERIFY(watcher.boxes.isEmpty());
}

// Events of objects that are not widgets (here a bare QObject) are looked at
// only to be left alone.
void TestIdentifyWidget::nonWidgetObjectsOpenNoBox()
{
    BoxWatcher watcher;
    QObject plain;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::RightButton,
                      Qt::RightButton, Qt::ControlModifier);
    QSpontaneKeyEvent::setSpontaneous(&press);
    QCoreApplication::sendEvent(&plain, &press);
    QVERIFY(watcher.boxes.isEmpty());
}

// Only the user's own press counts: the copies a widget's parents get when it
// ignores the press, or presses the program makes up, are not clicks.
void TestIdentifyWidget::pressesSentByProgramOpenNoBox()
{
    BoxWatcher watcher;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), target->mapToGlobal(QPointF(1, 1)),
                      Qt::RightButton, Qt::RightButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(target, &press);
    QVERIFY(watcher.boxes.isEmpty());
    QCOMPARE(target->presses, 1);
}

void TestIdentifyWidget::noSecondBoxWhileOpen()
{
    QList<SeenBox> stacked;
    {
        BoxWatcher watcher;
        watcher.whileOpen = [&stacked](QMessageBox *box) {
            BoxWatcher inner; // would see and close a second box opened on top
            QTest::mousePress(box, Qt::RightButton, Qt::ControlModifier);
            QTest::mouseRelease(box, Qt::RightButton, Qt::ControlModifier);
            stacked = inner.boxes;
        };
        QTest::mousePress(target, Qt::RightButton, Qt::ControlModifier);
        QTest::mouseRelease(target, Qt::RightButton, Qt::ControlModifier);
        QCOMPARE(watcher.boxes.size(), 1);
        QVERIFY(stacked.isEmpty());
    }

    // Once the box is closed the next press opens one again.
    BoxWatcher again;
    QTest::mousePress(target, Qt::RightButton, Qt::ControlModifier);
    QCOMPARE(again.boxes.size(), 1);
    QCOMPARE(target->presses, 2);
}

QTEST_MAIN(TestIdentifyWidget)
#include "tst_identifywidget.moc"
