// setup from start to end inside the test world: started from a copy of the
// package directory, its window driven as a user does (interface, mode,
// action button, the closing box), and every file it leaves compared whole.
// /usr is a throw-away overlay and /var/log an empty tmpfs here, so the
// module directories, the install directory and the X server log are the
// world's own.
#include "boxwatcher.h"
#include "installer.h"
#include "mywidgetview.h"
#include "outputcapture.h"
#include "setupsettings.h"
#include "setupstartup.h"
#include "simulator.h"
#include "touchdevice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QRadioButton>
#include <QPushButton>
#include <QTextBrowser>
#include <QtTest/QtTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every directory on the way to it is root's and closed to other users, as
// on a real machine, so that a relative Install= is judged by its own rules;
// /opt is the world's own tmpfs (see startFromPackageDirectory).
const QString packageDir = QStringLiteral("/opt/zrv/package");
const QString xorgConf = QStringLiteral("/etc/X11/xorg.conf");
const QString moduleDir = QStringLiteral("/usr/lib/xorg/modules/input");
const QString installDir = QStringLiteral("/usr/local/ZRV");
const QByteArray alicePasswdLine = "alice:x:1001:1001:Alice:/home/alice:/bin/sh\n";
const uid_t alice = 1001;
const QByteArray userFile = "the user's own\n";
const QByteArray originalMouseDriver = "mouse_drv.so: the X server's own mouse driver\n";
// The closing boxes of a whole install and uninstall, in English.
const QString installedText = QStringLiteral("The touch screen support has been installed. Restart the X server, "
                                             "then calibrate the touch screen with tapvue.");
const QString removedText = QStringLiteral("The touch screen support has been removed. Restart the X server to finish.");

// The uninstall's box when not everything went: one line each for what stayed.
QString stayedText(const QStringList &stayed)
{
    return "Setup removed the touch screen support, but not all of it. What stayed, and why:\n" + stayed.join('\n')
           + "\nRestart the X server to finish.";
}
// The settings that give "zrvtsc.usb.expected" and, over USB from the X
// configuration that init() writes, "xorg-one-layout.usb-mouse-epc.expected".
const QStringList usbWithEveryOption = {"imouse=1", "epc=1",       "RtmLBtn=1", "RevRelease=2", "PChk=1",
                                        "LeavebyBack=1", "XYSwap=1", "pnp=4",     "poll=3",       "devon=5"};

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A file's content as the trees compare it: in hex, or for a file as large
// as the programs a digest, since hexing those in every tree of every row
// took most of this test's time.
QString contentKey(QByteArrayView content)
{
    if (content.size() <= 64 * 1024)
        return QString::fromLatin1(content.toByteArray().toHex());
    return "sha1 " + QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex());
}

// Mapped rather than read: the programs lie in most trees.
QString fileKey(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return contentKey("<missing>");
    const qint64 size = file.size();
    const uchar *mapped = size > 64 * 1024 ? file.map(0, size) : nullptr;
    return mapped ? contentKey(QByteArrayView(mapped, size)) : contentKey(file.readAll());
}

QByteArray fixture(const QString &name)
{
    const QByteArray content = contentOf(QStringLiteral(ZRV_TESTS_DIR "/data/") + name);
    if (content == "<missing>")
        qFatal("missing fixture %s", qPrintable(name));
    return content;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Removes what stands at path: a link or a file itself, a directory with all
// it holds (links in it are removed, never followed).
bool removeEntry(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return (!info.exists() && !info.isSymLink()) || QFile::remove(path);
}

int modeOf(const QString &path)
{
    struct stat st;
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Every entry below dir, links not followed: "name: content" for a file (its
// contentKey), "name/" for a directory, "name -> target" for a link.
QStringList treeOf(const QString &dir)
{
    QStringList entries;
    const QFileInfoList infos = QDir(dir).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &info : infos) {
        if (info.isSymLink()) {
            entries << info.fileName() + " -> " + info.symLinkTarget();
        } else if (info.isDir()) {
            entries << info.fileName() + "/";
            for (const QString &inner : treeOf(info.filePath()))
                entries << info.fileName() + "/" + inner;
        } else {
            entries << info.fileName() + ": " + fileKey(info.filePath());
        }
    }
    return entries;
}

// What an install or uninstall may change, outside the package directory.
QStringList systemState()
{
    // /usr/local holds the machine's own large trees: only its names.
    QStringList state = QDir("/usr/local").entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                     | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &dir : {installDir, moduleDir, QStringLiteral("/etc/pm"),
                               QStringLiteral("/etc/udev"), QStringLiteral("/etc/X11")}) {
        for (const QString &entry : treeOf(dir))
            state << dir + "/" + entry;
    }
    for (const char *name : {"/etc/zrvtsc.conf", "/etc/zrv4172.conf", "/etc/rc.local"})
        state << QString(name) + ": " + fileKey(name);
    return state;
}

// except: a name at the top of from that is not copied.
bool copyTree(const QString &from, const QString &to, const QString &except = QString())
{
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo &entry : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString target = to + "/" + entry.fileName();
        if (entry.fileName() == except)
            continue;
        if (entry.isDir() ? !copyTree(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

// What an install leaves in dir, put there by hand: every file of the
// package but its installer, its translations and the touch configuration.
bool plantInstall(const QString &dir)
{
    if (!copyTree(packageDir + "/translation", dir + "/translation"))
        return false;
    for (const QFileInfo &file : QDir(packageDir).entryInfoList(QDir::Files)) {
        if (file.fileName() != "setup" && !QFile::copy(file.filePath(), dir + "/" + file.fileName()))
            return false;
    }
    return writeFile(dir + "/zrvtsc.conf", fixture("zrvtsc.usb.expected"));
}

// The install directory after an install, sorted: the package's own files
// but the installer, and its translations; no dot file, no other
// subdirectory.
QStringList expectedInstallTree()
{
    QStringList expected;
    for (const char *name : {"60-zrvts.rules", "80-touch.sh", "mouse_drv.so", "pollnik", "setup.txt", "tapvue",
                             "zrv4172.conf", "zrvtouch_drv.o", "zrvtouch_drv.so", "zrvtouch_drv.so.x7_3",
                             "zrvtsc.conf"})
        expected << QString(name) + ": " + fileKey(packageDir + "/" + name);
    expected << "translation/";
    for (const QString &entry : treeOf(packageDir + "/translation"))
        expected << "translation/" + entry;
    if (expected.filter("translation/tapvue.en_US.qm").size() != 1)
        qFatal("the package has no translations");
    expected.sort();
    return expected;
}

// The names below dir as treeOf gives them, without the contents.
QStringList namesOf(const QString &dir)
{
    QStringList names = treeOf(dir).replaceInStrings(QRegularExpression("(: (sha1 )?[0-9a-f]*| -> .*)$"), QString());
    names.sort();
    return names;
}

// The settings file in its fixed order; overrides are "key=value".
QByteArray settingsFile(const QStringList &overrides)
{
    QStringList lines = {"Install=/usr/local/ZRV", "XorgConf=/etc/X11/xorg.conf",
                         "XLog=/var/log/Xorg.0.log", "imouse=0", "epc=0", "RtmLBtn=0",
                         "RevRelease=0", "PChk=0", "LeavebyBack=0", "XYSwap=0", "pnp=0", "poll=0",
                         "devon=0", "PM=/etc/pm/sleep.d", "PMScript=80-touch.sh",
                         "UDev=/etc/udev/rules.d", "UDevScript=60-zrvts.rules"};
    for (const QString &override : overrides) {
        const QString key = override.section('=', 0, 0) + "=";
        for (QString &line : lines) {
            if (line.startsWith(key))
                line = override;
        }
    }
    return lines.join('\n').toUtf8() + '\n';
}

// Every name below dir, links not followed: what a removal would change.
QStringList namesBelow(const QString &dir)
{
    QStringList names;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << it.next();
    names.sort();
    return names;
}

struct stat statOf(const QString &path)
{
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        st.st_ino = 0;
    return st;
}

void click(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
}

QRadioButton *interfaceButton(WidgetView &view, const QString &name)
{
    return name == "usb" ? view.usbRadio : name == "ps2" ? view.ps2Radio : view.uartRadio;
}

// One run of setup as main() runs it: start-up, then the window, the
// interface and mode chosen and the action button pressed.
struct SetupRun {
    QString printed;
    QList<SeenBox> boxes;
    bool windowOpen = false;
    int actionDone = 0;
    QString introAtStart;
    QString introAfterModeClick; // the introduction, renewed by a mode click, when the window stays open
};

SetupRun runSetup(const QString &interface, SetupMode mode)
{
    SetupRun run;
    OutputCapture capture;
    char program[] = "setup";
    char *argv[] = {program, nullptr};
    prepareSetup(1, argv);
    MyWidgetView view;
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return run;
    run.introAtStart = view.introBrowser->toPlainText();
    click(interfaceButton(view, interface));
    click(mode == InstallMode ? view.installRadio : view.uninstallRadio);
    BoxWatcher watcher;
    click(view.actionButton);
    run.printed = capture.text();
    run.boxes = watcher.boxes;
    run.windowOpen = view.isVisible();
    run.actionDone = view.actionDone;
    if (run.windowOpen) {
        click(view.installRadio);
        run.introAfterModeClick = view.introBrowser->toPlainText();
    }
    return run;
}

} // namespace

class TestSetupInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void installThenUninstall_data();
    void installThenUninstall();
    void secondInstallKeepsSavedMouseDriver();
    void uninstallOverPs2KeepsReplacedMouseDriver();
    void uninstallWithNothingInstalled();
    void readOnlyPackageDirectory();
    void installStopsAtTheFirstFailedStep_data();
    void installStopsAtTheFirstFailedStep();
    void installStoppedPartWayIsUninstalled();
    void missingSystemTargetsArePassedOver();
    void groupWritableUsrLocal();
    void uninstallStaysInsideInstallDirectory();
    void installRefusedBeforeAnythingChanges_data();
    void installRefusedBeforeAnythingChanges();
    void installOverAnEarlierInstall_data();
    void installOverAnEarlierInstall();
    void uninstallRemovesOnlyThePackageNames_data();
    void uninstallRemovesOnlyThePackageNames();
    void uninstallReportsWhatItCannotRemove();
    void uninstallReportsAnInstallDirectoryItCannotRemove();

    void refusedOutsideThePackageDirectory_data();
    void refusedOutsideThePackageDirectory();
    void uninstallKeepsWhatThePackageDoesNotOwn_data();
    void uninstallKeepsWhatThePackageDoesNotOwn();
    void uninstallThroughALink_data();
    void uninstallThroughALink();
    void packageUnpackedInTheInstallDirectory();
    void rewrittenFilesKeepWhatOthersRelyOn_data();
    void rewrittenFilesKeepWhatOthersRelyOn();
    void unreadableXServerLog();

private:
    QString startDir;
    QByteArray home;
    QStringList mounts; // undone after each test, also a failed one
    QStringList usrLocalAtStart; // the names the machine's /usr/local holds
    struct stat usrLocal {};     // and its owner and mode
};

void TestSetupInstall::initTestCase()
{
    // The machine's /usr and /var/log must never be written: the world gets
    // its own.
    QVERIFY(QDir().mkpath("/tmp/.world/usr-upper") && QDir().mkpath("/tmp/.world/usr-work"));
    QVERIFY2(mount("zrvusr", "/usr", "overlay", 0,
                   "lowerdir=/usr,upperdir=/tmp/.world/usr-upper,workdir=/tmp/.world/usr-work") == 0,
             strerror(errno));
    QVERIFY2(mount("zrvlog", "/var/log", "tmpfs", 0, "mode=755") == 0, strerror(errno));
    QVERIFY(writeFile("/var/log/Xorg.0.log", fixture("Xorg.0.log")));
    usrLocalAtStart = QDir("/usr/local").entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                   | QDir::NoDotAndDotDot);
    QVERIFY(stat("/usr/local", &usrLocal) == 0);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    qputenv("LANG", "en_US.UTF-8");
    // A user of the machine whose home is no HOME of this run.
    QFile passwd("/etc/passwd");
    QVERIFY(passwd.open(QIODevice::Append) && passwd.write(alicePasswdLine) > 0);
    passwd.close();
    startDir = QDir::currentPath();
    home = qgetenv("HOME");
    // Root's own shell ("su -"), not sudo: HOME alone names the user's home.
    qunsetenv("SUDO_USER");
}

// A fresh world for each run: the package as it is shipped, with the files
// that come from elsewhere, and an X configuration and "/etc/rc.local" that an
// earlier install and older installers left blocks in.
void TestSetupInstall::init()
{
    for (const QFileInfo &entry : QDir(packageDir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                 | QDir::NoDotAndDotDot)) {
        if (entry.fileName() != "setup")
            QVERIFY(removeEntry(entry.filePath()));
    }
    // What a test made in the world's /usr/local goes, and /usr/local is
    // the machine's again.
    for (const QFileInfo &entry : QDir("/usr/local").entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                   | QDir::NoDotAndDotDot)) {
        if (!usrLocalAtStart.contains(entry.fileName()))
            QVERIFY(removeEntry(entry.filePath()));
    }
    QVERIFY(chown("/usr/local", usrLocal.st_uid, usrLocal.st_gid) == 0);
    QVERIFY(chmod("/usr/local", usrLocal.st_mode & 07777) == 0);
    for (const char *scratch : {"/opt/home", "/opt/theirs", "/opt/to-usr-local", "/tmp/.world/zrv"})
        QVERIFY(removeEntry(scratch));
    QDir(moduleDir).removeRecursively();
    QDir("/etc/pm").removeRecursively();
    QDir("/etc/udev").removeRecursively();
    QFile::remove(tscConfigPath);
    QFile::remove(deviceParamsPath);

    // The package's installer is this program, running from there (see
    // startFromPackageDirectory).
    QVERIFY(copyTree(ZRV_PACKAGE_DIR, packageDir, "setup"));
    QVERIFY(copyTree(ZRV_TESTS_DIR "/package", packageDir));
    QVERIFY(writeFile(packageDir + "/.hidden", "not part of the package\n"));
    QVERIFY(QDir().mkpath(packageDir + "/docs"));
    QVERIFY(writeFile(packageDir + "/docs/readme", "not copied\n"));
    QVERIFY(QDir().mkpath(moduleDir) && QDir().mkpath("/etc/pm/sleep.d")
            && QDir().mkpath("/etc/udev/rules.d") && QDir().mkpath("/etc/X11"));
    QVERIFY(writeFile(moduleDir + "/mouse_drv.so", originalMouseDriver));
    QVERIFY(writeFile(xorgConf, fixture("xorg-one-layout.usb-mouse-epc.expected")));
    QVERIFY(writeFile(rcLocalPath, fixture("rc-markers.local")));
    QVERIFY(QDir::setCurrent(packageDir));
}

void TestSetupInstall::cleanup()
{
    QDir::setCurrent(startDir);
    for (const QString &mounted : std::as_const(mounts))
        QVERIFY2(umount2(QFile::encodeName(mounted).constData(), MNT_DETACH) == 0, strerror(errno));
    mounts.clear();
    qunsetenv("HOME");
    if (!home.isEmpty())
        qputenv("HOME", home);
}

void TestSetupInstall::installThenUninstall_data()
{
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<QString>("expectedTscConfig");
    QTest::addColumn<QString>("expectedXorgConf");
    QTest::addColumn<bool>("mouseReplaced");

    QTest::newRow("USB with the mouse driver and every X option")
        << "usb" << usbWithEveryOption
        << QStringList() << "zrvtsc.usb.expected" << "xorg-one-layout.usb-mouse-epc.expected" << true;
    QTest::newRow("PS2: the mouse driver only goes with USB")
        << "ps2" << QStringList{"imouse=1"} << QStringList() << "zrvtsc.ps2.expected"
        << "xorg-one-layout.ps2-mouse.expected" << false;
    QTest::newRow("UART answering on port 3")
        << "uart" << QStringList{"imouse=1", "LeavebyBack=1"}
        << QStringList{"--unopenable", "/dev/ttyS0", "--serial", "/dev/ttyS1", "--mode", "silent",
                       "--serial", "/dev/ttyS3"}
        << "zrvtsc.uart.expected" << "xorg-one-layout.uart-port3.expected" << false;
}

void TestSetupInstall::installThenUninstall()
{
    QFETCH(QString, interface);
    QFETCH(QStringList, settings);
    QFETCH(QStringList, simulator);
    QFETCH(QString, expectedTscConfig);
    QFETCH(QString, expectedXorgConf);
    QFETCH(bool, mouseReplaced);
    Simulator controller;
    if (!simulator.isEmpty())
        QVERIFY(controller.start(simulator));
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile(settings)));
    const QStringList before = systemState();
    const QStringList packageBefore = treeOf(packageDir);

    const SetupRun install = runSetup(interface, InstallMode);
    QVERIFY2(!install.printed.contains("error"), qPrintable(install.printed));
    QVERIFY(install.printed.contains("X Server version=1.4.0\n"));
    const int code = interface == "usb" ? USB : interface == "uart" ? UART : PS2;
    QVERIFY(install.printed.contains(QStringLiteral("device interface=%1\n").arg(code)));
    QCOMPARE(install.boxes.size(), 1);
    QCOMPARE(install.boxes[0].title, "Touch Screen Setup");
    QCOMPARE(install.boxes[0].text, installedText);
    QVERIFY(!install.windowOpen);

    // The touch configuration file, written into the package and copied on.
    QCOMPARE(contentOf(packageDir + "/zrvtsc.conf"), fixture(expectedTscConfig));
    QCOMPARE(contentOf(tscConfigPath), fixture(expectedTscConfig));
    QCOMPARE(contentOf(deviceParamsPath), contentOf(packageDir + "/zrv4172.conf"));

    // The install directory: the package's own files but the installer, and
    // its translations; no dot file, no other subdirectory.
    QStringList installed = treeOf(installDir);
    installed.sort();
    QCOMPARE(installed, expectedInstallTree());
    QCOMPARE(modeOf(installDir + "/tapvue"), modeOf(packageDir + "/tapvue"));

    // The module under the name the X server 1.4 log chose, the scripts.
    QStringList modules;
    if (mouseReplaced) {
        modules << "mouse_drv.so: " + fileKey(packageDir + "/mouse_drv.so")
                << "mouse_drv.so.ori: " + contentKey(originalMouseDriver);
    } else {
        modules << "mouse_drv.so: " + contentKey(originalMouseDriver);
    }
    modules << "zrvtouch_drv.so: " + fileKey(packageDir + "/zrvtouch_drv.so.x7_3");
    QCOMPARE(treeOf(moduleDir), modules);
    QCOMPARE(treeOf("/etc/pm/sleep.d"),
             QStringList{"80-touch.sh: " + fileKey(packageDir + "/80-touch.sh")});
    QCOMPARE(modeOf("/etc/pm/sleep.d/80-touch.sh"), modeOf(packageDir + "/80-touch.sh"));
    QCOMPARE(treeOf("/etc/udev/rules.d"),
             QStringList{"60-zrvts.rules: " + fileKey(packageDir + "/60-zrvts.rules")});

    // The old blocks gone, the new ones in; "/etc/rc.local" only loses blocks.
    QCOMPARE(contentOf(xorgConf), fixture(expectedXorgConf));
    QCOMPARE(contentOf(rcLocalPath), fixture("rc-markers.expected"));
    if (interface == "uart")
        QVERIFY(controller.waitForLogLine("/dev/ttyS3 register 3f 00"));

    // The uninstall, with the same choice of interface.
    const SetupRun uninstall = runSetup(interface, UninstallMode);
    QVERIFY2(!uninstall.printed.contains("error"), qPrintable(uninstall.printed));
    QCOMPARE(uninstall.boxes.size(), 1);
    QCOMPARE(uninstall.boxes[0].title, "Touch Screen Setup");
    QCOMPARE(uninstall.boxes[0].text, removedText);
    QVERIFY(!uninstall.windowOpen);

    // No trace but the saved mouse driver; the X configuration and
    // "/etc/rc.local" without any block.
    QStringList expectedAfter = before;
    for (QString &line : expectedAfter) {
        if (line.startsWith(xorgConf + ": "))
            line = xorgConf + ": " + contentKey(fixture("xorg-one-layout.conf"));
        if (line.startsWith(QString(rcLocalPath) + ": "))
            line = QString(rcLocalPath) + ": " + contentKey(fixture("rc-markers.expected"));
    }
    if (mouseReplaced) {
        expectedAfter << moduleDir + "/mouse_drv.so.ori: " + contentKey(originalMouseDriver);
        expectedAfter.sort();
    }
    QStringList after = systemState();
    if (mouseReplaced)
        after.sort();
    QCOMPARE(after, expectedAfter);

    // The package keeps everything; install only added the touch
    // configuration file.
    QStringList packageAfter = treeOf(packageDir);
    packageAfter.removeAll("zrvtsc.conf: " + contentKey(fixture(expectedTscConfig)));
    QCOMPARE(packageAfter, packageBefore);
}

// The second install finds the package's mouse driver in place: the saved
// driver stays the X server's own, and the uninstall gives that back.
void TestSetupInstall::secondInstallKeepsSavedMouseDriver()
{
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile({"imouse=1"})));
    QVERIFY(!runSetup("usb", InstallMode).windowOpen);
    QVERIFY(!runSetup("usb", InstallMode).windowOpen);
    QCOMPARE(contentOf(moduleDir + "/mouse_drv.so.ori"), originalMouseDriver);
    QCOMPARE(contentOf(moduleDir + "/mouse_drv.so"), contentOf(packageDir + "/mouse_drv.so"));

    QVERIFY(!runSetup("usb", UninstallMode).windowOpen);
    QCOMPARE(contentOf(moduleDir + "/mouse_drv.so"), originalMouseDriver);
    QCOMPARE(contentOf(moduleDir + "/mouse_drv.so.ori"), originalMouseDriver);
}

// The uninstall works from the interface chosen now: over PS2 it leaves the
// mouse driver that a USB install put in place.
void TestSetupInstall::uninstallOverPs2KeepsReplacedMouseDriver()
{
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile({"imouse=1"})));
    QVERIFY(!runSetup("usb", InstallMode).windowOpen);
    QVERIFY(!runSetup("ps2", UninstallMode).windowOpen);
    QCOMPARE(contentOf(moduleDir + "/mouse_drv.so"), contentOf(packageDir + "/mouse_drv.so"));
    QCOMPARE(contentOf(moduleDir + "/mouse_drv.so.ori"), originalMouseDriver);
    QVERIFY(!QFileInfo::exists(installDir));
}

// Nothing to remove: only the blocks go, and the box and the closing follow.
void TestSetupInstall::uninstallWithNothingInstalled()
{
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile({"imouse=1"})));
    QStringList expected = systemState();
    for (QString &line : expected) {
        if (line.startsWith(xorgConf + ": "))
            line = xorgConf + ": " + contentKey(fixture("xorg-one-layout.conf"));
        if (line.startsWith(QString(rcLocalPath) + ": "))
            line = QString(rcLocalPath) + ": " + contentKey(fixture("rc-markers.expected"));
    }
    const QStringList packageBefore = treeOf(packageDir);

    const SetupRun run = runSetup("usb", UninstallMode);
    QCOMPARE(systemState(), expected);
    QCOMPARE(treeOf(packageDir), packageBefore);
    QCOMPARE(run.boxes.size(), 1);
    QVERIFY(!run.windowOpen);
}

// The touch configuration file cannot be written: one line, nothing changed,
// no box, the window stays open; a mode click then shows the other two
// paragraphs of the introduction.
void TestSetupInstall::readOnlyPackageDirectory()
{
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile({"imouse=1"})));
    const QByteArray pkg = QFile::encodeName(packageDir);
    QVERIFY(mount(pkg.constData(), pkg.constData(), nullptr, MS_BIND, nullptr) == 0);
    QVERIFY(mount(nullptr, pkg.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0);
    QVERIFY(QDir::setCurrent(packageDir)); // onto the read-only mount
    const QStringList before = systemState();
    const QStringList packageBefore = treeOf(packageDir);

    OutputCapture startCapture;
    char program[] = "setup";
    char *argv[] = {program, nullptr};
    prepareSetup(1, argv);
    startCapture.text();
    MyWidgetView view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    BoxWatcher watcher;
    OutputCapture capture;
    click(view.actionButton);
    const QString printed = capture.text();
    const QStringList after = systemState();
    const QStringList packageAfter = treeOf(packageDir);
    QVERIFY(QDir::setCurrent(startDir));
    // Detached: the window's translator still maps its file from the mount.
    QVERIFY2(umount2(pkg.constData(), MNT_DETACH) == 0, strerror(errno));

    QCOMPARE(printed, "create/open " + packageDir + "/zrvtsc.conf file error\n");
    QCOMPARE(after, before);
    QCOMPARE(packageAfter, packageBefore);
    QVERIFY(watcher.boxes.isEmpty());
    QVERIFY(view.isVisible());
    QCOMPARE(view.actionDone, 1);

    click(view.uninstallRadio);
    QCOMPARE(view.introBrowser->toPlainText(),
             "Zarvo Touch Screen Setup\nv 2.02.08\nSetup could not finish the last action.\n"
             "The touch configuration file could not be written into the package directory. Make the "
             "package directory writable, then press the action button again.\n"
             "Press Exit to leave without changing anything.");
    QCOMPARE(view.actionButton->text(), "&Uninstall");
}

// A step that fails stops the install there, since the steps after it rely
// on it: one line names the path and the reason, the box says where the
// install stopped, and the window stays open with its introduction as it
// was. Once the cause is mended, the same install completes.
void TestSetupInstall::installStopsAtTheFirstFailedStep_data()
{
    QTest::addColumn<QString>("install");
    QTest::addColumn<QString>("cause"); // what the row breaks, and mends again
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("failedPath");
    QTest::addColumn<bool>("systemUntouched"); // else the steps before the failed one are done

    QTest::newRow("the install directory's parent missing")
        << "/usr/local/none/ZRV" << "no parent"
        << "could not make directory /usr/local/none/ZRV: No such file or directory" << "/usr/local/none/ZRV"
        << true;
    QTest::newRow("Install= naming a regular file")
        << "/usr/local/zrv-file" << "a file" << "could not make directory /usr/local/zrv-file: File exists"
        << "/usr/local/zrv-file" << true;
    QTest::newRow("a read-only install directory")
        << installDir << "read-only install directory"
        << "could not write /usr/local/ZRV/zrvtsc.conf: Read-only file system" << installDir + "/zrvtsc.conf"
        << true;
    QTest::newRow("a package without its device parameter file")
        << installDir << "no zrv4172.conf"
        << "could not read " + packageDir + "/zrv4172.conf: No such file or directory" << "/etc/zrv4172.conf"
        << false;
    QTest::newRow("a read-only module directory")
        << installDir << "read-only module directory"
        << "could not write " + moduleDir + "/zrvtouch_drv.so: Read-only file system"
        << moduleDir + "/zrvtouch_drv.so" << false;
}

void TestSetupInstall::installStopsAtTheFirstFailedStep()
{
    QFETCH(QString, install);
    QFETCH(QString, cause);
    QFETCH(QString, line);
    QFETCH(QString, failedPath);
    QFETCH(bool, systemUntouched);
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile(usbWithEveryOption + QStringList{"Install=" + install})));
    // Without blocks: the install's show once written.
    QVERIFY(writeFile(xorgConf, fixture("xorg-one-layout.conf")));
    QString readOnly;
    if (cause == "a file")
        QVERIFY(writeFile(install, userFile));
    if (cause == "no zrv4172.conf")
        QVERIFY(QFile::remove(packageDir + "/zrv4172.conf"));
    if (cause == "read-only install directory") {
        readOnly = installDir;
        QVERIFY(QDir().mkpath(installDir));
    }
    if (cause == "read-only module directory")
        readOnly = moduleDir;
    if (!readOnly.isEmpty()) {
        const QByteArray dir = QFile::encodeName(readOnly);
        QVERIFY(mount(dir.constData(), dir.constData(), nullptr, MS_BIND, nullptr) == 0);
        mounts << readOnly;
        QVERIFY(mount(nullptr, dir.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0);
    }
    const QStringList before = systemState();

    const SetupRun run = runSetup("usb", InstallMode);
    QVERIFY2(run.printed.contains("device interface=0\n" + line + "\n"), qPrintable(run.printed));
    QCOMPARE(run.boxes.size(), 1);
    QCOMPARE(run.boxes[0].title, "Touch Screen Setup");
    QCOMPARE(run.boxes[0].text, "Setup could not finish the install at " + failedPath
                                    + "; the reason is printed on its output. Once it is mended, press Install "
                                      "again to complete the install.");
    QVERIFY(run.windowOpen);
    QCOMPARE(run.actionDone, 0);
    QCOMPARE(run.introAfterModeClick, run.introAtStart);
    // The touch configuration is written into the package directory first.
    QCOMPARE(contentOf(packageDir + "/zrvtsc.conf"),
             fixture("zrvtsc.usb.expected").replace("APPath=/usr/local/ZRV", "APPath=" + install.toUtf8()));
    if (systemUntouched) {
        QCOMPARE(systemState(), before);
    } else {
        // Everything before the failed step is in place, nothing after it.
        QCOMPARE(contentOf(tscConfigPath), contentOf(packageDir + "/zrvtsc.conf"));
        const bool rewritten = cause != "no zrv4172.conf";
        QCOMPARE(contentOf(xorgConf),
                 fixture(rewritten ? "xorg-one-layout.usb-mouse-epc.expected" : "xorg-one-layout.conf"));
        QVERIFY(!QFileInfo::exists(moduleDir + "/zrvtouch_drv.so"));
        QCOMPARE(contentOf(moduleDir + "/mouse_drv.so"), originalMouseDriver);
        QVERIFY(!QFileInfo::exists(moduleDir + "/mouse_drv.so.ori"));
    }

    // Mended, the same install again completes.
    if (cause == "no parent")
        QVERIFY(QDir().mkpath("/usr/local/none"));
    if (cause == "a file")
        QVERIFY(QFile::remove(install));
    if (cause == "no zrv4172.conf")
        QVERIFY(QFile::copy(ZRV_TESTS_DIR "/package/zrv4172.conf", packageDir + "/zrv4172.conf"));
    if (!readOnly.isEmpty()) {
        QVERIFY(umount2(QFile::encodeName(readOnly).constData(), MNT_DETACH) == 0);
        mounts.removeAll(readOnly);
    }
    const SetupRun again = runSetup("usb", InstallMode);
    QVERIFY2(!again.printed.contains("could not"), qPrintable(again.printed));
    QCOMPARE(again.boxes.size(), 1);
    QCOMPARE(again.boxes[0].text, installedText);
    QVERIFY(!again.windowOpen);
    QStringList installed = treeOf(install);
    installed.sort();
    QCOMPARE(installed, expectedInstallTree());
    QCOMPARE(contentOf(moduleDir + "/zrvtouch_drv.so"), contentOf(packageDir + "/zrvtouch_drv.so.x7_3"));
}

// An install that ran out of room part way has put the touch configuration
// file into its directory first: the uninstall knows the directory for an
// install's and takes it out whole.
void TestSetupInstall::installStoppedPartWayIsUninstalled()
{
    const QString tight = "/usr/local/tight";
    const QString install = tight + "/ZRV";
    QVERIFY(QDir().mkpath(tight));
    QVERIFY2(mount("zrvtight", QFile::encodeName(tight).constData(), "tmpfs", 0, "mode=755,size=64k") == 0,
             strerror(errno));
    mounts << tight;
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile({"Install=" + install})));

    const SetupRun run = runSetup("usb", InstallMode);
    QVERIFY2(run.printed.contains(QRegularExpression("could not write " + install + "/[^:]+: No space left on device\n")),
             qPrintable(run.printed));
    QVERIFY(run.windowOpen);
    QVERIFY(QFileInfo(install + "/zrvtsc.conf").isFile());
    QVERIFY(!QFileInfo::exists(tscConfigPath));

    const SetupRun uninstall = runSetup("usb", UninstallMode);
    QVERIFY2(!uninstall.printed.contains("will not") && !uninstall.printed.contains("could not"),
             qPrintable(uninstall.printed));
    QVERIFY(!QFileInfo::exists(install));
    QCOMPARE(uninstall.boxes.size(), 1);
    QCOMPARE(uninstall.boxes[0].text, removedText);
}

// A fresh Debian 12 has no power-manager directory, no "/etc/rc.local" and,
// without its package, no mouse driver: each is told in a line and passed
// over, and the install completes.
void TestSetupInstall::missingSystemTargetsArePassedOver()
{
    QVERIFY(QDir("/etc/pm").removeRecursively() && QDir("/etc/udev").removeRecursively());
    QVERIFY(QFile::remove(rcLocalPath) && QFile::remove(moduleDir + "/mouse_drv.so"));
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile(usbWithEveryOption)));

    const SetupRun install = runSetup("usb", InstallMode);
    for (const char *line : {"no /etc/pm/sleep.d: 80-touch.sh is not installed\n",
                             "no /etc/udev/rules.d: 60-zrvts.rules is not installed\n",
                             "no /etc/rc.local: it holds no blocks to remove\n",
                             "no /usr/lib/xorg/modules/input/mouse_drv.so to save\n"})
        QVERIFY2(install.printed.contains(line), qPrintable(install.printed));
    QVERIFY2(!install.printed.contains("could not"), qPrintable(install.printed));
    QCOMPARE(install.boxes.size(), 1);
    QCOMPARE(install.boxes[0].text, installedText);
    QVERIFY(!install.windowOpen);
    QCOMPARE(contentOf(xorgConf), fixture("xorg-one-layout.usb-mouse-epc.expected"));
    QCOMPARE(contentOf(tscConfigPath), fixture("zrvtsc.usb.expected"));
    QCOMPARE(contentOf(moduleDir + "/zrvtouch_drv.so"), contentOf(packageDir + "/zrvtouch_drv.so.x7_3"));
    QCOMPARE(contentOf(moduleDir + "/mouse_drv.so"), contentOf(packageDir + "/mouse_drv.so"));
    QVERIFY(!QFileInfo::exists("/etc/pm") && !QFileInfo::exists("/etc/udev") && !QFileInfo::exists(rcLocalPath));

    // Nothing was saved, so nothing is given back.
    const SetupRun uninstall = runSetup("usb", UninstallMode);
    QVERIFY2(uninstall.printed.contains("no /etc/rc.local: it holds no blocks to remove\n"
                                        "no /usr/lib/xorg/modules/input/mouse_drv.so.ori to give back\n"),
             qPrintable(uninstall.printed));
    QCOMPARE(uninstall.boxes.size(), 1);
    QCOMPARE(uninstall.boxes[0].text, removedText);
    QVERIFY(!QFileInfo::exists(installDir) && !QFileInfo::exists(tscConfigPath));
    QCOMPARE(contentOf(xorgConf), fixture("xorg-one-layout.conf"));
}

// Debian gives /usr/local to its staff group (root:staff, 2775): group write
// on the way is no other user's, and the default install and uninstall work
// there as anywhere.
void TestSetupInstall::groupWritableUsrLocal()
{
    QVERIFY(chown("/usr/local", 0, 50) == 0 && chmod("/usr/local", 02775) == 0);
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile({})));
    const SetupRun install = runSetup("ps2", InstallMode);
    QVERIFY2(!install.printed.contains("will not") && !install.printed.contains("could not"),
             qPrintable(install.printed));
    QCOMPARE(install.boxes.size(), 1);
    QVERIFY(!install.windowOpen);
    QStringList installed = treeOf(installDir);
    installed.sort();
    QCOMPARE(installed, expectedInstallTree());

    const SetupRun uninstall = runSetup("ps2", UninstallMode);
    QCOMPARE(uninstall.boxes.size(), 1);
    QCOMPARE(uninstall.boxes[0].text, removedText);
    QVERIFY(!QFileInfo::exists(installDir));
}

// Links inside the install directory are no install's: they stay, and with
// them the directories holding them; what they name, outside, stays whole.
void TestSetupInstall::uninstallStaysInsideInstallDirectory()
{
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile({})));
    QVERIFY(!runSetup("usb", InstallMode).windowOpen);
    QVERIFY(QDir().mkpath("/tmp/.world/outside/dir"));
    QVERIFY(writeFile("/tmp/.world/outside/dir/keep", "keep\n"));
    QVERIFY(QFile::link("/tmp/.world/outside/dir", installDir + "/translation/linked-dir"));
    QVERIFY(writeFile("/tmp/.world/outside/file", "file\n"));
    QVERIFY(QFile::link("/tmp/.world/outside/file", installDir + "/linked-file"));
    const QStringList outsideBefore = treeOf("/tmp/.world/outside");

    const SetupRun run = runSetup("usb", UninstallMode);
    QVERIFY2(run.printed.contains("will not remove /usr/local/ZRV\n"), qPrintable(run.printed));
    QCOMPARE(treeOf(installDir), QStringList({"linked-file -> /tmp/.world/outside/file", "translation/",
                                              "translation/linked-dir -> /tmp/.world/outside/dir"}));
    QCOMPARE(treeOf("/tmp/.world/outside"), outsideBefore);
    QVERIFY(!run.windowOpen);
}

// An install directory that uninstall would not take out again, one that
// another user could change the way to, or one holding anything that no
// install puts there: the install is refused before anything changes, with
// a line and a box that say why and what to do; the window stays open and
// its introduction does not call the action finished.
// /etc/X11, /home and /srv are the machine's: the world gets its own here.
void TestSetupInstall::installRefusedBeforeAnythingChanges_data()
{
    QTest::addColumn<QString>("install");
    QTest::addColumn<QString>("why");   // as the line and the box say it
    QTest::addColumn<QString>("entry"); // an entry to move away, for the box's advice

    const QString xsession = "/etc/X11/Xsession";
    const QString evdev = moduleDir + "/evdev_drv.so";
    const QString ownQm = installDir + "/translation/own.qm";
    QTest::newRow("the X input module directory") << moduleDir << evdev + " is not part of this package" << evdev;
    QTest::newRow("/etc/X11") << "/etc/X11" << xsession + " is not part of this package" << xsession;
    QTest::newRow("an earlier install holding a file of the user's")
        << installDir << ownQm + " is not part of this package" << ownQm;
    QTest::newRow("the same through translation/..")
        << installDir + "/translation/.." << ownQm + " is not part of this package" << ownQm;
    QTest::newRow("an upgrade: a file the older package had")
        << "/usr/local/zrv-old" << "/usr/local/zrv-old/README.old is not part of this package"
        << "/usr/local/zrv-old/README.old";
    QTest::newRow("/srv, empty") << "/srv" << "/srv is a system directory" << "";
    QTest::newRow("/opt") << "/opt" << "/opt is a system directory" << "";
    QTest::newRow("/usr/local/") << "/usr/local/" << "/usr/local is a system directory" << "";
    QTest::newRow("another user's home") << "/home/alice" << "/home/alice is a home directory" << "";
    QTest::newRow("the home directory") << "/opt/home" << "/opt/home is a home directory" << "";
    QTest::newRow("a directory holding the package directory")
        << "/opt/zrv" << "/opt/zrv holds the package directory" << "";
    QTest::newRow("another user's empty directory")
        << "/usr/local/theirs" << "/usr/local/theirs belongs to another user" << "";
    QTest::newRow("below another user's home") << "/home/alice/zrv" << "/home/alice belongs to another user" << "";
    QTest::newRow("a link in another user's home")
        << "/home/alice/to-zrv" << "/home/alice belongs to another user" << "";
    QTest::newRow("below /tmp") << "/tmp/.world/zrv" << "/tmp can be written by every user" << "";
    QTest::newRow("below a directory every user may write")
        << "/usr/local/open/ZRV" << "/usr/local/open can be written by every user" << "";
    QTest::newRow("below a link that leads nowhere yet")
        << "/usr/local/later/ZRV" << "/usr/local/later is a link that leads nowhere" << "";
}

void TestSetupInstall::installRefusedBeforeAnythingChanges()
{
    QFETCH(QString, install);
    QFETCH(QString, why);
    QFETCH(QString, entry);
    for (const char *dir : {"/etc/X11", "/home", "/srv"}) {
        QVERIFY2(mount("zrvown", dir, "tmpfs", 0, "mode=755") == 0, strerror(errno));
        mounts << dir;
    }
    QVERIFY(writeFile(xorgConf, fixture("xorg-one-layout.usb-mouse-epc.expected")));
    QVERIFY(writeFile("/etc/X11/Xsession", userFile) && QDir().mkpath("/etc/X11/xorg.conf.d"));
    QVERIFY(writeFile(moduleDir + "/evdev_drv.so", "evdev: the X server's own\n"));
    QVERIFY(writeFile(moduleDir + "/libinput_drv.so", "libinput: the X server's own\n"));
    QVERIFY(QDir().mkpath("/home/alice"));
    QVERIFY(writeFile("/home/alice/notes.txt", userFile));
    QVERIFY(writeFile("/home/alice/zrvtsc.conf", fixture("zrvtsc.usb.expected")));
    QVERIFY(QFile::link(installDir, "/home/alice/to-zrv"));
    for (const char *name : {"/home/alice", "/home/alice/notes.txt", "/home/alice/zrvtsc.conf"})
        QVERIFY(chown(name, alice, alice) == 0);
    QVERIFY(lchown("/home/alice/to-zrv", alice, alice) == 0);
    QVERIFY(QDir().mkpath("/opt/home/.config") && writeFile("/opt/home/.config/own", userFile));
    qputenv("HOME", "/opt/home");
    QVERIFY(plantInstall(installDir));
    QVERIFY(writeFile(installDir + "/translation/own.qm", userFile));
    QVERIFY(plantInstall("/usr/local/zrv-old") && writeFile("/usr/local/zrv-old/README.old", "older\n"));
    QVERIFY(QDir().mkpath("/usr/local/theirs") && chown("/usr/local/theirs", alice, alice) == 0);
    QVERIFY(QDir().mkpath("/usr/local/open") && chmod("/usr/local/open", 0777) == 0);
    QVERIFY(QFile::link("/usr/local/open/later", "/usr/local/later"));
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile({"Install=" + install})));
    const QStringList before = systemState();
    const QStringList packageBefore = treeOf(packageDir);
    const QStringList homeBefore = treeOf("/home/alice");
    const QStringList srvBefore = treeOf("/srv");

    const SetupRun run = runSetup("usb", InstallMode);
    const QString line = QStringLiteral("device interface=0\nwill not install into %1: %2\n");
    QVERIFY2(run.printed.contains(line.arg(install, why)), qPrintable(run.printed));
    QCOMPARE(run.boxes.size(), 1);
    QCOMPARE(run.boxes[0].title, "Touch Screen Setup");
    const QString advice = entry.isEmpty()
                               ? "Name another install directory as Install= in setup.txt."
                               : "Move " + entry + " out of the install directory, or name another install "
                                                   "directory as Install= in setup.txt.";
    QCOMPARE(run.boxes[0].text, "Setup will not install into " + install + ": " + why + ". Nothing has been changed. "
                                    + advice);
    QVERIFY(run.windowOpen);
    QCOMPARE(run.actionDone, 0);
    QCOMPARE(run.introAfterModeClick, run.introAtStart);
    QCOMPARE(systemState(), before);
    QCOMPARE(treeOf(packageDir), packageBefore);
    QCOMPARE(treeOf("/home/alice"), homeBefore);
    QCOMPARE(treeOf("/srv"), srvBefore);
    QVERIFY(!QFileInfo::exists("/tmp/.world/zrv"));
    QCOMPARE(QFileInfo("/home/alice/zrvtsc.conf").ownerId(), alice);
}

// An install directory holding nothing but what an install puts there, in
// any state: the install goes ahead and leaves it as a fresh install does.
void TestSetupInstall::installOverAnEarlierInstall_data()
{
    QTest::addColumn<QString>("install");
    QTest::addColumn<QString>("before"); // "empty", "half-made" or "whole"
    QTest::newRow("an empty directory") << installDir << "empty";
    QTest::newRow("an install cut short, of an older package") << installDir << "half-made";
    QTest::newRow("a whole install, named through translation/..") << installDir + "/translation/.." << "whole";
}

void TestSetupInstall::installOverAnEarlierInstall()
{
    QFETCH(QString, install);
    QFETCH(QString, before);
    QVERIFY(QDir().mkpath(installDir));
    if (before == "half-made") {
        QVERIFY(QDir().mkpath(installDir + "/translation"));
        for (const char *name : {"60-zrvts.rules", "80-touch.sh", "setup", "translation/tapvue.en_US.qm"})
            QVERIFY(writeFile(installDir + "/" + name, "older\n"));
    }
    if (before == "whole")
        QVERIFY(plantInstall(installDir));
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile({"Install=" + install})));

    const SetupRun run = runSetup("usb", InstallMode);
    QVERIFY2(!run.printed.contains("will not") && !run.printed.contains("error"), qPrintable(run.printed));
    QCOMPARE(run.boxes.size(), 1);
    QCOMPARE(run.boxes[0].text, installedText);
    QVERIFY(!run.windowOpen);
    QStringList installed = treeOf(installDir);
    installed.sort();
    QCOMPARE(installed, expectedInstallTree());
    QCOMPARE(contentOf(tscConfigPath), contentOf(installDir + "/zrvtsc.conf"));
}

// The uninstall takes out of the install directory only what an install
// puts there, and the directory itself only once it is empty: anything
// else stays, whole, and keeps the directory with one line. /etc/X11 holds
// what an install of an older setup put there beside the X server's files
// (those of the world's /etc, a mount point would never go).
void TestSetupInstall::uninstallRemovesOnlyThePackageNames_data()
{
    QTest::addColumn<QString>("install");
    QTest::addColumn<QString>("dir");          // where the install lies
    QTest::addColumn<QStringList>("usersOwn"); // added to it; a directory's name ends in "/", " @alice" gives it to her
    QTest::addColumn<QStringList>("left");     // what stays of it but what it held before; none: it is gone
    QTest::addColumn<QString>("named");        // the entry the box names as keeping it; "*": any

    QTest::newRow("nothing but the package's") << installDir << installDir << QStringList() << QStringList() << "";
    QTest::newRow("nothing but the package's, named through translation/..")
        << installDir + "/translation/.." << installDir << QStringList() << QStringList() << "";
    QTest::newRow("a file of the user's own")
        << installDir << installDir << QStringList{"notes.txt"} << QStringList{"notes.txt"} << "notes.txt";
    QTest::newRow("a file of the user's own in translation/")
        << installDir << installDir << QStringList{"translation/own.qm"}
        << QStringList{"translation/", "translation/own.qm"} << "translation/own.qm";
    QTest::newRow("a directory under a package file's name")
        << installDir << installDir << QStringList{"pollnik/", "pollnik/notes.txt"}
        << QStringList{"pollnik/", "pollnik/notes.txt"} << "pollnik";
    QTest::newRow("a package file of another user")
        << installDir << installDir << QStringList{"pollnik @alice"} << QStringList{"pollnik"} << "pollnik";
    QTest::newRow("translation/ of another user")
        << installDir << installDir << QStringList{"translation/ @alice"}
        << QStringList{"translation/", "translation/tapvue.de_DE.qm", "translation/tapvue.en_US.qm"}
        << "translation";
    QTest::newRow("/etc/X11, through translation/..")
        << "/etc/X11/translation/.." << "/etc/X11" << QStringList{"Xsession", "xorg.conf.d/", "xorg.conf.d/own.conf"}
        << QStringList{"Xsession", "xorg.conf.d/", "xorg.conf.d/own.conf"} << "*";
}

void TestSetupInstall::uninstallRemovesOnlyThePackageNames()
{
    QFETCH(QString, install);
    QFETCH(QString, dir);
    QFETCH(QStringList, usersOwn);
    QFETCH(QStringList, left);
    QFETCH(QString, named);
    if (QFileInfo::exists(dir))
        left = QStringList(left + namesOf(dir));
    left.removeDuplicates();
    left.sort();
    QVERIFY(plantInstall(dir));
    for (QString &name : usersOwn) {
        const bool hers = name.endsWith(" @alice");
        if (hers)
            name.chop(7);
        const QString path = dir + "/" + name;
        // A directory of the user's where the install put a file.
        if (name.endsWith('/') && !QFileInfo(path).isDir())
            QFile::remove(path.chopped(1));
        QVERIFY(name.endsWith('/') ? QDir().mkpath(path) : writeFile(path, userFile));
        if (hers)
            QVERIFY(chown(QFile::encodeName(withoutTrailingSlashes(path)).constData(), alice, alice) == 0);
    }
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile({"Install=" + install})));

    const SetupRun run = runSetup("usb", UninstallMode);
    QCOMPARE(run.printed.contains("will not remove " + install + "\n"), !left.isEmpty());
    QVERIFY2(!run.printed.contains("could not"), qPrintable(run.printed));
    QCOMPARE(QFileInfo::exists(dir), !left.isEmpty());
    QCOMPARE(namesOf(dir), left);
    for (const QString &name : usersOwn) {
        if (!name.endsWith('/'))
            QCOMPARE(contentOf(dir + "/" + name), userFile);
    }
    // The rest of the uninstall.
    QVERIFY(!QFileInfo::exists(tscConfigPath));
    QCOMPARE(contentOf(xorgConf), fixture("xorg-one-layout.conf"));
    QCOMPARE(run.boxes.size(), 1);
    // "*": the first of the names /etc/X11 holds, whatever they are.
    const QString stayed = named == "*" ? "@" : dir + "/" + named;
    const QString expected = named.isEmpty() ? removedText
                                             : stayedText({install + ": " + stayed + " is not part of this package"});
    const QRegularExpression box("^" + QRegularExpression::escape(expected).replace("@", dir + "/[^\\n]+") + "$");
    QVERIFY2(box.match(run.boxes[0].text).hasMatch(), qPrintable(run.boxes[0].text));
    QVERIFY(!run.windowOpen);
}

// A package file that cannot be removed is printed, never passed over: here
// the translations lie on a read-only mount. The rest of the uninstall goes
// on.
void TestSetupInstall::uninstallReportsWhatItCannotRemove()
{
    QVERIFY(plantInstall(installDir));
    const QByteArray translations = QFile::encodeName(installDir + "/translation");
    QVERIFY(mount(translations.constData(), translations.constData(), nullptr, MS_BIND, nullptr) == 0);
    mounts << installDir + "/translation";
    QVERIFY(mount(nullptr, translations.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0);
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile({})));

    const SetupRun run = runSetup("usb", UninstallMode);
    for (const char *name : {"tapvue.de_DE.qm", "tapvue.en_US.qm"}) {
        const QString line = "could not remove " + installDir + "/translation/" + name + ": Read-only file system\n";
        QVERIFY2(run.printed.contains(line), qPrintable(run.printed));
    }
    QVERIFY2(run.printed.contains("will not remove /usr/local/ZRV\n"), qPrintable(run.printed));
    QCOMPARE(namesOf(installDir), QStringList({"translation/", "translation/tapvue.de_DE.qm",
                                               "translation/tapvue.en_US.qm"}));
    QVERIFY(!QFileInfo::exists(tscConfigPath));
    QCOMPARE(run.boxes.size(), 1);
    QCOMPARE(run.boxes[0].text, stayedText({installDir + "/translation/tapvue.en_US.qm: Read-only file system",
                                            installDir + "/translation/tapvue.de_DE.qm: Read-only file system",
                                            installDir + "/translation: Device or resource busy"}));
    QVERIFY(!run.windowOpen);
}

// An install directory that cannot be removed once empty, here a mount
// point: the uninstall takes everything out of it and says that the
// directory itself stayed, and why.
void TestSetupInstall::uninstallReportsAnInstallDirectoryItCannotRemove()
{
    QVERIFY(QDir().mkpath(installDir));
    QVERIFY2(mount("zrvinstall", QFile::encodeName(installDir).constData(), "tmpfs", 0, "mode=755") == 0,
             strerror(errno));
    mounts << installDir;
    QVERIFY(plantInstall(installDir));
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile({})));

    const SetupRun run = runSetup("usb", UninstallMode);
    QVERIFY2(run.printed.contains("could not remove " + installDir + ": Device or resource busy\n"),
             qPrintable(run.printed));
    QVERIFY2(!run.printed.contains("will not remove"), qPrintable(run.printed));
    QCOMPARE(namesOf(installDir), QStringList());
    QCOMPARE(run.boxes.size(), 1);
    QCOMPARE(run.boxes[0].text, stayedText({installDir + ": Device or resource busy"}));
    QVERIFY(!run.windowOpen);
}

// Started from any directory but the one its program was started from (a
// "setup" of some other program there does not count, nor a link to this
// program, nor a copy of it under any name), install and uninstall say so on
// standard output and in a box, change nothing, and leave the window open;
// its introduction does not call the action finished.
void TestSetupInstall::refusedOutsideThePackageDirectory_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("setupThere"); // "", "other" program, a "link" to or a "copy" of this one
    QTest::addColumn<QString>("name");       // of what lies there
    QTest::newRow("install from a home directory") << int(InstallMode) << "" << "";
    QTest::newRow("uninstall from a home directory") << int(UninstallMode) << "" << "";
    QTest::newRow("install beside another program named setup") << int(InstallMode) << "other" << "setup";
    QTest::newRow("install through a link named setup") << int(InstallMode) << "link" << "setup";
    QTest::newRow("uninstall through a link named setup") << int(UninstallMode) << "link" << "setup";
    QTest::newRow("install beside a copy of this program") << int(InstallMode) << "copy" << "setup";
    QTest::newRow("install beside a copy under another name") << int(InstallMode) << "copy" << "setup.bak";
    QTest::newRow("uninstall beside a copy under another name") << int(UninstallMode) << "copy" << "setup.bak";
}

void TestSetupInstall::refusedOutsideThePackageDirectory()
{
    QFETCH(int, mode);
    QFETCH(QString, setupThere);
    QFETCH(QString, name);
    const QString elsewhere = "/tmp/.world/home";
    QDir(elsewhere).removeRecursively();
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(writeFile(elsewhere + "/notes.txt", "the user's own\n"));
    if (setupThere == "other")
        QVERIFY(QFile::copy(ZRV_PACKAGE_DIR "/setup", elsewhere + "/" + name));
    // This program is the package's installer, started from the package.
    if (setupThere == "link")
        QVERIFY(QFile::link(packageDir + "/setup", elsewhere + "/" + name));
    if (setupThere == "copy")
        QVERIFY(QFile::copy(packageDir + "/setup", elsewhere + "/" + name));
    // An install before: the uninstall must find something to leave alone.
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile({})));
    QVERIFY(!runSetup("usb", InstallMode).windowOpen);
    const QStringList before = systemState();
    const QStringList elsewhereBefore = treeOf(elsewhere);
    QVERIFY(QDir::setCurrent(elsewhere));

    const SetupRun run = runSetup("ps2", SetupMode(mode));
    QVERIFY2(run.printed.contains("setup must be started in its package directory: /tmp/.world/home does "
                                  "not hold this program\n"),
             qPrintable(run.printed));
    QCOMPARE(run.boxes.size(), 1);
    // No translation is found outside the package directory: the box says
    // it in its source texts.
    QCOMPARE(run.boxes[0].title, "Setup");
    QCOMPARE(run.boxes[0].text, "Setup must be started in its package directory, the directory that holds "
                                "the setup program. Nothing has been changed.");
    QVERIFY(run.windowOpen);
    QCOMPARE(run.actionDone, 0);
    QCOMPARE(run.introAfterModeClick, "ApTitle\nv 2.02.08\nTitleInstallNextScripExitScrip");
    QCOMPARE(systemState(), before);
    QCOMPARE(treeOf(elsewhere), elsewhereBefore);
}

// Only a directory the package can own is removed; anything else stays whole,
// with one line and a box that says why, and the rest of the uninstall goes
// on. Directories no install made hold no "zrvtsc.conf", whatever their names.
// /var/cache and /home are the machine's: the world gets empty ones here.
void TestSetupInstall::uninstallKeepsWhatThePackageDoesNotOwn_data()
{
    QTest::addColumn<QString>("install"); // the settings file's Install
    QTest::addColumn<QString>("kept");    // the directory that must stay whole
    QTest::addColumn<QByteArray>("home"); // HOME; root's own shell has no SUDO_USER
    QTest::addColumn<bool>("marked");     // holding a "zrvtsc.conf", as every install leaves
    QTest::addColumn<QString>("why");     // as the box says it

    const QByteArray userHome = "/opt/home";
    const QString notMade = " holds no zrvtsc.conf, so no install made it";
    QTest::newRow("/usr/local") << "/usr/local" << "/usr/local" << userHome << false
                                << "/usr/local is a system directory";
    QTest::newRow("/usr/share/ with a slash") << "/usr/share/" << "/usr/share" << userHome << false
                                              << "/usr/share is a system directory";
    QTest::newRow("/usr/local/ZRV/.. resolves to /usr/local") << "/usr/local/ZRV/.." << "/usr/local" << userHome
                                                              << false << "/usr/local is a system directory";
    QTest::newRow("/usr/local/./") << "/usr/local/./" << "/usr/local" << userHome << false
                                   << "/usr/local is a system directory";
    QTest::newRow("a link leading to /usr/local") << "/opt/to-usr-local" << "/usr/local" << userHome << false
                                                  << "/usr/local is a system directory";
    QTest::newRow("the home directory") << "/opt/home" << "/opt/home" << userHome << true
                                        << "/opt/home is a home directory";
    QTest::newRow("the package directory itself") << packageDir << packageDir << userHome << true
                                                  << packageDir + " is the package directory";
    QTest::newRow("a directory holding the package directory") << "/opt/zrv" << packageDir << userHome << true
                                                               << "/opt/zrv holds the package directory";
    QTest::newRow("/usr/share/doc") << "/usr/share/doc" << "/usr/share/doc" << userHome << false
                                    << "/usr/share/doc" + notMade;
    QTest::newRow("/etc/X11") << "/etc/X11" << "/etc/X11" << userHome << false << "/etc/X11" + notMade;
    QTest::newRow("/var/cache") << "/var/cache" << "/var/cache" << userHome << false << "/var/cache" + notMade;
    QTest::newRow("/usr/lib/xorg") << "/usr/lib/xorg" << "/usr/lib/xorg" << userHome << false
                                   << "/usr/lib/xorg" + notMade;
    QTest::newRow("another user's home from root's shell")
        << "/home/alice" << "/home/alice" << QByteArray("/root") << false << "/home/alice is a home directory";
    QTest::newRow("another user's home from root's shell, marked")
        << "/home/alice" << "/home/alice" << QByteArray("/root") << true << "/home/alice is a home directory";
    QTest::newRow("another user's directory, marked") << "/opt/theirs" << "/opt/theirs" << userHome << true
                                                      << "/opt/theirs belongs to another user";
    QTest::newRow("below another user's home, marked") << "/home/alice/zrv" << "/home/alice/zrv" << userHome
                                                       << true << "/home/alice belongs to another user";
    QTest::newRow("below /tmp, marked") << "/tmp/.world/zrv" << "/tmp/.world/zrv" << userHome << true
                                        << "/tmp can be written by every user";
    QTest::newRow("relative: the package's own translations")
        << "translation" << packageDir + "/translation" << userHome << false
        << packageDir + "/translation" + notMade;
}

void TestSetupInstall::uninstallKeepsWhatThePackageDoesNotOwn()
{
    QFETCH(QString, install);
    QFETCH(QString, kept);
    QFETCH(QByteArray, home);
    QFETCH(bool, marked);
    QFETCH(QString, why);
    QVERIFY(QDir().mkpath("/usr/local/ZRV"));
    QVERIFY(writeFile("/usr/local/witness", "not the package's\n"));
    QVERIFY(QDir().mkpath("/opt/home/.config"));
    QVERIFY(writeFile("/opt/home/.config/own", "the user's own\n"));
    for (const char *dir : {"/var/cache", "/home"}) {
        QVERIFY2(mount("zrvkept", dir, "tmpfs", 0, "mode=755") == 0, strerror(errno));
        mounts << dir;
    }
    QVERIFY(QDir().mkpath("/var/cache/apt") && writeFile("/var/cache/apt/pkgcache.bin", "cache\n"));
    QVERIFY(QDir().mkpath("/home/alice/.config") && writeFile("/home/alice/.config/own", "alice's own\n"));
    QVERIFY(chown("/home/alice", alice, alice) == 0);
    QVERIFY(QDir().mkpath("/home/alice/zrv") && writeFile("/home/alice/zrv/notes.txt", userFile));
    qputenv("HOME", home);
    QVERIFY(QFile::link("/usr/local", "/opt/to-usr-local"));
    QVERIFY(writeFile(tscConfigPath, "installed before\n"));
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile({"Install=" + install})));
    QVERIFY(QDir().mkpath("/opt/theirs") && writeFile("/opt/theirs/notes.txt", userFile));
    QVERIFY(chown("/opt/theirs", alice, alice) == 0);
    QVERIFY(QDir().mkpath("/tmp/.world/zrv") && writeFile("/tmp/.world/zrv/notes.txt", userFile));
    if (marked)
        QVERIFY(writeFile(kept + "/zrvtsc.conf", fixture("zrvtsc.usb.expected")));
    const QStringList keptBefore = namesBelow(kept);
    QVERIFY(keptBefore.size() > 1);

    const SetupRun run = runSetup("usb", UninstallMode);
    QVERIFY2(run.printed.contains("will not remove " + install + "\n"), qPrintable(run.printed));
    QCOMPARE(namesBelow(kept), keptBefore);
    QVERIFY(QFileInfo("/opt/to-usr-local").isSymLink());
    // The rest of the uninstall.
    QVERIFY(!QFileInfo::exists(tscConfigPath));
    QCOMPARE(contentOf(xorgConf), fixture("xorg-one-layout.conf"));
    QCOMPARE(run.boxes.size(), 1);
    QCOMPARE(run.boxes[0].text, stayedText({install + ": " + why}));
    QVERIFY(!run.windowOpen);
    QFile::remove("/usr/local/witness");
}

// An install directory named through a link: the install fills the directory
// the link leads to, and the uninstall takes the package's names out of it
// again, with or without a slash after the link. The link and the directory
// are the user's: both stay, and so does the user's own file.
void TestSetupInstall::uninstallThroughALink_data()
{
    QTest::addColumn<QString>("install");
    QTest::newRow("without a slash") << "/usr/local/ZRV";
    QTest::newRow("with a slash") << "/usr/local/ZRV/";
}

void TestSetupInstall::uninstallThroughALink()
{
    QFETCH(QString, install);
    const QString real = "/usr/local/zrv-2.02";
    QVERIFY(QDir().mkpath(real));
    QVERIFY(QFile::link(real, installDir));
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile({"Install=" + install})));

    const SetupRun installRun = runSetup("usb", InstallMode);
    QVERIFY2(!installRun.printed.contains("will not") && !installRun.printed.contains("could not"),
             qPrintable(installRun.printed));
    QVERIFY(!installRun.windowOpen);
    QStringList installed = treeOf(real);
    installed.sort();
    QCOMPARE(installed, expectedInstallTree());
    QVERIFY(writeFile(real + "/notes.txt", userFile));

    const SetupRun run = runSetup("usb", UninstallMode);
    QVERIFY2(!run.printed.contains("will not") && !run.printed.contains("could not"), qPrintable(run.printed));
    QCOMPARE(QFileInfo(installDir).symLinkTarget(), real);
    QCOMPARE(treeOf(real), QStringList{"notes.txt: " + contentKey(userFile)});
    QCOMPARE(run.boxes.size(), 1);
    QCOMPARE(run.boxes[0].text, removedText);
    QVERIFY(!run.windowOpen);
}

// The package unpacked in its install directory: the install only adds the
// touch configuration file to it, and the uninstall leaves it as it is,
// while everything outside comes and goes as usual.
void TestSetupInstall::packageUnpackedInTheInstallDirectory()
{
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile({"Install=" + packageDir})));
    const QStringList packageBefore = treeOf(packageDir);
    const QByteArray tscConfig = fixture("zrvtsc.ps2.expected").replace("APPath=/usr/local/ZRV",
                                                                        "APPath=" + packageDir.toUtf8());

    const SetupRun install = runSetup("ps2", InstallMode);
    QVERIFY2(!install.printed.contains("error"), qPrintable(install.printed));
    QCOMPARE(install.boxes.size(), 1);
    QStringList expected = packageBefore;
    expected << "zrvtsc.conf: " + contentKey(tscConfig);
    expected.sort();
    QStringList installed = treeOf(packageDir);
    installed.sort();
    QCOMPARE(installed, expected);
    QVERIFY(!QFileInfo::exists(installDir));
    QCOMPARE(contentOf(tscConfigPath), tscConfig);
    QCOMPARE(contentOf(xorgConf), fixture("xorg-one-layout.ps2-mouse.expected"));
    QCOMPARE(contentOf(moduleDir + "/zrvtouch_drv.so"), contentOf(packageDir + "/zrvtouch_drv.so.x7_3"));

    const SetupRun uninstall = runSetup("ps2", UninstallMode);
    QVERIFY2(uninstall.printed.contains("will not remove " + packageDir + "\n"), qPrintable(uninstall.printed));
    QStringList left = treeOf(packageDir);
    left.sort();
    QCOMPARE(left, expected);
    QVERIFY(!QFileInfo::exists(tscConfigPath));
    QVERIFY(!QFileInfo::exists(moduleDir + "/zrvtouch_drv.so"));
    QCOMPARE(contentOf(xorgConf), fixture("xorg-one-layout.conf"));
    QVERIFY(!uninstall.windowOpen);
}

// The X input driver keys its semaphores on the inode of "/etc/rc.local" and
// "/etc/X11/xorg.conf": a file whose content does not change is not written.
// A file that is written keeps its owner and group (and its mode, or for a
// copy the source's), and a file bind-mounted onto its path is rewritten in
// place.
void TestSetupInstall::rewrittenFilesKeepWhatOthersRelyOn_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("modeBefore");
    QTest::addColumn<bool>("owned"); // by 123:456 rather than root
    QTest::addColumn<bool>("bound"); // bind-mounted from /tmp/.world/host
    QTest::addColumn<int>("mode");   // a SetupMode
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("modeAfter");
    QTest::addColumn<bool>("untouched"); // the same inode, not written

    const QString rcLocal = rcLocalPath;
    const QString tscConfig = tscConfigPath;
    const QByteArray rcWithout = fixture("rc-markers.expected");
    const QByteArray xorgWithout = fixture("xorg-one-layout.conf");
    const QByteArray xorgPs2 = fixture("xorg-one-layout.ps2-mouse.expected");
    const QByteArray tscPs2 = fixture("zrvtsc.ps2.expected");
    QTest::newRow("rc.local without blocks, install: left alone")
        << rcLocal << rcWithout << 0755 << false << false << int(InstallMode) << rcWithout << 0755 << true;
    QTest::newRow("rc.local without blocks, uninstall: left alone")
        << rcLocal << rcWithout << 0755 << false << false << int(UninstallMode) << rcWithout << 0755 << true;
    QTest::newRow("xorg.conf without blocks, uninstall: left alone")
        << xorgConf << xorgWithout << 0644 << false << false << int(UninstallMode) << xorgWithout << 0644
        << true;
    QTest::newRow("xorg.conf with the blocks of the same install, install: left alone")
        << xorgConf << xorgPs2 << 0644 << false << false << int(InstallMode) << xorgPs2 << 0644 << true;
    QTest::newRow("xorg.conf of 123:456, mode 640, install")
        << xorgConf << xorgWithout << 0640 << true << false << int(InstallMode) << xorgPs2 << 0640 << false;
    QTest::newRow("rc.local of 123:456, mode 750, blocks removed")
        << rcLocal << fixture("rc-markers.local") << 0750 << true << false << int(UninstallMode) << rcWithout
        << 0750 << false;
    QTest::newRow("/etc/zrvtsc.conf of 123:456: the copy takes the source's mode")
        << tscConfig << QByteArray("old\n") << 0600 << true << false << int(InstallMode) << tscPs2 << 0640
        << false;
    QTest::newRow("rc.local bind-mounted, blocks removed")
        << rcLocal << fixture("rc-markers.local") << 0755 << false << true << int(InstallMode) << rcWithout
        << 0755 << false;
    QTest::newRow("xorg.conf bind-mounted, install")
        << xorgConf << xorgWithout << 0644 << true << true << int(InstallMode) << xorgPs2 << 0644 << false;
    QTest::newRow("/etc/zrvtsc.conf bind-mounted: copied in place")
        << tscConfig << QByteArray("old\n") << 0600 << false << true << int(InstallMode) << tscPs2 << 0640
        << false;
}

void TestSetupInstall::rewrittenFilesKeepWhatOthersRelyOn()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, before);
    QFETCH(int, modeBefore);
    QFETCH(bool, owned);
    QFETCH(bool, bound);
    QFETCH(int, mode);
    QFETCH(QByteArray, after);
    QFETCH(int, modeAfter);
    QFETCH(bool, untouched);
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile({})));
    // The install writes the touch configuration into this file, which keeps
    // its mode, and copies it on with that mode.
    QVERIFY(writeFile(packageDir + "/zrvtsc.conf", ""));
    QVERIFY(chmod(QFile::encodeName(packageDir + "/zrvtsc.conf").constData(), 0640) == 0);

    const QByteArray path = QFile::encodeName(file);
    QString host = file;
    if (bound) {
        host = "/tmp/.world/host";
        QFile::remove(host);
        QVERIFY(writeFile(file, "the mount point's own\n"));
    }
    const QByteArray hostPath = QFile::encodeName(host);
    QVERIFY(writeFile(host, before));
    QVERIFY(chmod(hostPath.constData(), mode_t(modeBefore)) == 0);
    if (owned)
        QVERIFY(chown(hostPath.constData(), 123, 456) == 0);
    if (bound) {
        QVERIFY2(mount(hostPath.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0, strerror(errno));
        mounts << file;
    }
    const struct stat st = statOf(file);
    QVERIFY(st.st_ino != 0);

    const SetupRun run = runSetup("ps2", SetupMode(mode));
    QVERIFY2(!run.printed.contains("error"), qPrintable(run.printed));
    QCOMPARE(contentOf(file), after);
    const struct stat now = statOf(file);
    QCOMPARE(int(now.st_mode & 07777), modeAfter);
    QCOMPARE(now.st_uid, owned ? uid_t(123) : uid_t(0));
    QCOMPARE(now.st_gid, owned ? gid_t(456) : gid_t(0));
    if (bound) {
        QCOMPARE(contentOf(host), after);
        QCOMPARE(now.st_ino, st.st_ino);
    }
    if (untouched) {
        QCOMPARE(now.st_ino, st.st_ino);
        QCOMPARE(now.st_mtim.tv_sec, st.st_mtim.tv_sec);
        QCOMPARE(now.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
    }
    QVERIFY(!run.windowOpen);
    // No temporary file ("<name>.<pid>.<n>") left beside it.
    const QFileInfo info(file);
    const QRegularExpression temporary("^" + QRegularExpression::escape(info.fileName()) + "\\.\\d+\\.\\d+$");
    QCOMPARE(QDir(info.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System).filter(temporary),
             QStringList());
}

// A log that cannot be read has read no bytes: "read failed 0", and the
// plain module names.
void TestSetupInstall::unreadableXServerLog()
{
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile({"XLog=/var/log"})));
    const SetupRun run = runSetup("ps2", InstallMode);
    QVERIFY2(run.printed.contains("**** Parse X Server Version: /var/log ****\nread failed 0\n\n"),
             qPrintable(run.printed));
    QCOMPARE(contentOf(moduleDir + "/zrvtouch_drv.so"), contentOf(packageDir + "/zrvtouch_drv.so"));
    QVERIFY(!run.windowOpen);
}

// setup acts only in the directory its program was started from, and here
// setup's code runs in this test program: inside the world it starts itself
// again from the package directory, as the package's installer "setup".
static void startFromPackageDirectory(char **argv)
{
    const QString program = packageDir + "/setup";
    if (QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath() == program)
        return;
    if (mount("zrvopt", "/opt", "tmpfs", 0, "mode=755") != 0)
        qFatal("cannot mount the world's /opt: %s", strerror(errno));
    if (!QDir().mkpath(packageDir) || !QFile::copy(QStringLiteral("/proc/self/exe"), program)
        || chmod(QFile::encodeName(program).constData(), 0755) != 0)
        qFatal("cannot copy this program to %s", qPrintable(program));
    execv(QFile::encodeName(program).constData(), argv);
    qFatal("cannot start %s: %s", qPrintable(program), strerror(errno));
}

QTEST_MAIN_WRAPPER(TestSetupInstall, startFromPackageDirectory(argv); QTEST_MAIN_SETUP())
#include "tst_setupinstall.moc"
