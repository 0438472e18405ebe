// The settings reader, the options and the parameter report of setup.
#include "setupsettings.h"
#include "setupstartup.h"
#include "outputcapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// init sets XLog to this path before each test; it equals the XLog line that defaultsWith expects
// by default.
const char defaultXLog[] = "/var/log/Xorg.0.log";

// The fields the settings file can set, as "key=value", in file order.
QStringList settingsDump()
{
    // Read at call time by reference, so the dump shows the record as the last call left it; XLog
    // is taken from its own variable, not from the record.
    const SetupSettingsRecord &s = SetupSettings;
    // arg(int) prints in decimal, so the clamped values in the limit row appear as 2147483647 and
    // -2147483648.
    auto number = [](const char *key, int value) { return QString("%1=%2").arg(key).arg(value); };
    auto text = [](const char *key, const char *value) { return QString("%1=%2").arg(key, value); };
    return {text("Install", s.Install),     text("XorgConf", s.XorgConf),
            text("XLog", XLog),             number("imouse", s.imouse),
            number("epc", s.epc),           number("RtmLBtn", s.RtmLBtn),
            number("RevRelease", s.RevRelease), number("PChk", s.PChk),
            number("LeavebyBack", s.LeavebyBack), number("XYSwap", s.XYSwap),
            number("pnp", s.pnp),           number("poll", s.poll),
            number("devon", s.devon),       text("PM", s.PM),
            text("PMScript", s.PMScript),   text("UDev", s.UDev),
            text("UDevScript", s.UDevScript)};
}

QStringList defaultsWith(const QStringList &changes)
{
    // Same keys in the same order as settingsDump, because QCOMPARE on QStringList is
    // order-sensitive: a field added to one list must go at the same place in the other.
    QStringList dump = {"Install=/usr/local/ZRV", "XorgConf=/etc/X11/xorg.conf",
                        "XLog=/var/log/Xorg.0.log", "imouse=0", "epc=0", "RtmLBtn=0",
                        "RevRelease=0", "PChk=0", "LeavebyBack=0", "XYSwap=0", "pnp=0",
                        "poll=0", "devon=0", "PM=/etc/pm/sleep.d", "PMScript=80-touch.sh",
                        "UDev=/etc/udev/rules.d", "UDevScript=60-zrvts.rules"};
    for (const QString &change : changes) {
        // The key keeps its '=' so that a change to "PM" does not also match "PMScript":
        // "PMScript=80-touch.sh" does not start with "PM=". A change whose key is not in the list
        // is dropped without notice.
        const QString key = change.section('=', 0, 0) + '=';
        for (QString &line : dump) {
            if (line.startsWith(key))
                line = change;
        }
    }
    return dump;
}

// A complete settings file, every value away from its default.
const QStringList fullLines = {
    "Install=/opt/zrv", "XorgConf=/etc/X11/x.conf", "XLog=/tmp/X.log", "imouse=1", "epc=2",
    "RtmLBtn=3", "RevRelease=4", "PChk=5", "LeavebyBack=6", "XYSwap=7", "pnp=8", "poll=9",
    "devon=10", "PM=/etc/pm2", "PMScript=81-t.sh", "UDev=/etc/udev2", "UDevScript=61-z.rules"};

// Every line, the last included, gets lineEnd; rows that need a file without a final line end
// build their bytes directly.
QByteArray fileOf(const QStringList &lines, const char *lineEnd = "\n")
{
    QByteArray text;
    for (const QString &line : lines)
        text += line.toLatin1() + lineEnd;
    return text;
}

// Matching on key plus '=' keeps "PMScript" in the list when "PM" is removed.
QByteArray fileWithout(const QString &key)
{
    QStringList lines = fullLines;
    lines.removeIf([&](const QString &line) { return line.startsWith(key + '='); });
    return fileOf(lines);
}

// Returns the lines before the key's line, or all of fullLines when the key is absent; rows use it
// as the expected prefix when reading stops at a missing key.
QStringList fullUpTo(const QString &key)
{
    QStringList lines;
    for (const QString &line : fullLines) {
        if (line.startsWith(key + '='))
            break;
        lines << line;
    }
    return lines;
}

// A failing QVERIFY returns only from this helper; the test is already marked failed, but its
// caller runs on. The QFile closes when it goes out of scope, so the content is flushed before the
// reader opens the file.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestSetupSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void defaults();
    void packageDirFallsBackToDot();
    void readSettings_data();
    void readSettings();
    void missingSettingsFile();
    void options_data();
    void options();
    void helpEndsTheProcess_data();
    void helpEndsTheProcess();
    void settingsPathBelowPackageDir_data();
    void settingsPathBelowPackageDir();
    void report_data();
    void report();
    void consoleStartUp();

private:
    // One directory for the whole test object, removed only when the object is destroyed; files
    // written by one test are still there for later ones.
    QTemporaryDir packageDir;
};

// Qt Test calls init before every test function. The reset has to come first, since the two
// settings after it override values it sets.
void TestSetupSettings::init()
{
    QVERIFY(packageDir.isValid());
    initSetupSettings();
    setSettingsText(XLog, defaultXLog);
    setSettingsText(SetupSettings.packageDir, packageDir.path().toLocal8Bit().constData());
}

void TestSetupSettings::defaults()
{
    // Called again to undo init's packageDir, so the default taken from the current directory can
    // be checked.
    initSetupSettings();
    QCOMPARE(settingsDump(), defaultsWith({}));
    QCOMPARE(SetupSettings.settingsFileName, "setup.txt");
    QCOMPARE(SetupSettings.packageDir, QDir::currentPath().toLocal8Bit());
    QCOMPARE(SetupSettings.deviceInterface, 0);
    QCOMPARE(SetupSettings.sourceDriverName, "");
    QCOMPARE(SetupSettings.targetDriverName, "");
    QCOMPARE(SetupSettings.driverModuleDir, "");
}

// A current directory that does not fit the field is named "." rather than
// cut into the name of some other directory.
void TestSetupSettings::packageDirFallsBackToDot()
{
    // The path is grown in 28-character steps until it passes 300 characters, beyond what the
    // packageDir field holds.
    const QString before = QDir::currentPath();
    QString deep = packageDir.path();
    while (deep.size() < 300)
        deep += "/a-rather-long-directory-name";
    QVERIFY(QDir().mkpath(deep));
    QVERIFY(QDir::setCurrent(deep));
    initSetupSettings();
    // The old directory is restored before the comparison, so a failing QCOMPARE does not leave
    // later tests inside the deep directory.
    QVERIFY(QDir::setCurrent(before));
    QCOMPARE(SetupSettings.packageDir, ".");
}

void TestSetupSettings::readSettings_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("every entry") << fileOf(fullLines) << fullLines;
    QTest::newRow("CR LF line ends") << fileOf(fullLines, "\r\n") << fullLines;
    QTest::newRow("blank lines and indentation between entries")
        << QByteArray("Install=/opt/t\n\n   \t XorgConf=/x.conf  \n\nXLog=/l\n")
        << defaultsWith({"Install=/opt/t", "XorgConf=/x.conf", "XLog=/l"});
    QTest::newRow("Install and XorgConf only")
        << QByteArray("Install=/opt/t\nXorgConf=/etc/X11/x.conf\n")
        << defaultsWith({"Install=/opt/t", "XorgConf=/etc/X11/x.conf"});
    QTest::newRow("empty file") << QByteArray() << defaultsWith({});
    // Any byte before the first key makes the whole file read as defaults, as the two rows here
    // expect.
    QTest::newRow("leading empty line") << "\n" + fileOf(fullLines) << defaultsWith({});
    QTest::newRow("leading blank") << " " + fileOf(fullLines) << defaultsWith({});

    // A key given up keeps what it matched consumed: the line that stands
    // there loses its first letters and no later key can read it.
    QTest::newRow("no XorgConf: X of XLog consumed")
        << fileWithout("XorgConf") << defaultsWith({fullLines[0]});
    QTest::newRow("no XorgConf, XLog .. LeavebyBack: X of XYSwap consumed")
        << QByteArray("Install=/a\nXYSwap=1\npnp=1\n") << defaultsWith({"Install=/a"});
    QTest::newRow("no XLog .. LeavebyBack: X of XYSwap consumed")
        << QByteArray("Install=/a\nXorgConf=/b\nXYSwap=1\npnp=1\n")
        << defaultsWith({"Install=/a", "XorgConf=/b"});
    QTest::newRow("no RtmLBtn: R of RevRelease consumed")
        << fileWithout("RtmLBtn") << defaultsWith(fullUpTo("RtmLBtn"));
    // Index 13 of fullLines is "PM=/etc/pm2", so this file skips PChk through devon; mid(14) in
    // the next row starts at PMScript.
    QTest::newRow("no PChk .. devon: P of PM consumed")
        << fileOf(fullUpTo("PChk") + fullLines.mid(13)) << defaultsWith(fullUpTo("PChk"));
    QTest::newRow("no PChk .. PM: P of PMScript consumed")
        << fileOf(fullUpTo("PChk") + fullLines.mid(14)) << defaultsWith(fullUpTo("PChk"));
    QTest::newRow("no pnp: p of poll consumed")
        << fileWithout("pnp") << defaultsWith(fullUpTo("pnp"));
    QTest::newRow("no PM: PM of PMScript consumed")
        << fileWithout("PM") << defaultsWith(fullUpTo("PM"));
    QTest::newRow("no UDev: UDev of UDevScript consumed")
        << fileWithout("UDev") << defaultsWith(fullUpTo("UDev"));
    // Index 4 is "epc=2"; the expected record keeps every other value from the file, because a
    // missing epc is the one gap after which reading goes on.
    QStringList withoutEpc = fullLines;
    withoutEpc.removeAt(4);
    QTest::newRow("no epc: only epc stays") << fileWithout("epc") << defaultsWith(withoutEpc);
    QTest::newRow("order Install, imouse, XorgConf")
        << QByteArray("Install=/a\nimouse=1\nXorgConf=/b\nepc=1\n")
        << defaultsWith({"Install=/a", "imouse=1"});
    QTest::newRow("entry after a later one is never read")
        << QByteArray("XorgConf=/b\nInstall=/a\nimouse=1\n") << defaultsWith({"XorgConf=/b"});

    QTest::newRow("blank after the equals sign") << QByteArray("Install=/a\nimouse= 1\nepc=1\n")
                                                 << defaultsWith({"Install=/a", "imouse=1", "epc=1"});
    QTest::newRow("hexadecimal number stops the reading")
        << QByteArray("imouse=0x1\nepc=1\nPM=/p\n") << defaultsWith({});
    QTest::newRow("negative number") << QByteArray("imouse=-5\nepc=+7\n")
                                     << defaultsWith({"imouse=-5", "epc=7"});
    // Out-of-range numbers are held at the int limits, and reading goes on to RtmLBtn.
    QTest::newRow("number beyond int is held at the limit")
        << QByteArray("imouse=99999999999\nepc=-99999999999\nRtmLBtn=1\n")
        << defaultsWith({"imouse=2147483647", "epc=-2147483648", "RtmLBtn=1"});
    QTest::newRow("number without digits") << QByteArray("imouse=x\nepc=1\n") << defaultsWith({});
    QTest::newRow("blank inside a text value")
        << QByteArray("Install=/my dir\nXorgConf=/b\n") << defaultsWith({"Install=/my"});
    QTest::newRow("empty text value takes the next line, XLog loses its X")
        << QByteArray("Install=\nXorgConf=/b\nXLog=/l\n")
        << defaultsWith({"Install=XorgConf=/b"});
    QTest::newRow("truncated in a key") << QByteArray("Install=/a\nXorgC")
                                        << defaultsWith({"Install=/a"});
    QTest::newRow("truncated after the equals sign") << QByteArray("Install=/a\nXorgConf=")
                                                     << defaultsWith({"Install=/a"});
    QTest::newRow("no line end at the end") << QByteArray("Install=/a\nXorgConf=/b")
                                            << defaultsWith({"Install=/a", "XorgConf=/b"});
    QTest::newRow("binary") << QByteArray("\x00\xff\x01Install=/a\n", 14) << defaultsWith({});
    QTest::newRow("zero byte inside a value ends the text")
        << QByteArray("Install=/a\x00z\nXorgConf=/b\n", 25)
        << defaultsWith({"Install=/a", "XorgConf=/b"});

    // A 300-byte path and a 100-byte name; the rows expect them cut to 255 and 63 characters, and
    // UDev=/u still read after the cut value. fullLines.mid(2, 12) supplies XLog through PM.
    const QByteArray longPath = "/" + QByteArray(299, 'p');
    const QByteArray longName = QByteArray(100, 'n');
    QTest::newRow("over-long values are cut at their field")
        << QByteArray("Install=" + longPath + "\nXorgConf=/b\n" + fileOf(fullLines.mid(2, 12))
                      + "PMScript=" + longName + "\nUDev=/u\n")
        << defaultsWith(QStringList{"Install=" + longPath.left(255), "XorgConf=/b"}
                        + fullLines.mid(2, 12)
                        + QStringList{"PMScript=" + longName.left(63), "UDev=/u"});
}

void TestSetupSettings::readSettings()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    // packageDir is where init pointed SetupSettings.packageDir, so this is the file
    // readSetupSettings opens.
    writeFile(packageDir.filePath("setup.txt"), content);
    readSetupSettings();
    QCOMPARE(settingsDump(), expected);
}

void TestSetupSettings::missingSettingsFile()
{
    // A file that does not exist makes the reader print nothing and leaves every default in place.
    setSettingsText(SetupSettings.settingsFileName, "absent.txt");
    OutputCapture capture;
    readSetupSettings();
    QCOMPARE(capture.text().toUtf8(), QByteArray());
    QCOMPARE(settingsDump(), defaultsWith({}));
}

void TestSetupSettings::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("settingsFileName");

    QTest::newRow("-f names the file") << QStringList{"-f", "my.txt"} << QByteArray("my.txt");
    QTest::newRow("-f -h names a file -h") << QStringList{"-f", "-h"} << QByteArray("-h");
    QTest::newRow("other arguments passed over")
        << QStringList{"x", "-F", "y", "-f", "a.txt", "z"} << QByteArray("a.txt");
    QTest::newRow("last -f wins") << QStringList{"-f", "a", "-f", "b"} << QByteArray("b");
    QTest::newRow("-f as the last argument keeps the name")
        << QStringList{"-f", "a", "-f"} << QByteArray("a");
    QTest::newRow("-f alone keeps the default") << QStringList{"-f"} << QByteArray("setup.txt");
    // An 80-character name is expected to be stored as its first 63 characters.
    QTest::newRow("over-long name is cut")
        << QStringList{"-f", QString(80, 'n')} << QByteArray(63, 'n');
}

void TestSetupSettings::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, settingsFileName);
    // storage owns the bytes, so the char pointers in argv stay valid while parseOptions runs.
    // argv[0] is "setup", and argv ends in nullptr as it does in a C main.
    QList<QByteArray> storage{"setup"};
    for (const QString &argument : arguments)
        storage << argument.toLocal8Bit();
    QList<char *> argv;
    for (QByteArray &argument : storage)
        argv << argument.data();
    argv << nullptr;

    OutputCapture capture;
    // argc counts the program name and the arguments but not the closing nullptr.
    parseOptions(static_cast<int>(storage.size()), argv.data());
    QCOMPARE(capture.text().toUtf8(), QByteArray());
    QCOMPARE(SetupSettings.settingsFileName, settingsFileName);
}

void TestSetupSettings::helpEndsTheProcess_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("-h") << QStringList{"-h"};
    QTest::newRow("-h -f x") << QStringList{"-h", "-f", "x"};
    QTest::newRow("x -h") << QStringList{"x", "-h"};
}

// "-h" ends the process, so it runs in a child whose output and status are
// taken here.
void TestSetupSettings::helpEndsTheProcess()
{
    QFETCH(QStringList, arguments);
    QList<QByteArray> storage{"setup"};
    for (const QString &argument : arguments)
        storage << argument.toLocal8Bit();
    QList<char *> argv;
    for (QByteArray &argument : storage)
        argv << argument.data();
    argv << nullptr;

    int out[2];
    QVERIFY(pipe(out) == 0);
    // Flushed before the fork; otherwise text still buffered here could be written a second time
    // into the pipe when the child's exit flushes its copy of stdout.
    fflush(stdout);
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The child's stdout now goes to the pipe's write end, so the help text reaches the
        // parent.
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        parseOptions(static_cast<int>(storage.size()), argv.data());
        _exit(3); // not reached when "-h" ends the process
    }
    // The parent has to close its write end, or read would never return 0 and the loop below would
    // block after the child exits.
    close(out[1]);
    QByteArray printed;
    char buffer[256];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        printed.append(buffer, n);
    close(out[0]);
    int status = 0;
    // The child has to exit normally with status 0; status 3 would mean parseOptions returned
    // instead of ending the process.
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(printed, QByteArray("-f filename: setup setting file name\n-h : help\n"));
}

void TestSetupSettings::settingsPathBelowPackageDir_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("placedAt");
    QTest::newRow("relative path") << "sub/my.txt"
                                   << "sub/my.txt";
    QTest::newRow("absolute path stays below the package directory") << "/etc/my.txt"
                                                                     << "etc/my.txt";
}

void TestSetupSettings::settingsPathBelowPackageDir()
{
    QFETCH(QString, name);
    QFETCH(QString, placedAt);
    // For "/etc/my.txt" this creates packageDir/etc. Finding Install=/found then shows that the
    // absolute name was looked up below packageDir and not in /etc.
    QVERIFY(QDir(packageDir.path()).mkpath(QFileInfo(placedAt).path()));
    writeFile(packageDir.filePath(placedAt), "Install=/found\n");
    setSettingsText(SetupSettings.settingsFileName, name.toLocal8Bit().constData());
    readSetupSettings();
    QCOMPARE(SetupSettings.Install, "/found");
}

void TestSetupSettings::report_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray head = "------ Setup parameters ---------------\n"
                            "Current Path : /pkg\n"
                            "Source Driver: zrvtouch_drv.so\n"
                            "Target Driver: zrvtouch_drv.so\n"
                            "Input driver install: /usr/lib/xorg/modules/input\n"
                            "\n";
    QTest::newRow("defaults") << QByteArray()
                              << head + "Install path : /usr/local/ZRV\n"
                                        "Xorg confugure file : /etc/X11/xorg.conf\n"
                                        "power manager path : /etc/pm/sleep.d/80-touch.sh\n"
                                        "Udev rules path : /etc/udev/rules.d/60-zrvts.rules\n"
                                        "\n--- xorg.conf ---\n"
                                        "\n--- zrvtsc.conf ---\n";
    // In the defaults row every switch is 0 and none of these lines print. Here they follow the
    // report's own order, not the file's: poll=9 comes after devon=10.
    QTest::newRow("every switch set")
        << fileOf(fullLines)
        << head + "Install path : /opt/zrv\n"
                  "Xorg confugure file : /etc/X11/x.conf\n"
                  "power manager path : /etc/pm2/81-t.sh\n"
                  "Udev rules path : /etc/udev2/61-z.rules\n"
                  "InstallMouse = 1\n"
                  "\n--- xorg.conf ---\n"
                  "ePC = 2\n"
                  "real time left button = 3\n"
                  "reverse release button = 4\n"
                  "support Pnp = 8\n"
                  "self deviceon poll = 10\n"
                  "polling timeo = 9\n"
                  "\n--- zrvtsc.conf ---\n"
                  "check raw data = 5\n"
                  "backspace key exit = 6\n"
                  "xy swap = 7\n";
}

void TestSetupSettings::report()
{
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, expected);
    writeFile(packageDir.filePath("setup.txt"), settings);
    readSetupSettings();
    // These are set after the read, so the head is the same fixed text in both rows, whatever the
    // file held.
    setSettingsText(SetupSettings.packageDir, "/pkg");
    setSettingsText(SetupSettings.sourceDriverName, "zrvtouch_drv.so");
    setSettingsText(SetupSettings.targetDriverName, "zrvtouch_drv.so");
    setSettingsText(SetupSettings.driverModuleDir, "/usr/lib/xorg/modules/input");

    OutputCapture capture;
    printSetupReport();
    QCOMPARE(capture.text().toUtf8(), expected);
}

// Everything setup prints before its window: the settings file named with
// "-f" below the current directory, the X server log it names.
void TestSetupSettings::consoleStartUp()
{
    const QString before = QDir::currentPath();
    const QString log = packageDir.filePath("Xorg.0.log");
    // The expected output below shows that this log yields version 1.4.0 and the source driver
    // name "zrvtouch_drv.so.x7_3".
    writeFile(log, "\nX.Org X Server 1.4.0\nRelease Date: 5 September 2007\n");
    writeFile(packageDir.filePath("my.txt"),
              "Install=/opt/t\nXorgConf=/etc/X11/x.conf\nXLog=" + log.toLocal8Bit() + "\n");
    // The QByteArrays own the bytes that argv points into, so they must outlive the prepareSetup
    // call.
    QByteArray a0 = "setup", a1 = "-f", a2 = "my.txt";
    char *argv[] = {a0.data(), a1.data(), a2.data(), nullptr};

    // With the current directory set to packageDir, the relative "-f my.txt" is found there, and
    // the report prints this directory as its current path.
    QVERIFY(QDir::setCurrent(packageDir.path()));
    OutputCapture capture;
    prepareSetup(3, argv);
    const QByteArray printed = capture.text().toUtf8();
    // Restored before any comparison, so a failure does not leave later tests working in
    // packageDir.
    QVERIFY(QDir::setCurrent(before));

    // The report is expected to print the resolved directory, which can differ from the temporary
    // path when that path goes through links.
    const QByteArray dir = QDir(packageDir.path()).canonicalPath().toLocal8Bit();
    QCOMPARE(printed, "**** Parse X Server Version: " + log.toLocal8Bit()
                          + " ****\n"
                            "X Server version=1.4.0\n"
                            "\n"
                            "------ Setup parameters ---------------\n"
                            "Current Path : "
                          + dir
                          + "\n"
                            "Source Driver: zrvtouch_drv.so.x7_3\n"
                            "Target Driver: zrvtouch_drv.so\n"
                            "Input driver install: /usr/lib/xorg/modules/input\n"
                            "\n"
                            "Install path : /opt/t\n"
                            "Xorg confugure file : /etc/X11/x.conf\n"
                            "power manager path : /etc/pm/sleep.d/80-touch.sh\n"
                            "Udev rules path : /etc/udev/rules.d/60-zrvts.rules\n"
                            "\n--- xorg.conf ---\n"
                            "\n--- zrvtsc.conf ---\n");
}

// Builds main without creating a Qt application object; these tests need no event loop.
QTEST_APPLESS_MAIN(TestSetupSettings)
#include "tst_setupsettings.moc"
