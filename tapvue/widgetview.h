// tapvue's main panel: the device list, the Calibration and DrawTest buttons,
// the program's name and version, and the Rescan and Exit buttons.
//
//   +--------------------------+-----------------+
//   | deviceList (in splitter) | infoGroup       |
//   |                          |  appLabel       |
//   |                          |  versionLabel   |
//   |                          |  noticeLabel    |
//   +--------------------------+-----------------+
//   | toolGroup                | actionGroup     |
//   |  Calibration  DrawTest   |  Rescan  Exit   |
//   +--------------------------+-----------------+
#pragma once

#include <QMainWindow>
#include <QTranslator>

class MyListView;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTreeWidgetItem;

class WidgetView : public QMainWindow
{
    Q_OBJECT

public:
    // Builds the whole panel, loads the translation, installs the "Identify
    // Widget" filter on the application and runs the first device scan.
    explicit WidgetView(QWidget *parent = nullptr, const char *name = nullptr);
    ~WidgetView() override;

    // Sets every visible text of the panel through the translator.
    void updateTexts();

    // The "Identify Widget" filter, installed on the whole application.
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Rewrites every line of fileName in which the regular expression key
    // matches: the text after the key becomes value. Line ends become "\n".
    // The file is replaced in one step; false, with "open file error" and the
    // file as it was, when it cannot be read or replaced.
    bool replaceSettingValue(const QString &fileName, const QString &key, const QString &value);

    // The panel's parts, in the order they were designed; the widgets belong
    // to the panel.
    MyListView *deviceList = nullptr;
    QTreeWidgetItem *lastItem = nullptr; // the row the last scan added; owned by deviceList
    QCheckBox *rightButtonCheckBox = nullptr; // the three check boxes are never created
    QCheckBox *touchDownBeepCheckBox = nullptr;
    QCheckBox *liftUpBeepCheckBox = nullptr;
    QLabel *appLabel = nullptr;
    QLabel *versionLabel = nullptr;
    QLabel *noticeLabel = nullptr;
    QWidget *centralArea = nullptr;
    QGroupBox *toolGroup = nullptr;
    QPushButton *calibrationButton = nullptr;
    QPushButton *drawTestButton = nullptr;
    QGroupBox *infoGroup = nullptr;
    QGroupBox *actionGroup = nullptr;
    QPushButton *exitButton = nullptr;
    QPushButton *rescanButton = nullptr;
    QTranslator translator;

    int newDataFormat = 0; // the last firmware query reported the new data format
    int deviceType = 0;    // a DeviceInterface: the interface of the last scan
    bool calibrationBusy = false;
    bool drawTestBusy = false;
    bool rescanBusy = false;

public slots:
    virtual void rescanButtonClicked();
    virtual void drawtestButtonClicked();
    virtual void calibrationButtonClicked();
    void checkBoxClicked();
    void ExitButtonClicked();
};
