// The setup program as it is started: "-h" wherever it stands ends it with
// the usage before any window, and the settings file shipped beside it holds
// exactly the defaults.
#include "setupsettings.h"

#include <QProcess>
#include <QtTest/QtTest>

#include <cstring>

class TestSetupProgram : public QObject
{
    Q_OBJECT

private slots:
    void usage_data();
    void usage();
    void shippedSettingsAreTheDefaults();
};

void TestSetupProgram::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("-h") << QStringList{"-h"};
    QTest::newRow("-h before -f") << QStringList{"-h", "-f", "x"};
    QTest::newRow("-h after another argument") << QStringList{"x", "-h"};
    QTest::newRow("-h after the toolkit's own option") << QStringList{"-platform", "offscreen", "-h"};
}

void TestSetupProgram::usage()
{
    QFETCH(QStringList, arguments);
    QProcess setup;
    // An empty directory: nothing is read, written or loaded before "-h".
    QTemporaryDir dir;
    setup.setWorkingDirectory(dir.path());
    setup.start(QStringLiteral(ZRV_PACKAGE_DIR "/setup"), arguments);
    QVERIFY(setup.waitForFinished(10000));
    QCOMPARE(setup.exitStatus(), QProcess::NormalExit);
    QCOMPARE(setup.exitCode(), 0);
    QCOMPARE(setup.readAllStandardOutput(), QByteArray("-f filename: setup setting file name\n-h : help\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// Every entry of the file, as text, for a comparison that names the field.
QStringList fileEntries(const SetupSettingsRecord &s, const char *xLog)
{
    const auto n = [](int value) { return QString::number(value); };
    return {s.Install,     s.XorgConf,       xLog,         n(s.imouse), n(s.epc),
            n(s.RtmLBtn),  n(s.RevRelease),  n(s.PChk),    n(s.LeavebyBack),
            n(s.XYSwap),   n(s.pnp),         n(s.poll),    n(s.devon),
            s.PM,          s.PMScript,       s.UDev,       s.UDevScript};
}

void TestSetupProgram::shippedSettingsAreTheDefaults()
{
    initSetupSettings();
    const QStringList defaults = fileEntries(SetupSettings, XLog);

    // Every entry set apart from its default first, so that a line the file
    // lacks, or cannot give because the order is wrong, shows.
    for (char *text : {SetupSettings.Install, SetupSettings.XorgConf, XLog, SetupSettings.PM, SetupSettings.UDev})
        std::strcpy(text, "unread");
    std::strcpy(SetupSettings.PMScript, "unread");
    std::strcpy(SetupSettings.UDevScript, "unread");
    for (int *number : {&SetupSettings.imouse, &SetupSettings.epc, &SetupSettings.RtmLBtn,
                        &SetupSettings.RevRelease, &SetupSettings.PChk, &SetupSettings.LeavebyBack,
                        &SetupSettings.XYSwap, &SetupSettings.pnp, &SetupSettings.poll, &SetupSettings.devon})
        *number = -7;
    setSettingsText(SetupSettings.packageDir, ZRV_PACKAGE_DIR);
    readSetupSettings();

    QCOMPARE(fileEntries(SetupSettings, XLog), defaults);
}

QTEST_GUILESS_MAIN(TestSetupProgram)
#include "tst_setupprogram.moc"
