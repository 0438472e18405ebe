// An install that cannot finish, in the test world: a package directory it
// cannot write, each step that fails and stops the install there until its
// cause is mended, an install directory that runs out of room part way or at
// once. The world
// they start from is setupworld.h's.
#include "installer.h"
#include "mywidgetview.h"
#include "outputcapture.h"
#include "setupstartup.h"
#include "setupworld.h"
#include "touchdevice.h"

#include <QRadioButton>
#include <QTextBrowser>
#include <QtTest/QtTest>

#include <sys/mount.h>

using namespace setupworld;

namespace {

// The steps of an install after the install directory's, in their order:
// whether each is done.
QList<bool> stepsDone(const QByteArray &mouseDriver)
{
    const auto copied = [](const QString &target, const QString &source) {
        return QFileInfo::exists(target) && contentOf(target) == contentOf(source);
    };
    return {
        copied(tscConfigPath, packageDir + "/zrvtsc.conf"),
        copied(deviceParamsPath, packageDir + "/zrv4172.conf"),
        QFileInfo::exists("/etc/pm/sleep.d/80-touch.sh"),
        QFileInfo::exists("/etc/udev/rules.d/60-zrvts.rules"),
        contentOf(xorgConf) == fixture("xorg-one-layout.usb-mouse-epc.expected"),
        contentOf(rcLocalPath) == fixture("rc-markers.expected"),
        QFileInfo::exists(moduleDir + "/zrvtouch_drv.so"),
        contentOf(moduleDir + "/mouse_drv.so.ori") == mouseDriver,
        copied(moduleDir + "/mouse_drv.so", packageDir + "/mouse_drv.so"),
    };
}

// What the X server's mouse driver is in the row that fills its directory:
// larger than the room left once the module is in.
const QByteArray largeMouseDriver = QByteArray(12 * 1024, 'm');

} // namespace

class TestSetupInstallFailures : public SetupWorldTest
{
    Q_OBJECT

private slots:
    void readOnlyPackageDirectory();
    void installStopsAtTheFirstFailedStep_data();
    void installStopsAtTheFirstFailedStep();
    void installStoppedPartWayIsUninstalled_data();
    void installStoppedPartWayIsUninstalled();
};

// The touch configuration file cannot be written: one line, nothing changed,
// no box, the window stays open; a mode click then shows the other two
// paragraphs of the introduction.
void TestSetupInstallFailures::readOnlyPackageDirectory()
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
// on it: one line names the path and the reason, the box says the same, and
// the window stays open with its introduction as it was; no later step is
// done (the X server's mouse driver is not replaced when its copy could not
// be saved). Once the cause is mended, the same install completes.
void TestSetupInstallFailures::installStopsAtTheFirstFailedStep_data()
{
    QTest::addColumn<QString>("install");
    QTest::addColumn<QString>("cause"); // what the row breaks, and mends again
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("failedPath");
    // 0: the install directory, when nothing outside the package directory
    // may have changed; 1 to 9: the steps stepsDone() names, in its order.
    QTest::addColumn<int>("failedStep");

    const QString readOnly = ": Read-only file system";
    QTest::newRow("the install directory's parent missing")
        << "/usr/local/none/ZRV" << "no parent"
        << "could not make directory /usr/local/none/ZRV: No such file or directory" << "/usr/local/none/ZRV" << 0;
    QTest::newRow("Install= naming a regular file")
        << "/usr/local/zrv-file" << "a file" << "could not make directory /usr/local/zrv-file: File exists"
        << "/usr/local/zrv-file" << 0;
    QTest::newRow("a read-only install directory")
        << installDir << "read-only install directory" << "could not write /usr/local/ZRV/zrvtsc.conf" + readOnly
        << installDir + "/zrvtsc.conf" << 0;
    QTest::newRow("the translations, on a read-only mount")
        << installDir << "read-only translations"
        << "could not write /usr/local/ZRV/translation/tapvue.de_DE.qm" + readOnly
        << installDir + "/translation/tapvue.de_DE.qm" << 0;
    QTest::newRow("/etc/zrvtsc.conf on a read-only mount")
        << installDir << "read-only /etc/zrvtsc.conf" << "could not write /etc/zrvtsc.conf" + readOnly
        << "/etc/zrvtsc.conf" << 1;
    QTest::newRow("a package without its device parameter file")
        << installDir << "no zrv4172.conf"
        << "could not read " + packageDir + "/zrv4172.conf: No such file or directory"
        << packageDir + "/zrv4172.conf" << 2;
    QTest::newRow("a read-only power-manager directory")
        << installDir << "read-only power-manager directory"
        << "could not write /etc/pm/sleep.d/80-touch.sh" + readOnly << "/etc/pm/sleep.d/80-touch.sh" << 3;
    QTest::newRow("a read-only udev rules directory")
        << installDir << "read-only udev rules directory"
        << "could not write /etc/udev/rules.d/60-zrvts.rules" + readOnly << "/etc/udev/rules.d/60-zrvts.rules" << 4;
    QTest::newRow("a read-only X configuration directory")
        << installDir << "read-only /etc/X11" << "could not rewrite /etc/X11/xorg.conf" + readOnly
        << "/etc/X11/xorg.conf" << 5;
    QTest::newRow("/etc/rc.local on a read-only mount")
        << installDir << "read-only /etc/rc.local" << "could not rewrite /etc/rc.local" + readOnly << "/etc/rc.local"
        << 6;
    QTest::newRow("a read-only module directory")
        << installDir << "read-only module directory"
        << "could not write " + moduleDir + "/zrvtouch_drv.so" + readOnly << moduleDir + "/zrvtouch_drv.so" << 7;
    QTest::newRow("no room to save the X server's mouse driver")
        << installDir << "full module directory"
        << "could not write " + moduleDir + "/mouse_drv.so.ori: No space left on device"
        << moduleDir + "/mouse_drv.so.ori" << 8;
    QTest::newRow("a package without its mouse driver")
        << installDir << "no mouse_drv.so"
        << "could not read " + packageDir + "/mouse_drv.so: No such file or directory"
        << packageDir + "/mouse_drv.so" << 9;
}

void TestSetupInstallFailures::installStopsAtTheFirstFailedStep()
{
    QFETCH(QString, install);
    QFETCH(QString, cause);
    QFETCH(QString, line);
    QFETCH(QString, failedPath);
    QFETCH(int, failedStep);
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile(usbWithEveryOption + QStringList{"Install=" + install})));
    // Without blocks: the install's show once written.
    QVERIFY(writeFile(xorgConf, fixture("xorg-one-layout.conf")));
    QByteArray mouseDriver = originalMouseDriver;
    if (cause == "a file")
        QVERIFY(writeFile(install, userFile));
    for (const QString name : {"zrv4172.conf", "mouse_drv.so"}) {
        if (cause == "no " + name)
            QVERIFY(QFile::remove(packageDir + "/" + name));
    }
    if (cause == "read-only install directory")
        QVERIFY(QDir().mkpath(installDir));
    if (cause == "read-only translations") {
        // An older install's translations: the copy must write them anew.
        QVERIFY(plantInstall(installDir));
        for (const QString &qm : QDir(installDir + "/translation").entryList(QDir::Files))
            QVERIFY(writeFile(installDir + "/translation/" + qm, "older\n"));
    }
    if (cause == "read-only /etc/zrvtsc.conf")
        QVERIFY(writeFile(tscConfigPath, "installed before\n"));
    if (cause == "full module directory") {
        const QByteArray dir = QFile::encodeName(moduleDir);
        QVERIFY2(mount("zrvfull", dir.constData(), "tmpfs", 0, "mode=755,size=16k") == 0, strerror(errno));
        mounts << moduleDir;
        mouseDriver = largeMouseDriver;
        QVERIFY(writeFile(moduleDir + "/mouse_drv.so", mouseDriver));
    }
    // Root writes wherever the modes forbid it: only a read-only mount stops it.
    const QMap<QString, QString> readOnlyPaths = {
        {"read-only install directory", installDir},
        {"read-only translations", installDir + "/translation"},
        {"read-only /etc/zrvtsc.conf", tscConfigPath},
        {"read-only power-manager directory", "/etc/pm/sleep.d"},
        {"read-only udev rules directory", "/etc/udev/rules.d"},
        {"read-only /etc/X11", "/etc/X11"},
        {"read-only /etc/rc.local", rcLocalPath},
        {"read-only module directory", moduleDir}};
    const QString readOnly = readOnlyPaths.value(cause);
    if (!readOnly.isEmpty()) {
        const QByteArray path = QFile::encodeName(readOnly);
        QVERIFY(mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0);
        mounts << readOnly;
        QVERIFY(mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0);
    }
    const QStringList before = systemState();

    const SetupRun run = runSetup("usb", InstallMode);
    // The failure is told once, and is the only one.
    QVERIFY2(run.printed.contains(line + "\n"), qPrintable(run.printed));
    QCOMPARE(run.printed.count(QStringLiteral("could not")), 1);
    QCOMPARE(run.boxes.size(), 1);
    QCOMPARE(run.boxes[0].title, "Touch Screen Setup");
    QCOMPARE(run.boxes[0].text, "Setup could not finish the install at " + failedPath + ": "
                                    + line.section(": ", -1)
                                    + ". Once it is mended, press Install again to complete the install.");
    QVERIFY(run.windowOpen);
    QCOMPARE(run.actionDone, 0);
    QCOMPARE(run.introAfterModeClick, run.introAtStart);
    // The touch configuration is written into the package directory first.
    QCOMPARE(contentOf(packageDir + "/zrvtsc.conf"),
             fixture("zrvtsc.usb.expected").replace("APPath=/usr/local/ZRV", "APPath=" + install.toUtf8()));
    if (failedStep == 0) {
        QCOMPARE(systemState(), before);
    } else {
        // Everything before the failed step is in place, nothing after it;
        // the install directory holds the package as it is.
        QStringList installed = treeOf(install);
        installed.sort();
        QStringList expectedTree = expectedInstallTree();
        if (cause.startsWith("no "))
            expectedTree = expectedTree.filter(QRegularExpression("^(?!" + cause.mid(3) + ": )"));
        QCOMPARE(installed, expectedTree);
        QList<bool> expected;
        for (int step = 1; step <= 9; ++step)
            expected << (step < failedStep);
        QCOMPARE(stepsDone(mouseDriver), expected);
    }

    // Mended, the same install again completes.
    if (cause == "no parent")
        QVERIFY(QDir().mkpath("/usr/local/none"));
    if (cause == "a file")
        QVERIFY(QFile::remove(install));
    for (const QString name : {"zrv4172.conf", "mouse_drv.so"}) {
        if (cause == "no " + name)
            QVERIFY(QFile::copy(ZRV_TESTS_DIR "/package/" + name, packageDir + "/" + name));
    }
    for (const QString &mounted : std::as_const(mounts))
        QVERIFY(umount2(QFile::encodeName(mounted).constData(), MNT_DETACH) == 0);
    mounts.clear();
    const SetupRun again = runSetup("usb", InstallMode);
    QVERIFY2(!again.printed.contains("could not"), qPrintable(again.printed));
    QCOMPARE(again.boxes.size(), 1);
    QCOMPARE(again.boxes[0].text, installedText);
    QVERIFY(!again.windowOpen);
    QStringList installed = treeOf(install);
    installed.sort();
    QCOMPARE(installed, expectedInstallTree());
    QCOMPARE(stepsDone(originalMouseDriver), QList<bool>(9, true));
}

// An install that runs out of room part way has put the touch configuration
// file into its directory first: the uninstall knows the directory for an
// install's and takes it out whole. One that has no room even for that file
// takes the directory it made out again, so that no uninstall meets an
// empty directory no install made, and keeps it for good.
void TestSetupInstallFailures::installStoppedPartWayIsUninstalled_data()
{
    QTest::addColumn<QString>("room");      // the tmpfs options of the install directory's parent
    QTest::addColumn<QString>("failedName"); // below the install directory; empty: any name
    QTest::addColumn<bool>("left");          // the install directory there after the install
    QTest::newRow("out of room part way") << "size=64k" << "" << true;
    QTest::newRow("no room for the first copy, in a directory it made") << "nr_inodes=2" << "zrvtsc.conf" << false;
}

void TestSetupInstallFailures::installStoppedPartWayIsUninstalled()
{
    QFETCH(QString, room);
    QFETCH(QString, failedName);
    QFETCH(bool, left);
    const QString tight = "/usr/local/tight";
    const QString install = tight + "/ZRV";
    QVERIFY(QDir().mkpath(tight));
    QVERIFY2(mount("zrvtight", QFile::encodeName(tight).constData(), "tmpfs", 0,
                   QFile::encodeName("mode=755," + room).constData())
                 == 0,
             strerror(errno));
    mounts << tight;
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile({"Install=" + install})));

    const SetupRun run = runSetup("usb", InstallMode);
    const QString name = failedName.isEmpty() ? "[^:]+" : QRegularExpression::escape(failedName);
    QVERIFY2(run.printed.contains(QRegularExpression("could not write " + install + "/" + name
                                                     + ": No space left on device\n")),
             qPrintable(run.printed));
    QVERIFY(run.windowOpen);
    QCOMPARE(QFileInfo::exists(install), left);
    if (left)
        QVERIFY(QFileInfo(install + "/zrvtsc.conf").isFile());
    QVERIFY(!QFileInfo::exists(tscConfigPath));

    const SetupRun uninstall = runSetup("usb", UninstallMode);
    QVERIFY2(!uninstall.printed.contains("will not") && !uninstall.printed.contains("could not"),
             qPrintable(uninstall.printed));
    QVERIFY(!QFileInfo::exists(install));
    QCOMPARE(uninstall.boxes.size(), 1);
    QCOMPARE(uninstall.boxes[0].text, removedText);
}

QTEST_MAIN_WRAPPER(TestSetupInstallFailures, startFromPackageDirectory(argv); QTEST_MAIN_SETUP())
#include "tst_setupinstallfailures.moc"
