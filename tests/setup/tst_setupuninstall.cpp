// What the uninstall takes and what it leaves, in the test world: only the
// package's names, only from a directory the package can own, and it says
// what stayed and why. The world they start from is setupworld.h's.
#include "installer.h"
#include "setupworld.h"
#include "touchdevice.h"

#include <QtTest/QtTest>

#include <sys/mount.h>
#include <unistd.h>

using namespace setupworld;

class TestSetupUninstall : public SetupWorldTest
{
    Q_OBJECT

private slots:
    void uninstallWithNothingInstalled();
    void uninstallOverPs2KeepsReplacedMouseDriver();
    void uninstallStaysInsideInstallDirectory();
    void uninstallRemovesOnlyThePackageNames_data();
    void uninstallRemovesOnlyThePackageNames();
    void uninstallReportsWhatItCannotRemove();
    void uninstallReportsAnInstallDirectoryItCannotRemove();
    void uninstallKeepsWhatThePackageDoesNotOwn_data();
    void uninstallKeepsWhatThePackageDoesNotOwn();
    void uninstallThroughALink_data();
    void uninstallThroughALink();
};

// Nothing to remove: only the blocks go, and the box and the closing follow.
void TestSetupUninstall::uninstallWithNothingInstalled()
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

// The uninstall works from the interface chosen now: over PS2 it leaves the
// mouse driver that a USB install put in place.
void TestSetupUninstall::uninstallOverPs2KeepsReplacedMouseDriver()
{
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile({"imouse=1"})));
    QVERIFY(!runSetup("usb", InstallMode).windowOpen);
    QVERIFY(!runSetup("ps2", UninstallMode).windowOpen);
    QCOMPARE(contentOf(moduleDir + "/mouse_drv.so"), contentOf(packageDir + "/mouse_drv.so"));
    QCOMPARE(contentOf(moduleDir + "/mouse_drv.so.ori"), originalMouseDriver);
    QVERIFY(!QFileInfo::exists(installDir));
}

// Links inside the install directory are no install's: they stay, and with
// them the directories holding them; what they name, outside, stays whole.
void TestSetupUninstall::uninstallStaysInsideInstallDirectory()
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

// The uninstall takes out of the install directory only what an install
// puts there, and the directory itself only once it is empty: anything
// else stays, whole, and keeps the directory with one line; the box names
// every entry that kept it.
void TestSetupUninstall::uninstallRemovesOnlyThePackageNames_data()
{
    QTest::addColumn<QString>("install");
    QTest::addColumn<QString>("dir");          // where the install lies
    QTest::addColumn<QStringList>("usersOwn"); // added to it; a directory's name ends in "/", " @alice" gives it to her
    QTest::addColumn<QStringList>("left");     // what stays of it but what it held before; none: it is gone
    QTest::addColumn<QString>("named");        // the entries the box names as keeping it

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
    // One refusal names everything to move.
    QTest::newRow("three entries of an older install")
        << installDir << installDir << QStringList{"README.old", "lib/", "lib/old.so", "translation/old.qm"}
        << QStringList{"README.old", "lib/", "lib/old.so", "translation/", "translation/old.qm"}
        << "README.old, " + installDir + "/lib, " + installDir + "/translation/old.qm";
}

void TestSetupUninstall::uninstallRemovesOnlyThePackageNames()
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
    const QString verb = named.contains(", ") ? " are" : " is";
    QCOMPARE(run.boxes[0].text, named.isEmpty() ? removedText
                                                : stayedText({install + ": " + dir + "/" + named + verb
                                                              + " not part of this package"}));
    QVERIFY(!run.windowOpen);
}

// A package file that cannot be removed is printed, never passed over: here
// the translations lie on a read-only mount. The rest of the uninstall goes
// on.
void TestSetupUninstall::uninstallReportsWhatItCannotRemove()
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
void TestSetupUninstall::uninstallReportsAnInstallDirectoryItCannotRemove()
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

// Only a directory the package can own is removed; anything else stays whole,
// with one line and a box that says why, and the rest of the uninstall goes
// on. Directories no install made hold no "zrvtsc.conf", whatever their names.
// /var/cache and /home are the machine's: the world gets empty ones here.
void TestSetupUninstall::uninstallKeepsWhatThePackageDoesNotOwn_data()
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
    // Directories that packages of the system ship (data/dpkg-info).
    QTest::newRow("/usr/share/doc") << "/usr/share/doc" << "/usr/share/doc" << userHome << false
                                    << "/usr/share/doc is a system directory";
    QTest::newRow("/etc/X11") << "/etc/X11" << "/etc/X11" << userHome << false << "/etc/X11 is a system directory";
    QTest::newRow("/var/cache") << "/var/cache" << "/var/cache" << userHome << false
                                << "/var/cache is a system directory";
    QTest::newRow("/usr/lib/xorg") << "/usr/lib/xorg" << "/usr/lib/xorg" << userHome << false
                                   << "/usr/lib/xorg is a system directory";
    QTest::newRow("/etc/X11, marked") << "/etc/X11" << "/etc/X11" << userHome << true
                                      << "/etc/X11 is a system directory";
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

void TestSetupUninstall::uninstallKeepsWhatThePackageDoesNotOwn()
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
void TestSetupUninstall::uninstallThroughALink_data()
{
    QTest::addColumn<QString>("install");
    QTest::newRow("without a slash") << "/usr/local/ZRV";
    QTest::newRow("with a slash") << "/usr/local/ZRV/";
}

void TestSetupUninstall::uninstallThroughALink()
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

QTEST_MAIN_WRAPPER(TestSetupUninstall, startFromPackageDirectory(argv); QTEST_MAIN_SETUP())
#include "tst_setupuninstall.moc"
