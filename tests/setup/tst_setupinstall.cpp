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

#include <QDir>
#include <QRadioButton>
#include <QPushButton>
#include <QTextBrowser>
#include <QtTest/QtTest>

#include <sys/mount.h>
#include <sys/stat.h>

namespace {

const QString packageDir = QStringLiteral("/tmp/.world/package");
const QString xorgConf = QStringLiteral("/etc/X11/xorg.conf");
const QString moduleDir = QStringLiteral("/usr/lib/xorg/modules/input");
const QString installDir = QStringLiteral("/usr/local/ZRV");
const QByteArray originalMouseDriver = "mouse_drv.so: the X server's own mouse driver\n";

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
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

int modeOf(const QString &path)
{
    struct stat st;
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Every entry below dir, links not followed: "name: content" for a file,
// "name/" for a directory, "name -> target" for a link.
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
            entries << info.fileName() + ": " + QString::fromLatin1(contentOf(info.filePath()).toHex());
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
        state << QString(name) + ": " + QString::fromLatin1(contentOf(name).toHex());
    return state;
}

bool copyTree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo &entry : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString target = to + "/" + entry.fileName();
        if (entry.isDir() ? !copyTree(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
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
    click(interfaceButton(view, interface));
    click(mode == InstallMode ? view.installRadio : view.uninstallRadio);
    BoxWatcher watcher;
    click(view.actionButton);
    run.printed = capture.text();
    run.boxes = watcher.boxes;
    run.windowOpen = view.isVisible();
    run.actionDone = view.actionDone;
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
    void installDirectoryParentMissing();
    void uninstallStaysInsideInstallDirectory();

private:
    QString startDir;
};

void TestSetupInstall::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("ZRV_IN_WORLD"))
        QSKIP("runs only inside the test world");
    // The machine's /usr and /var/log must never be written: the world gets
    // its own.
    QVERIFY(QDir().mkpath("/tmp/.world/usr-upper") && QDir().mkpath("/tmp/.world/usr-work"));
    QVERIFY2(mount("zrvusr", "/usr", "overlay", 0,
                   "lowerdir=/usr,upperdir=/tmp/.world/usr-upper,workdir=/tmp/.world/usr-work") == 0,
             strerror(errno));
    QVERIFY2(mount("zrvlog", "/var/log", "tmpfs", 0, "mode=755") == 0, strerror(errno));
    QVERIFY(writeFile("/var/log/Xorg.0.log", fixture("Xorg.0.log")));
    QGuiApplication::setQuitOnLastWindowClosed(false);
    qputenv("LANG", "en_US.UTF-8");
    startDir = QDir::currentPath();
}

// A fresh world for each run: the package as it is shipped, with the files
// that come from elsewhere, and an X configuration and "/etc/rc.local" that an
// earlier install and older installers left blocks in.
void TestSetupInstall::init()
{
    QDir(packageDir).removeRecursively();
    QDir(installDir).removeRecursively();
    QDir("/tmp/.world/none").removeRecursively();
    QDir(moduleDir).removeRecursively();
    QDir("/etc/pm").removeRecursively();
    QDir("/etc/udev").removeRecursively();
    QFile::remove(tscConfigPath);
    QFile::remove(deviceParamsPath);

    QVERIFY(copyTree(ZRV_PACKAGE_DIR, packageDir));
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
        << "usb"
        << QStringList{"imouse=1", "epc=1", "RtmLBtn=1", "RevRelease=2", "PChk=1", "LeavebyBack=1",
                       "XYSwap=1", "pnp=4", "poll=3", "devon=5"}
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
    QCOMPARE(install.boxes[0].text, "The touch screen support has been installed. Restart the X server, "
                                    "then calibrate the touch screen with tapvue.");
    QVERIFY(!install.windowOpen);

    // The touch configuration file, written into the package and copied on.
    QCOMPARE(contentOf(packageDir + "/zrvtsc.conf"), fixture(expectedTscConfig));
    QCOMPARE(contentOf(tscConfigPath), fixture(expectedTscConfig));
    QCOMPARE(contentOf(deviceParamsPath), contentOf(packageDir + "/zrv4172.conf"));

    // The install directory: the package's own files but the installer, and
    // its translations; no dot file, no other subdirectory.
    QStringList expectedInstall;
    for (const char *name : {"60-zrvts.rules", "80-touch.sh", "mouse_drv.so", "pollnik", "setup.txt",
                                "tapvue", "zrv4172.conf", "zrvtouch_drv.o", "zrvtouch_drv.so",
                                "zrvtouch_drv.so.x7_3", "zrvtsc.conf"})
        expectedInstall << QString(name) + QStringLiteral(": ") + QString::fromLatin1(contentOf(packageDir + "/" + QString(name)).toHex());
    expectedInstall << "translation/";
    for (const QString &entry : treeOf(packageDir + "/translation"))
        expectedInstall << "translation/" + entry;
    QVERIFY(expectedInstall.filter("translation/tapvue.en_US.qm").size() == 1);
    expectedInstall.sort();
    QStringList installed = treeOf(installDir);
    installed.sort();
    QCOMPARE(installed, expectedInstall);
    QCOMPARE(modeOf(installDir + "/tapvue"), 0755);

    // The module under the name the X server 1.4 log chose, the scripts.
    QStringList modules;
    if (mouseReplaced) {
        modules << "mouse_drv.so: " + QString::fromLatin1(contentOf(packageDir + "/mouse_drv.so").toHex())
                << "mouse_drv.so.ori: " + QString::fromLatin1(originalMouseDriver.toHex());
    } else {
        modules << "mouse_drv.so: " + QString::fromLatin1(originalMouseDriver.toHex());
    }
    modules << "zrvtouch_drv.so: " + QString::fromLatin1(contentOf(packageDir + "/zrvtouch_drv.so.x7_3").toHex());
    QCOMPARE(treeOf(moduleDir), modules);
    QCOMPARE(treeOf("/etc/pm/sleep.d"),
             QStringList{"80-touch.sh: " + QString::fromLatin1(contentOf(packageDir + "/80-touch.sh").toHex())});
    QCOMPARE(modeOf("/etc/pm/sleep.d/80-touch.sh"), 0755);
    QCOMPARE(treeOf("/etc/udev/rules.d"),
             QStringList{"60-zrvts.rules: " + QString::fromLatin1(contentOf(packageDir + "/60-zrvts.rules").toHex())});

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
    QCOMPARE(uninstall.boxes[0].text, "The touch screen support has been removed. Restart the X server to finish.");
    QVERIFY(!uninstall.windowOpen);

    // No trace but the saved mouse driver; the X configuration and
    // "/etc/rc.local" without any block.
    QStringList expectedAfter = before;
    for (QString &line : expectedAfter) {
        if (line.startsWith(xorgConf + ": "))
            line = xorgConf + ": " + QString::fromLatin1(fixture("xorg-one-layout.conf").toHex());
        if (line.startsWith(QString(rcLocalPath) + ": "))
            line = QString(rcLocalPath) + ": " + QString::fromLatin1(fixture("rc-markers.expected").toHex());
    }
    if (mouseReplaced) {
        expectedAfter << moduleDir + "/mouse_drv.so.ori: " + QString::fromLatin1(originalMouseDriver.toHex());
        expectedAfter.sort();
    }
    QStringList after = systemState();
    if (mouseReplaced)
        after.sort();
    QCOMPARE(after, expectedAfter);

    // The package keeps everything; install only added the touch
    // configuration file.
    QStringList packageAfter = treeOf(packageDir);
    packageAfter.removeAll("zrvtsc.conf: " + QString::fromLatin1(fixture(expectedTscConfig).toHex()));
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
            line = xorgConf + ": " + QString::fromLatin1(fixture("xorg-one-layout.conf").toHex());
        if (line.startsWith(QString(rcLocalPath) + ": "))
            line = QString(rcLocalPath) + ": " + QString::fromLatin1(fixture("rc-markers.expected").toHex());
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

    QCOMPARE(printed, "create/open /tmp/.world/package/zrvtsc.conf file error\n");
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

// The install directory's parent is missing: it is not made, everything
// else is placed and the window closes after its box.
void TestSetupInstall::installDirectoryParentMissing()
{
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile({"Install=/tmp/.world/none/ZRV"})));
    const SetupRun run = runSetup("ps2", InstallMode);
    QVERIFY(!QFileInfo::exists("/tmp/.world/none"));
    QCOMPARE(contentOf(tscConfigPath), fixture("zrvtsc.ps2-missing-parent.expected"));
    QCOMPARE(contentOf(deviceParamsPath), contentOf(packageDir + "/zrv4172.conf"));
    QCOMPARE(contentOf(moduleDir + "/zrvtouch_drv.so"), contentOf(packageDir + "/zrvtouch_drv.so.x7_3"));
    QCOMPARE(contentOf("/etc/pm/sleep.d/80-touch.sh"), contentOf(packageDir + "/80-touch.sh"));
    QCOMPARE(contentOf("/etc/udev/rules.d/60-zrvts.rules"), contentOf(packageDir + "/60-zrvts.rules"));
    QCOMPARE(contentOf(xorgConf), fixture("xorg-one-layout.ps2-mouse.expected"));
    QCOMPARE(run.boxes.size(), 1);
    QVERIFY(!run.windowOpen);
}

// Links inside the install directory are removed as links: the directory
// and the file they name, outside it, stay whole.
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

    QVERIFY(!runSetup("usb", UninstallMode).windowOpen);
    QVERIFY(!QFileInfo::exists(installDir));
    QVERIFY(!QFileInfo(installDir).isSymLink());
    QCOMPARE(treeOf("/tmp/.world/outside"), outsideBefore);
}

QTEST_MAIN(TestSetupInstall)
#include "tst_setupinstall.moc"
