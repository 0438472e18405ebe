// The setup window: its texts with and without a translation, the choice of
// the translation file, the mode and interface buttons, its sizes, the
// "Identify Widget" box and the Exit button. Nothing here presses the action
// button; the install and uninstall run in the test world.
#include "boxwatcher.h"
#include "mywidgetview.h"
#include "setupsettings.h"
#include "outputcapture.h"
#include "touchdevice.h"

#include <QButtonGroup>
#include <QDir>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest/QtTest>

namespace {

struct ShownTexts {
    QString title, intro, modeGroup, install, uninstall, interfaceGroup, usb, ps2, uart, actionGroup,
        exit, action;
};

// Reads each text straight from the widgets at the moment of the call. Tests take it right after
// construction or after a click, so it shows what the constructor or the last renewal set.
ShownTexts textsOf(const WidgetView &view)
{
    return {view.windowTitle(),
            view.introBrowser->toPlainText(),
            view.modeGroup->title(),
            view.installRadio->text(),
            view.uninstallRadio->text(),
            view.interfaceGroup->title(),
            view.usbRadio->text(),
            view.ps2Radio->text(),
            view.uartRadio->text(),
            view.actionGroup->title(),
            view.exitButton->text(),
            view.actionButton->text()};
}

// Gives seven tooltips in a fixed order: install, uninstall, USB, PS2, UART, exit, action. The
// action button's tip comes last and equals the chosen mode's tip, so in the untranslated case
// "InstallTip" appears twice.
QStringList toolTipsOf(const WidgetView &view)
{
    return {view.installRadio->toolTip(), view.uninstallRadio->toolTip(), view.usbRadio->toolTip(),
            view.ps2Radio->toolTip(),     view.uartRadio->toolTip(),      view.exitButton->toolTip(),
            view.actionButton->toolTip()};
}

// Near the left edge: a radio button is wider than its circle and text, and
// only those take a click.
void click(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
}

// A window whose two virtual slots only count: the buttons must reach a
// subclass's overrides, as they reach MyWidgetView's.
class CountingView : public WidgetView
{
public:
    int installs = 0;
    int exits = 0;
    // Replaces the base behaviour entirely: the action button runs nothing, so actionDone stays 0,
    // as buttonsReachOverrides checks.
    void installButtonClicked() override { ++installs; }
    // Only counts and does not hide the window, which is why the window is still visible after
    // Exit in buttonsReachOverrides.
    void exitButtonClicked() override { ++exits; }
};

// The introduction as shown with no translation loaded: its keys joined by line feeds.
// introAfterAnAction expects a different last line once an action has started.
const char untranslatedIntro[] = "ApTitle\nv 2.02.08\nTitleInstallNextScripExitScrip";

} // namespace

class TestSetupWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void untranslatedTexts();
    void englishTexts();
    void germanTexts();
    void translationFile_data();
    void translationFile();
    void modeButtons();
    void interfaceButtons_data();
    void interfaceButtons();
    void interfaceButtonsStandUsbPs2Uart();
    void sizes();
    void identifyWidget_data();
    void identifyWidget();
    void exitClosesWindow();
    void buttonsReachOverrides();
    void introAfterAnAction();

private:
    QTemporaryDir packageDir; // holds "setuptran" like the package directory
    // The working directory before any test. cleanup restores it, so a test that moved into
    // packageDir or below it leaves the next test unaffected.
    QString startDir;
};

// Runs once: copies every file of the translation source directory into the temporary package
// directory. Tests can then make that directory current, with "setuptran" below it, or step into
// "setuptran" itself to have none.
void TestSetupWindow::initTestCase()
{
    QVERIFY(packageDir.isValid());
    // The source path is a string macro given at build time, joined with the literal by the
    // compiler.
    const QString source = QStringLiteral(ZRV_PACKAGE_DIR "/setuptran");
    QVERIFY(QDir().mkpath(packageDir.filePath("setuptran")));
    for (const QString &name : QDir(source).entryList(QDir::Files))
        QVERIFY(QFile::copy(source + "/" + name, packageDir.filePath("setuptran/" + name)));
    // Both files must be present: rows expect en_US locales to find their own file and others to
    // end at "setup", which holds the English words.
    QVERIFY(QFileInfo::exists(packageDir.filePath("setuptran/setup.en_US.qm")));
    QVERIFY(QFileInfo::exists(packageDir.filePath("setuptran/setup.qm")));
    startDir = QDir::currentPath();
}

// Runs before each test. It resets the shared settings so an interface chosen by an earlier test
// does not leak, makes packageDir current so "./setuptran" is found, and clears both locale
// variables so only what a test sets picks the translation.
void TestSetupWindow::init()
{
    initSetupSettings();
    QVERIFY(QDir::setCurrent(packageDir.path()));
    qunsetenv("LANG");
    qunsetenv("LANGUAGE");
}

void TestSetupWindow::cleanup()
{
    QDir::setCurrent(startDir);
}

// Without a translation every text is its key.
void TestSetupWindow::untranslatedTexts()
{
    // The capture covers construction: with neither locale variable set the window prints nothing,
    // not even a failed-load line.
    OutputCapture capture;
    MyWidgetView view;
    const ShownTexts t = textsOf(view);
    QCOMPARE(capture.text().toUtf8(), QByteArray());

    // The meta-object reports the base class name even for a MyWidgetView. identifyWidget expects
    // the same name in its box for the window row.
    QCOMPARE(view.metaObject()->className(), "WidgetView");
    QCOMPARE(t.title, "Setup");
    QCOMPARE(t.intro, untranslatedIntro);
    QCOMPARE(t.modeGroup, "Install/Uninstall");
    QCOMPARE(t.install, "&Install");
    QCOMPARE(t.uninstall, "&Uninstall");
    QCOMPARE(t.interfaceGroup, "Device Interface");
    QCOMPARE(t.usb, "&USB");
    QCOMPARE(t.ps2, "&PS2");
    QCOMPARE(t.uart, "U&ART");
    QCOMPARE(t.actionGroup, "Actions");
    QCOMPARE(t.exit, "&Exit");
    // The action button takes the install text because Install is the mode checked at start.
    QCOMPARE(t.action, "&Install");
    QCOMPARE(toolTipsOf(view), QStringList({"InstallTip", "UninstallTip", "UsbTip", "PS2Tip", "UARTTip",
                                            "ExitTip", "InstallTip"}));
    // Install and USB are the starting choices; identifyWidget relies on USB still being the
    // interface after its click.
    QVERIFY(view.installRadio->isChecked());
    QVERIFY(view.usbRadio->isChecked());
}

// The English file gives every key of the window words of its own.
void TestSetupWindow::englishTexts()
{
    // Set before the view is made, since the texts are read right after construction.
    qputenv("LANG", "en_US.UTF-8");
    OutputCapture capture;
    MyWidgetView view;
    QCOMPARE(capture.text().toUtf8(), QByteArray());
    const ShownTexts t = textsOf(view);

    QCOMPARE(t.title, "Touch Screen Setup");
    QCOMPARE(t.intro, "Zarvo Touch Screen Setup\nv 2.02.08\n"
                      "This program installs the touch screen support on this computer: the X input "
                      "driver, the calibration utility tapvue and the entries in the X server "
                      "configuration. It also removes them again.\n"
                      "Choose Install or Uninstall and the interface of your touch screen controller "
                      "(USB, PS2 or UART), then press the action button. After an install, restart the "
                      "X server and calibrate the touch screen with tapvue.\n"
                      "Press Exit to leave without changing anything.");
    QCOMPARE(t.modeGroup, "Install or Uninstall");
    QCOMPARE(t.interfaceGroup, "Controller Interface");
    QCOMPARE(t.usb, "&USB");
    QCOMPARE(t.exit, "&Exit");
    // The last tip is the action button's; it repeats the install tip because Install is the
    // starting mode.
    QCOMPARE(toolTipsOf(view),
             QStringList({"Install the touch screen support", "Remove the touch screen support",
                          "The controller is connected to a USB port",
                          "The controller is connected to the PS/2 mouse port",
                          "The controller is connected to a serial port", "Leave setup without changes",
                          "Install the touch screen support"}));
}

// The German file: every text of the window in German words.
void TestSetupWindow::germanTexts()
{
    qputenv("LANG", "de_DE.UTF-8");
    OutputCapture capture;
    MyWidgetView view;
    QCOMPARE(capture.text().toUtf8(), QByteArray());
    const ShownTexts t = textsOf(view);

    QCOMPARE(t.title, "Touchscreen-Einrichtung");
    // Only the start and the end of the German introduction are compared; the middle is not pinned
    // down here.
    QVERIFY2(t.intro.startsWith("Zarvo Touchscreen-Einrichtung\nv 2.02.08\nDieses Programm installiert"),
             qPrintable(t.intro));
    QVERIFY2(t.intro.endsWith("Drücken Sie Beenden, um ohne Änderungen zu beenden."), qPrintable(t.intro));
    QCOMPARE(t.modeGroup, "Installieren oder Deinstallieren");
    QCOMPARE(t.install, "&Installieren");
    QCOMPARE(t.uninstall, "&Deinstallieren");
    QCOMPARE(t.interfaceGroup, "Schnittstelle des Controllers");
    QCOMPARE(t.actionGroup, "Aktionen");
    QCOMPARE(t.exit, "&Beenden");
    QCOMPARE(t.action, "&Installieren");
    QCOMPARE(toolTipsOf(view),
             QStringList({"Die Touchscreen-Unterstützung installieren", "Die Touchscreen-Unterstützung entfernen",
                          "Der Controller ist an einem USB-Anschluss angeschlossen",
                          "Der Controller ist am PS/2-Mausanschluss angeschlossen",
                          "Der Controller ist an einer seriellen Schnittstelle angeschlossen",
                          "Die Einrichtung ohne Änderungen beenden", "Die Touchscreen-Unterstützung installieren"}));
}

// LANG wins whenever it is set; QTranslator's search shortens the name at its
// last "_" or "." down to "setup" itself, which holds the English words: a
// locale without a file of its own shows English. There is no fallback
// locale beyond that.
void TestSetupWindow::translationFile_data()
{
    QTest::addColumn<QByteArray>("lang");     // "-": not set
    QTest::addColumn<QByteArray>("language"); // "-": not set
    // false moves the test into "setuptran" itself, so no "./setuptran" exists below the current
    // directory.
    QTest::addColumn<bool>("fromPackageDir");
    // The exact standard output expected while the view is constructed; empty means nothing
    // printed.
    QTest::addColumn<QByteArray>("printed");
    QTest::addColumn<QString>("title");

    const QString english = "Touch Screen Setup";
    const QString german = "Touchscreen-Einrichtung";
    QTest::newRow("LANG with code set") << QByteArray("en_US.UTF-8") << QByteArray("-") << true
                                        << QByteArray() << english;
    QTest::newRow("LANG of a root shell: C.UTF-8")
        << QByteArray("C.UTF-8") << QByteArray("-") << true << QByteArray() << english;
    QTest::newRow("LANG C") << QByteArray("C") << QByteArray("-") << true << QByteArray() << english;
    QTest::newRow("LANG en_GB.UTF-8") << QByteArray("en_GB.UTF-8") << QByteArray("-") << true
                                      << QByteArray() << english;
    QTest::newRow("LANG de_DE.UTF-8") << QByteArray("de_DE.UTF-8") << QByteArray("-") << true
                                      << QByteArray() << german;
    // The search tries setup.de_AT.UTF-8, setup.de_AT, setup.de and then setup. English is
    // expected, so no name on that path holds German words.
    QTest::newRow("LANG de_AT.UTF-8: no file for it, English")
        << QByteArray("de_AT.UTF-8") << QByteArray("-") << true << QByteArray() << english;
    QTest::newRow("LANGUAGE when LANG is not set")
        << QByteArray("-") << QByteArray("de_DE") << true << QByteArray() << german;
    // LANG is set but has no file of its own; its search ends at the English "setup" and
    // LANGUAGE's de_DE is never used.
    QTest::newRow("LANG without a file of its own: LANGUAGE not tried")
        << QByteArray("fr_FR.UTF-8") << QByteArray("de_DE") << true << QByteArray() << english;
    // The message names the whole LANG value, codeset included, and the title stays at its key
    // "Setup".
    QTest::newRow("no ./setuptran in the current directory")
        << QByteArray("en_US.UTF-8") << QByteArray("-") << false
        << QByteArray("Can't load translation file setup.en_US.UTF-8\n") << "Setup";
    QTest::newRow("neither variable: nothing tried, nothing printed")
        << QByteArray("-") << QByteArray("-") << true << QByteArray() << "Setup";
}

void TestSetupWindow::translationFile()
{
    QFETCH(QByteArray, lang);
    QFETCH(QByteArray, language);
    QFETCH(bool, fromPackageDir);
    QFETCH(QByteArray, printed);
    QFETCH(QString, title);
    // "-" leaves the variable out; init has already unset both, so it stays absent.
    if (lang != "-")
        qputenv("LANG", lang);
    if (language != "-")
        qputenv("LANGUAGE", language);
    // cleanup moves back to the starting directory, so this change does not reach the next row.
    if (!fromPackageDir)
        QVERIFY(QDir::setCurrent(packageDir.filePath("setuptran")));

    OutputCapture capture;
    MyWidgetView view;
    QCOMPARE(capture.text().toUtf8(), printed);
    QCOMPARE(view.windowTitle(), title);
    // Every key of the window has words: none shows through.
    const ShownTexts t = textsOf(view);
    // Rows without a translation keep their keys, so the check is made only when the title is no
    // longer the key "Setup".
    if (title != "Setup") {
        QVERIFY2(!t.intro.contains("Scrip") && !t.intro.contains("ApTitle"), qPrintable(t.intro));
        QVERIFY(!toolTipsOf(view).join(' ').contains("Tip"));
    }
}

// Every click sets the mode and renews the texts; the introduction follows
// whether an action ran, not the mode.
void TestSetupWindow::modeButtons()
{
    MyWidgetView view;
    view.show();
    // Clicks come only after the window is exposed, so the buttons have their laid-out sizes and
    // the click point falls on them.
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    click(view.uninstallRadio);
    // Uninstall is mode 1 and Install mode 0; each click also rewrites the action button's text
    // and tip.
    QCOMPARE(view.mode, 1);
    QCOMPARE(view.actionButton->text(), "&Uninstall");
    QCOMPARE(view.actionButton->toolTip(), "UninstallTip");
    // The introduction stays the untranslated one because no action has run, whatever the mode.
    QCOMPARE(view.introBrowser->toPlainText(), untranslatedIntro);
    QVERIFY(view.uninstallRadio->isChecked());
    QVERIFY(!view.installRadio->isChecked());

    click(view.installRadio);
    QCOMPARE(view.mode, 0);
    QCOMPARE(view.actionButton->text(), "&Install");
    QCOMPARE(view.actionButton->toolTip(), "InstallTip");

    // A click on the button already chosen renews the texts too.
    view.actionButton->setText("stale");
    click(view.installRadio);
    QCOMPARE(view.actionButton->text(), "&Install");
}

// The buttons stand USB, PS2, UART; the codes run USB 0, UART 1, PS2 2.
void TestSetupWindow::interfaceButtons_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QByteArray>("printed");
    QTest::addColumn<int>("deviceInterface");
    // Each click prints one "device interface=" line with its code. SetupSettings.deviceInterface
    // must end at the enum value of the last click.
    QTest::newRow("PS2") << QStringList{"ps2"} << QByteArray("device interface=2\n") << int(PS2);
    QTest::newRow("UART") << QStringList{"uart"} << QByteArray("device interface=1\n") << int(UART);
    QTest::newRow("UART, then USB") << QStringList{"uart", "usb"}
                                    << QByteArray("device interface=1\ndevice interface=0\n") << int(USB);
    // A click on the button already checked still prints its line again.
    QTest::newRow("PS2 twice: each click prints")
        << QStringList{"ps2", "ps2"} << QByteArray("device interface=2\ndevice interface=2\n") << int(PS2);
}

void TestSetupWindow::interfaceButtons()
{
    QFETCH(QStringList, clicks);
    QFETCH(QByteArray, printed);
    QFETCH(int, deviceInterface);
    MyWidgetView view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Row names must be one of these three keys.
    const QHash<QString, QRadioButton *> buttons{
        {"usb", view.usbRadio}, {"ps2", view.ps2Radio}, {"uart", view.uartRadio}};

    // The capture starts after the window is shown, so only what the clicks print is compared.
    OutputCapture capture;
    for (const QString &name : clicks)
        click(buttons.value(name));
    QCOMPARE(capture.text().toUtf8(), printed);
    QCOMPARE(SetupSettings.deviceInterface, deviceInterface);
    QVERIFY(buttons.value(clicks.last())->isChecked());
    // The three buttons are exclusive: after any sequence of clicks exactly one is checked.
    int checked = 0;
    for (QRadioButton *button : buttons)
        checked += button->isChecked() ? 1 : 0;
    QCOMPARE(checked, 1);
}

void TestSetupWindow::interfaceButtonsStandUsbPs2Uart()
{
    MyWidgetView view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // USB stands above PS2 and PS2 above UART, though the codes run USB 0, UART 1, PS2 2.
    QVERIFY(view.usbRadio->y() < view.ps2Radio->y());
    QVERIFY(view.ps2Radio->y() < view.uartRadio->y());
    QVERIFY(view.installRadio->y() < view.uninstallRadio->y());
    // The introduction and the mode above, the interfaces and actions below.
    QVERIFY(view.interfaceGroup->y() > view.modeGroup->y());
    // The action group stands to the right of the interface group, and inside it Exit stands left
    // of the action button.
    QVERIFY(view.actionGroup->x() > view.interfaceGroup->x());
    QVERIFY(view.exitButton->x() < view.actionButton->x());
}

void TestSetupWindow::sizes()
{
    MyWidgetView view;
    // The window starts at 350 by 250 and refuses to go below 120 by 150.
    QCOMPARE(view.size(), QSize(350, 250));
    QCOMPARE(view.minimumSize(), QSize(120, 150));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The requested 50 by 50 is below the minimum. QTRY_VERIFY retries with a timeout, so the size
    // may settle after event processing.
    view.resize(50, 50);
    QTRY_VERIFY(view.width() >= 120 && view.height() >= 150);
}

// The shared filter, installed by the window on the whole application.
void TestSetupWindow::identifyWidget_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("text");
    QTest::newRow("interface button") << "usb"
                                      << "The clicked widget is a\nQRadioButton\nThe widget's name is\n<no name>";
    QTest::newRow("action button") << "action"
                                   << "The clicked widget is a\nQPushButton\nThe widget's name is\n<no name>";
    QTest::newRow("window itself") << "window"
                                   << "The clicked widget is a\nWidgetView\nThe widget's name is\nsetupWindow";
}

void TestSetupWindow::identifyWidget()
{
    QFETCH(QString, widget);
    QFETCH(QString, text);
    // The second argument becomes the object name that the box reports for the window row.
    MyWidgetView view(nullptr, "setupWindow");
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QWidget *target = widget == "usb" ? static_cast<QWidget *>(view.usbRadio)
                      : widget == "action" ? static_cast<QWidget *>(view.actionButton)
                                           : static_cast<QWidget *>(&view);

    // The watcher is made before the press so it records the box that the filter opens.
    BoxWatcher watcher;
    // A right press and release with Control held at (2, 2) of the target is what makes the filter
    // show the box.
    QTest::mousePress(target, Qt::RightButton, Qt::ControlModifier, QPoint(2, 2));
    QTest::mouseRelease(target, Qt::RightButton, Qt::ControlModifier, QPoint(2, 2));
    // QTRY_COMPARE waits for the box; exactly one is expected, so the release must not open a
    // second.
    QTRY_COMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].title, "Identify Widget");
    QCOMPARE(watcher.boxes[0].text, text);
    // The box's parent is the clicked widget itself, not the window, except in the window row.
    QCOMPARE(watcher.boxes[0].parent.data(), target);
    // Nothing was run: the press reached no slot of the window.
    QVERIFY(view.isVisible());
    // The filtered click reached neither button: no action ran and the interface is still the
    // starting USB.
    QCOMPARE(view.actionDone, 0);
    QCOMPARE(SetupSettings.deviceInterface, int(USB));
}

void TestSetupWindow::exitClosesWindow()
{
    MyWidgetView view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The program's end on closing is shown by the real program under Xvfb.
    click(view.exitButton);
    // Exit only hides the window here; no action is started, so actionDone stays 0.
    QVERIFY(!view.isVisible());
    QCOMPARE(view.actionDone, 0);
}

void TestSetupWindow::buttonsReachOverrides()
{
    CountingView view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    click(view.actionButton);
    click(view.exitButton);
    // One click each reached the subclass's slots, not the base ones. So nothing ran, and the
    // window is still shown.
    QCOMPARE(view.installs, 1);
    QCOMPARE(view.exits, 1);
    QCOMPARE(view.actionDone, 0);
    QVERIFY(view.isVisible());
}

// Once an action started the introduction takes its other two paragraphs, at
// the next renewal of the texts (a mode click).
void TestSetupWindow::introAfterAnAction()
{
    MyWidgetView view;
    // Set directly; the introduction does not change until the texts are renewed.
    view.actionDone = 1;
    QCOMPARE(view.introBrowser->toPlainText(), untranslatedIntro);
    // 1 is the uninstall mode code. The renewal builds the introduction from the after-action
    // keys, and only its last line differs from untranslatedIntro.
    view.radioButtonClicked(1);
    QCOMPARE(view.introBrowser->toPlainText(), "ApTitle\nv 2.02.08\nTitleUnInstallfinishScripExitScrip");
}

// QTEST_MAIN creates a QApplication, which the widgets of these tests need.
QTEST_MAIN(TestSetupWindow)
#include "tst_setupwindow.moc"
