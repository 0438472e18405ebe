// tapvue's main panel in the test world: its texts with and without a
// translation, the choice of translation by LANG and LANGUAGE, and the
// "Identify Widget" box on its widgets.
#include "mylistview.h"
#include "mywidgetview.h"
#include "shared/boxwatcher.h"
#include "outputcapture.h"
#include "touchdevice.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest/QtTest>

#include <cstring>

namespace {

// The "(unset)" marker: setEnv removes the variable when given it, so data rows can tell an unset
// variable from one that is set to an empty value.
const char unset[] = "(unset)";
// texts() and noConfigurationFile() count this exact line in the captured output. It is expected
// once when the panel shows keyTexts and never when a translation loaded.
const QString cantLoad = QStringLiteral("Can't load translation file");

// Everything updateTexts() sets, in its order.
QStringList panelTexts(const WidgetView &panel)
{
    // The header item's columns 0 to 2 hold the three list headers. The order built here must
    // match keyTexts, englishTexts and germanTexts entry by entry, because QCOMPARE compares the
    // whole lists.
    const QTreeWidgetItem *header = panel.deviceList->headerItem();
    return {panel.windowTitle(),
            header->text(0), header->text(1), header->text(2),
            panel.toolGroup->title(),
            panel.calibrationButton->text(), panel.calibrationButton->toolTip(),
            panel.drawTestButton->text(), panel.drawTestButton->toolTip(),
            panel.appLabel->text(), panel.versionLabel->text(), panel.noticeLabel->text(),
            panel.actionGroup->title(),
            panel.rescanButton->text(), panel.rescanButton->toolTip(),
            panel.exitButton->text(), panel.exitButton->toolTip()};
}

// The untranslated texts, shown when no translation file loads. There are 17 entries: the title,
// three headers, the tool group title, two texts and tips for the tool buttons, three labels, the
// action group title, and two texts and tips for the action buttons.
const QStringList keyTexts = {
    "Application", "Hardware ID", "FW Version", "Type", "Tool Boxes",
    "&Calibration", "CalibrationTip", "&DrawTest", "Draw Test Tip",
    "Application", "Ver : 2.02.08", "Copyright", "Action",
    "&Rescan", "RescanTip", "&Exit", "ExitTip"};

// Texts from the en_US file. The rows expect them for English locales and as the fallback when the
// chosen locale has no file of its own, for example fr_FR, C or neither variable set.
const QStringList englishTexts = {
    "Touch Screen Utility", "Hardware ID", "Firmware Version", "Type", "Tools",
    "&Calibration", "Calibrate the touch screen with nine targets",
    "&Draw Test", "Draw on the screen to test the touch screen",
    "Touch Screen Utility", "Ver : 2.02.08", "Copyright \u00a9 Zarvo", "Actions",
    "&Rescan", "Search for the touch screen controller again", "&Exit", "Quit the program"};

// Texts from the de_DE file. The version label reads the same in all three lists.
const QStringList germanTexts = {
    "Touchscreen-Dienstprogramm", "Hardware-ID", "Firmware-Version", "Typ", "Werkzeuge",
    "&Kalibrierung", "Den Touchscreen mit neun Zielpunkten kalibrieren",
    "&Zeichentest", "Auf dem Bildschirm zeichnen, um den Touchscreen zu testen",
    "Touchscreen-Dienstprogramm", "Ver : 2.02.08", "Copyright \u00a9 Zarvo", "Aktionen",
    "&Neu suchen", "Erneut nach dem Touchscreen-Controller suchen", "&Beenden", "Das Programm beenden"};

// Comparing the QByteArray with the marker compares contents. An empty value is therefore set as
// an empty variable, not removed.
void setEnv(const char *name, const QByteArray &value)
{
    if (value == unset)
        qunsetenv(name);
    else
        qputenv(name, value);
}

} // namespace

class TestPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void texts_data();
    void texts();
    void noConfigurationFile();
    void translatorLeavesWithPanel();
    void identifyNamesPanelWidgets_data();
    void identifyNamesPanelWidgets();
    void layout();

private:
    void placeTranslations(const QStringList &locales);
    void writeConfig(const QString &appPath);

    // The configuration's APPath points here, and placeTranslations fills its "translation"
    // subdirectory. It stays for the whole test case.
    QTemporaryDir appDir; // stands for the install directory, APPath
};

void TestPanel::initTestCase()
{
    QVERIFY(appDir.isValid());
    // placeTranslations copies every file from this package directory, so a missing file there
    // would fail every copy.
    QVERIFY(QFile::exists(QStringLiteral(ZRV_PACKAGE_DIR "/translation/tapvue.en_US.qm")));
}

void TestPanel::init()
{
    // init() runs before each test, so each test starts from the same state: a configuration
    // pointing at appDir, both translation files, and neither variable set. This matters even
    // after noConfigurationFile() has deleted the configuration or texts() has replaced the files.
    writeConfig(appDir.path());
    placeTranslations({"en_US", "de_DE"});
    setEnv("LANG", unset);
    setEnv("LANGUAGE", unset);
}

void TestPanel::writeConfig(const QString &appPath)
{
    TscConfig config;
    // Zeroing first leaves a NUL after the bytes that memcpy copies. A 20-byte path fills bytes 0
    // to 19, and byte 20 stays zero. The strict check below keeps room for that byte.
    std::memset(&config, 0, sizeof config);
    const QByteArray path = appPath.toLocal8Bit();
    QVERIFY(size_t(path.size()) < sizeof config.APPath);
    std::memcpy(config.APPath, path.constData(), size_t(path.size()));
    config.stabilityRange = 3;
    QVERIFY(writeTscConfig(&config));
}

void TestPanel::placeTranslations(const QStringList &locales)
{
    QDir translation(appDir.filePath(QStringLiteral("translation")));
    // removeRecursively also succeeds when the directory does not exist yet. Clearing it matters
    // because QFile::copy does not overwrite an existing file, and only the listed locales may
    // remain.
    QVERIFY(translation.removeRecursively());
    QVERIFY(QDir().mkpath(translation.path()));
    for (const QString &locale : locales) {
        const QString name = QStringLiteral("tapvue.%1.qm").arg(locale);
        // An empty list copies nothing and leaves an empty translation directory, which the "no
        // translation files" row relies on.
        QVERIFY(QFile::copy(QStringLiteral(ZRV_PACKAGE_DIR "/translation/") + name, translation.filePath(name)));
    }
}

void TestPanel::texts_data()
{
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("expected");

    const QStringList both{"en_US", "de_DE"};
    const QStringList germanOnly{"de_DE"};
    // Each row gives LANG, LANGUAGE, the files to place, and the 17 texts expected in panelTexts'
    // order.
    QTest::newRow("neither variable: fallback") << QByteArray(unset) << QByteArray(unset) << both << englishTexts;
    QTest::newRow("LANG English") << QByteArray("en_US.UTF-8") << QByteArray(unset) << both << englishTexts;
    QTest::newRow("LANG German") << QByteArray("de_DE.UTF-8") << QByteArray(unset) << both << germanTexts;
    // When LANG is set, LANGUAGE is ignored, even though a file exists for LANGUAGE's locale.
    QTest::newRow("LANG wins over LANGUAGE") << QByteArray("de_DE.UTF-8") << QByteArray("en_US") << both << germanTexts;
    QTest::newRow("LANGUAGE when LANG unset") << QByteArray(unset) << QByteArray("de_DE") << both << germanTexts;
    // LANG names a locale without a file. The panel then uses the en_US file instead of trying
    // LANGUAGE.
    QTest::newRow("LANG without file, LANGUAGE with file: fallback")
        << QByteArray("fr_FR.UTF-8") << QByteArray("de_DE") << both << englishTexts;
    // An empty LANG is still set, so LANGUAGE's de_DE is ignored and the en_US fallback applies.
    QTest::newRow("LANG empty counts as set") << QByteArray("") << QByteArray("de_DE") << both << englishTexts;
    QTest::newRow("LANG C: fallback") << QByteArray("C") << QByteArray(unset) << both << englishTexts;
    QTest::newRow("only the locale's file") << QByteArray("de_DE.UTF-8") << QByteArray(unset) << germanOnly << germanTexts;
    // A locale file or the fallback file is missing in each of the last three rows, so the key
    // texts stay and the cantLoad line is printed once.
    QTest::newRow("no translation files") << QByteArray("de_DE.UTF-8") << QByteArray(unset) << QStringList() << keyTexts;
    QTest::newRow("locale without file, no fallback file")
        << QByteArray("fr_FR.UTF-8") << QByteArray(unset) << germanOnly << keyTexts;
    QTest::newRow("no locale, no fallback file") << QByteArray(unset) << QByteArray(unset) << germanOnly << keyTexts;
}

void TestPanel::texts()
{
    QFETCH(QByteArray, lang);
    QFETCH(QByteArray, language);
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);

    // Replaces the two files that init() placed with this row's list.
    placeTranslations(files);
    setEnv("LANG", lang);
    setEnv("LANGUAGE", language);

    // The capture is created before the panel, so lines printed while the panel is built are
    // caught. QStringList::count matches whole lines only.
    OutputCapture output;
    MyWidgetView panel;
    const QStringList printed = output.text().split(QLatin1Char('\n'));

    QCOMPARE(panelTexts(panel), expected);
    QCOMPARE(printed.count(cantLoad), expected == keyTexts ? 1 : 0);
}

// Without the configuration file APPath is empty and the translation is
// looked for in "/translation", which this machine does not have.
void TestPanel::noConfigurationFile()
{
    if (QFileInfo::exists(QStringLiteral("/translation")))
        QSKIP("this machine has a /translation directory");
    // This is the file that writeConfig wrote in init(), so the removal must succeed.
    QVERIFY(QFile::remove(QString::fromLatin1(tscConfigPath)));
    // English is requested, yet the key texts are expected because no file is found under the
    // empty APPath.
    setEnv("LANG", "en_US.UTF-8");

    OutputCapture output;
    MyWidgetView panel;
    const QStringList printed = output.text().split(QLatin1Char('\n'));

    QCOMPARE(panelTexts(panel), keyTexts);
    QCOMPARE(printed.count(cantLoad), 1);
}

void TestPanel::translatorLeavesWithPanel()
{
    setEnv("LANG", "de_DE.UTF-8");
    {
        MyWidgetView panel;
        // tr() goes through the application's installed translators, so German appears only while
        // the panel exists.
        QCOMPARE(WidgetView::tr("Action"), QStringLiteral("Aktionen"));
    }
    // After the panel is destroyed, tr() returns the source text again, so its translator no
    // longer answers.
    QCOMPARE(WidgetView::tr("Action"), QStringLiteral("Action"));
}

void TestPanel::identifyNamesPanelWidgets_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("expectedText");
    // A widget with an empty object name is reported as "<no name>". The viewport carries the name
    // that the scroll area gives it.
    QTest::newRow("the panel itself")
        << "panel" << "The clicked widget is a\nWidgetView\nThe widget's name is\n<no name>";
    QTest::newRow("the device list's viewport")
        << "viewport" << "The clicked widget is a\nQWidget\nThe widget's name is\nqt_scrollarea_viewport";
    QTest::newRow("a button")
        << "rescan" << "The clicked widget is a\nQPushButton\nThe widget's name is\n<no name>";
}

// Clicks arrive through the panel's window, as the windowing system delivers
// them; the panel installed itself as the application's filter.
void TestPanel::identifyNamesPanelWidgets()
{
    QFETCH(QString, part);
    QFETCH(QString, expectedText);

    MyWidgetView panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QWidget *widget = part == "panel" ? static_cast<QWidget *>(&panel)
        : part == "viewport"          ? panel.deviceList->viewport()
                                      : static_cast<QWidget *>(panel.rescanButton);

    BoxWatcher watcher;
    // The panel itself is pressed directly. Child widgets get a press and a release through the
    // panel's window, at their centre mapped into panel coordinates. For example, the centre of
    // the Rescan button becomes a point inside the panel's rectangle.
    if (widget == &panel) {
        QTest::mousePress(widget, Qt::RightButton, Qt::ControlModifier);
    } else {
        const QPoint pos = widget->mapTo(&panel, widget->rect().center());
        QTest::mousePress(panel.windowHandle(), Qt::RightButton, Qt::ControlModifier, pos);
        QTest::mouseRelease(panel.windowHandle(), Qt::RightButton, Qt::ControlModifier, pos);
    }
    // Exactly one box is allowed, so the press and release together must not open two.
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].title, QStringLiteral("Identify Widget"));
    QCOMPARE(watcher.boxes[0].text, expectedText);
}

// The list over the tool buttons on the left, the information over the
// action buttons on the right; Rescan left of Exit.
void TestPanel::layout()
{
    MyWidgetView panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    QVERIFY(qobject_cast<QSplitter *>(panel.deviceList->parentWidget()));
    // The widgets have different parents, so their rectangles are compared in global coordinates.
    // Each strict "<" requires a gap or at least no shared edge pixel.
    const auto global = [](const QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    const QRect list = global(panel.deviceList);
    const QRect tools = global(panel.toolGroup);
    const QRect info = global(panel.infoGroup);
    const QRect actions = global(panel.actionGroup);
    QVERIFY(list.bottom() < tools.top());
    QVERIFY(info.bottom() < actions.top());
    QVERIFY(list.right() < info.left());
    QVERIFY(tools.right() < actions.left());
    QVERIFY(global(panel.rescanButton).right() < global(panel.exitButton).left());
    QVERIFY(global(panel.calibrationButton).right() < global(panel.drawTestButton).left());
    QVERIFY(global(panel.appLabel).bottom() < global(panel.versionLabel).top());
    QVERIFY(global(panel.versionLabel).bottom() < global(panel.noticeLabel).top());
    QVERIFY(panel.deviceList->allColumnsShowFocus());
}

// QTEST_MAIN runs the private slots in the order they are declared. Including the moc file is
// needed because Q_OBJECT is in this .cpp.
QTEST_MAIN(TestPanel)
#include "tst_panel.moc"
