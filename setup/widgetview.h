// setup's window: an introduction, the choice between install and uninstall
// and of the controller's interface, and the Exit and action buttons.
//
//   +------------------------------+------------------------+
//   | introBrowser (in splitter)   | modeGroup              |
//   |                              |  (o) Install           |
//   |                              |  ( ) Uninstall         |
//   +------------------------------+------------------------+
//   | interfaceGroup               | actionGroup            |
//   |  (o) USB  ( ) PS2  ( ) UART  |  Exit  Install         |
//   +------------------------------+------------------------+
#pragma once

#include <QMainWindow>
#include <QTranslator>

class QButtonGroup;
class QGroupBox;
class QHBoxLayout;
class QPushButton;
class QRadioButton;
class QTextBrowser;

// Install or uninstall, as the mode buttons' ids give it.
enum SetupMode { InstallMode = 0, UninstallMode = 1 };

class WidgetView : public QMainWindow
{
    Q_OBJECT

public:
    // Loads the translation, installs the "Identify Widget" filter on the
    // whole application and builds the window.
    explicit WidgetView(QWidget *parent = nullptr, const char *name = nullptr);
    ~WidgetView() override;

    // Sets every visible text through the translator.
    void updateTexts();

    // The "Identify Widget" filter, installed on the whole application.
    bool eventFilter(QObject *watched, QEvent *event) override;

    QTextBrowser *introBrowser = nullptr;
    QPushButton *exitButton = nullptr;
    QPushButton *actionButton = nullptr; // Install or Uninstall, by mode
    QHBoxLayout *actionLayout = nullptr;
    QWidget *centralArea = nullptr;
    QTranslator translator;
    QGroupBox *modeGroup = nullptr;
    QRadioButton *installRadio = nullptr;   // id 0
    QRadioButton *uninstallRadio = nullptr; // id 1
    QGroupBox *interfaceGroup = nullptr;
    QRadioButton *usbRadio = nullptr;  // id 0: USB
    QRadioButton *ps2Radio = nullptr;  // id 1: PS2
    QRadioButton *uartRadio = nullptr; // id 2: UART
    QGroupBox *actionGroup = nullptr;
    int actionDone = 0; // 1 once an action started in the package directory; picks two paragraphs of the introduction
    int mode = InstallMode;

    // The ids of the mode and interface buttons; they belong to the window.
    QButtonGroup *modeButtons = nullptr;
    QButtonGroup *interfaceButtons = nullptr;

public slots:
    // Runs the install or uninstall that mode selects, shows the closing box
    // and closes the window; an install that cannot write its first file
    // returns at once and leaves the window open, and one that stops at a
    // later step says where in a box and leaves it open too. Started outside
    // its package directory, or with an install directory it refuses, setup
    // does neither: it says why in a box and stays open.
    virtual void installButtonClicked();
    virtual void exitButtonClicked();
    void radioButtonClicked(int id);
    void DeviceIFradioButtonClicked(int id);
};
