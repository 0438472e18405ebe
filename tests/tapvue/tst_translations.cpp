// The compiled translations of the package: every key the windows ask for is
// there, in words a user reads rather than the key itself.
#include "translation.h"

#include <QTranslator>
#include <QtTest/QtTest>

namespace {

// Both the loading tests and the locale tests read the compiled files from this package directory.
const QString packageTranslations = QStringLiteral(ZRV_PACKAGE_DIR "/translation");

struct Key {
    const char *context;
    const char *source;
    bool wordsDiffer; // the key is not itself a readable English text
};

// Each key is checked under both locales, so a key added here must be in both files.
const Key keys[] = {
    {"WidgetView", "Application", true},
    {"WidgetView", "Hardware ID", false},
    {"WidgetView", "FW Version", true},
    {"WidgetView", "Type", false},
    {"WidgetView", "Tool Boxes", true},
    {"WidgetView", "&Calibration", false},
    {"WidgetView", "CalibrationTip", true},
    {"WidgetView", "&DrawTest", true},
    {"WidgetView", "Draw Test Tip", true},
    {"WidgetView", "Copyright", true},
    {"WidgetView", "Action", true},
    {"WidgetView", "&Rescan", false},
    {"WidgetView", "RescanTip", true},
    {"WidgetView", "&Exit", false},
    {"WidgetView", "ExitTip", true},
    {"CaluMainWindow", "TimeUp", true},
    {"CaluMainWindow", "Press Backsapce to Abort", true},
    {"CaluMainWindow", "Press Esc to Abort", true},
    {"CaluMainWindow", "TimeOut", true},
    {"CaluMainWindow", "UpdateParam", true},
    {"CaluMainWindow", "SaveFailed %1", true},
    {"ScribbleMainWindow", "&Exit", false},
    {"ScribbleMainWindow", "&Clear", false},
    {"ScribbleMainWindow", "Show&Pos", true},
    {"ScribbleMainWindow", "Close&Pos", true},
    {"ScribbleMainWindow", "Scribble", true},
    {"ScribbleMainWindow", "Select pen width:", false},
};

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void everyKeyTranslated_data();
    void everyKeyTranslated();
    void localeSelectsFile_data();
    void localeSelectsFile();
    void directoryBelowInstallPath();
};

void TestTranslations::everyKeyTranslated_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("wordsDiffer");
    for (const char *locale : {"en_US", "de_DE"}) {
        for (const Key &key : keys) {
            QTest::addRow("%s %s %s", locale, key.context, key.source)
                << QString::fromLatin1(locale) << QString::fromLatin1(key.context)
                << QString::fromLatin1(key.source)
                << (key.wordsDiffer || qstrcmp(locale, "en_US") != 0);
        }
    }
}

void TestTranslations::everyKeyTranslated()
{
    QFETCH(QString, locale);
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(bool, wordsDiffer);

    QTranslator translator;
    // The base name plus the locale, for example "tapvue.de_DE", is looked up in the package's
    // translation directory.
    QVERIFY(translator.load(QStringLiteral("tapvue.") + locale, packageTranslations));
    const QString words = translator.translate(context.toLatin1(), source.toLatin1());
    // QTranslator returns an empty string for a key it lacks, so an empty result means the key is
    // missing from the file.
    QVERIFY2(!words.isEmpty(), qPrintable(source));
    if (wordsDiffer)
        QVERIFY2(words != source, qPrintable(words));
    // A shortcut letter stays a shortcut letter.
    QCOMPARE(words.count(QLatin1Char('&')), source.count(QLatin1Char('&')));
    // A file name put into the text still has its place.
    QCOMPARE(words.count(QLatin1String("%1")), source.count(QLatin1String("%1")));
}

// QTranslator's own search: which file a locale text ends in.
void TestTranslations::localeSelectsFile_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expectedTitle"); // empty: no file
    QTest::newRow("en_US") << "en_US" << "Touch Screen Utility";
    QTest::newRow("en_US with encoding") << "en_US.UTF-8" << "Touch Screen Utility";
    QTest::newRow("de_DE with encoding") << "de_DE.UTF-8" << "Touchscreen-Dienstprogramm";
    // QTranslator cuts the name back at its last "." or "_" until a file is found. "de_DE.UTF-8"
    // falls back to tapvue.de_DE. "de_DE@euro" loses all of "_DE@euro" and finds nothing, as does
    // "de", so no tapvue.de or bare tapvue file may exist.
    QTest::newRow("de_DE with modifier") << "de_DE@euro" << "";
    QTest::newRow("language only") << "de" << "";
    QTest::newRow("C") << "C" << "";
}

void TestTranslations::localeSelectsFile()
{
    QFETCH(QString, locale);
    QFETCH(QString, expectedTitle);
    QTranslator translator;
    const bool loaded = translator.load(QStringLiteral("tapvue.") + locale, packageTranslations);
    QCOMPARE(loaded, !expectedTitle.isEmpty());
    // The title is compared only when a file loaded, since without one translate would return an
    // empty string.
    if (loaded)
        QCOMPARE(translator.translate("WidgetView", "Application"), expectedTitle);
}

void TestTranslations::directoryBelowInstallPath()
{
    QCOMPARE(translationDirectory(QStringLiteral("/usr/local/ZRV")), QStringLiteral("/usr/local/ZRV/translation"));
    // The install path is not normalised: "/translation" is simply appended, so an empty path
    // gives the absolute "/translation".
    QCOMPARE(translationDirectory(QString()), QStringLiteral("/translation"));
}

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
