// An install that cannot finish, in the test world: a package directory it
// cannot write, a step that fails and stops the install there until its cause
// is mended, an install directory that runs out of room part way. The world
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

class TestSetupInstallFailures : public SetupWorldTest
{
    Q_OBJECT

private slots:
    void readOnlyPackageDirectory();
    void installStopsAtTheFirstFailedStep_data();
    void installStopsAtTheFirstFailedStep();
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
// on it: one line names the path and the reason, the box says where the
// install stopped, and the window stays open with its introduction as it
// was. Once the cause is mended, the same install completes.
void TestSetupInstallFailures::installStopsAtTheFirstFailedStep_data()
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

void TestSetupInstallFailures::installStopsAtTheFirstFailedStep()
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
void TestSetupInstallFailures::installStoppedPartWayIsUninstalled()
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

QTEST_MAIN_WRAPPER(TestSetupInstallFailures, startFromPackageDirectory(argv); QTEST_MAIN_SETUP())
#include "tst_setupinstallfailures.moc"
