// setup's main paths in the test world: a whole install and the uninstall
// after it over each interface, a second install, a machine lacking what an
// install passes over, an install under umask 000, an X server log that
// cannot be read. The world they
// start from is setupworld.h's.
#include "installer.h"
#include "setupworld.h"
#include "simulator.h"
#include "touchdevice.h"

#include <QtTest/QtTest>

using namespace setupworld;

class TestSetupInstall : public SetupWorldTest
{
    Q_OBJECT

private slots:
    void installThenUninstall_data();
    void installThenUninstall();
    void secondInstallKeepsSavedMouseDriver();
    void missingSystemTargetsArePassedOver();
    void nothingWritableByAllUnderUmaskZero();
    void unreadableXServerLog();
};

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

// Under umask 000, from a package unpacked under it (every file and
// directory writable by all), nothing the install makes can be written by
// every user: its directories are 0755, the files it creates 0644, its copies
// the package's modes less write for others. The uninstall then takes the
// install directory out whole.
void TestSetupInstall::nothingWritableByAllUnderUmaskZero()
{
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile(usbWithEveryOption)));
    QVERIFY(QFile::remove(xorgConf));
    QDirIterator package(packageDir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (package.hasNext()) {
        const QByteArray path = QFile::encodeName(package.next());
        QVERIFY(chmod(path.constData(), mode_t(modeOf(package.filePath())) | S_IWGRP | S_IWOTH) == 0);
    }
    const mode_t savedUmask = umask(0);
    const SetupRun install = runSetup("usb", InstallMode);
    umask(savedUmask);
    QVERIFY2(!install.printed.contains("could not"), qPrintable(install.printed));
    QCOMPARE(install.boxes.size(), 1);
    QCOMPARE(install.boxes[0].text, installedText);

    QCOMPARE(modeOf(installDir), 0755);
    QCOMPARE(modeOf(installDir + "/translation"), 0755);
    for (const QString &name : namesOf(installDir)) {
        if (!name.endsWith('/'))
            QCOMPARE(modeOf(installDir + "/" + name), modeOf(packageDir + "/" + name) & ~S_IWOTH);
    }
    QCOMPARE(modeOf(packageDir + "/zrvtsc.conf"), 0644);
    QCOMPARE(modeOf(xorgConf), 0644);
    const QStringList placed = {tscConfigPath, deviceParamsPath, "/etc/pm/sleep.d/80-touch.sh",
                                "/etc/udev/rules.d/60-zrvts.rules", moduleDir + "/zrvtouch_drv.so",
                                moduleDir + "/mouse_drv.so.ori", moduleDir + "/mouse_drv.so"};
    for (const QString &made : placed) {
        QVERIFY2(modeOf(made) >= 0 && !(modeOf(made) & S_IWOTH), qPrintable(made));
    }

    const mode_t uninstallUmask = umask(0);
    const SetupRun uninstall = runSetup("usb", UninstallMode);
    umask(uninstallUmask);
    QCOMPARE(uninstall.boxes.size(), 1);
    QCOMPARE(uninstall.boxes[0].text, removedText);
    QVERIFY(!QFileInfo::exists(installDir));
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

QTEST_MAIN_WRAPPER(TestSetupInstall, startFromPackageDirectory(argv); QTEST_MAIN_SETUP())
#include "tst_setupinstall.moc"
