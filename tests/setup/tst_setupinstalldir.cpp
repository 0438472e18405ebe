// Where setup installs, in the test world: the install directories it refuses
// before changing anything and those it takes, and the package directory it
// must be started from. The world they start from is setupworld.h's.
#include "accesslist.h"
#include "setupworld.h"
#include "touchdevice.h"

#include <QtTest/QtTest>

#include <sys/mount.h>
#include <unistd.h>

using namespace setupworld;

class TestSetupInstallDir : public SetupWorldTest
{
    Q_OBJECT

private slots:
    void installRefusedBeforeAnythingChanges_data();
    void installRefusedBeforeAnythingChanges();
    void installOverAnEarlierInstall_data();
    void installOverAnEarlierInstall();
    void groupWritableUsrLocal();
    void packageManagersDirectoryStays();
    void packageUnpackedInTheInstallDirectory();
    void refusedOutsideThePackageDirectory_data();
    void refusedOutsideThePackageDirectory();
};

// An install directory that uninstall would not take out again, one that
// another user could change the way to, or one holding anything that no
// install puts there: the install is refused before anything changes, with
// a line and a box that say why and what to do; the window stays open and
// its introduction does not call the action finished.
// /etc/X11, /home and /srv are the machine's: the world gets its own here.
void TestSetupInstallDir::installRefusedBeforeAnythingChanges_data()
{
    QTest::addColumn<QString>("install");
    QTest::addColumn<QString>("why");    // as the line and the box say it
    QTest::addColumn<QString>("advice"); // the box's last sentence

    const QString elsewhere = "Name another install directory as Install= in setup.txt.";
    const auto move = [](const QString &entry) {
        return "Move " + entry + " out of the install directory, or name another install directory as Install= in "
                                 "setup.txt.";
    };
    const auto takeAway = [](const QString &command) {
        return "Take that permission away, for example with " + command + ", then press Install again.";
    };
    const QString ownQm = installDir + "/translation/own.qm";
    // Directories that packages of the system ship (data/dpkg-info).
    QTest::newRow("the X input module directory") << moduleDir << moduleDir + " is a system directory" << elsewhere;
    QTest::newRow("/etc/X11") << "/etc/X11" << "/etc/X11 is a system directory" << elsewhere;
    QTest::newRow("/var/local") << "/var/local" << "/var/local is a system directory" << elsewhere;
    QTest::newRow("an earlier install holding a file of the user's")
        << installDir << ownQm + " is not part of this package" << move(ownQm);
    QTest::newRow("the same through translation/..")
        << installDir + "/translation/.." << ownQm + " is not part of this package" << move(ownQm);
    QTest::newRow("an upgrade: a file the older package had")
        << "/usr/local/zrv-old" << "/usr/local/zrv-old/README.old is not part of this package"
        << move("/usr/local/zrv-old/README.old");
    QTest::newRow("an upgrade: three entries the older package had")
        << "/usr/local/zrv-older"
        << "/usr/local/zrv-older/README.old, /usr/local/zrv-older/lib, /usr/local/zrv-older/translation/old.qm are "
           "not part of this package"
        << "Move them out of the install directory, or name another install directory as Install= in setup.txt.";
    QTest::newRow("/srv, empty") << "/srv" << "/srv is a system directory" << elsewhere;
    QTest::newRow("/opt") << "/opt" << "/opt is a system directory" << elsewhere;
    QTest::newRow("/usr/local/") << "/usr/local/" << "/usr/local is a system directory" << elsewhere;
    QTest::newRow("another user's home") << "/home/alice" << "/home/alice is a home directory" << elsewhere;
    QTest::newRow("the home directory") << "/opt/home" << "/opt/home is a home directory" << elsewhere;
    QTest::newRow("a directory holding the package directory")
        << "/opt/zrv" << "/opt/zrv holds the package directory" << elsewhere;
    QTest::newRow("another user's empty directory")
        << "/usr/local/theirs" << "/usr/local/theirs belongs to another user" << elsewhere;
    QTest::newRow("below another user's home") << "/home/alice/zrv" << "/home/alice belongs to another user"
                                               << elsewhere;
    QTest::newRow("a link in another user's home")
        << "/home/alice/to-zrv" << "/home/alice belongs to another user" << elsewhere;
    QTest::newRow("through another user's link in the middle")
        << "/home/alice/to-srv/zrv" << "/home/alice belongs to another user" << elsewhere;
    QTest::newRow("another user's link with \"/.\"")
        << "/home/alice/to-srv/." << "/home/alice belongs to another user" << elsewhere;
    QTest::newRow("another user's link with a slash")
        << "/home/alice/to-srv/" << "/home/alice belongs to another user" << elsewhere;
    QTest::newRow("below /tmp") << "/tmp/.world/zrv" << "/tmp can be written by every user" << elsewhere;
    QTest::newRow("below a directory every user may write")
        << "/usr/local/open/ZRV" << "/usr/local/open can be written by every user" << elsewhere;
    QTest::newRow("an install directory every user may write")
        << "/usr/local/open" << "/usr/local/open can be written by every user"
        << takeAway("chmod o-w /usr/local/open");
    QTest::newRow("below a directory of a group with another member, root:devs 2775")
        << "/usr/local/devs/ZRV" << "/usr/local/devs can be written by a group that other users belong to"
        << elsewhere;
    QTest::newRow("an install directory of a group with another member")
        << "/usr/local/devs" << "/usr/local/devs can be written by a group that other users belong to"
        << takeAway("chmod g-w /usr/local/devs");
    QTest::newRow("below a directory whose ACL lets another user write")
        << "/usr/local/shared/ZRV" << "/usr/local/shared can be written by another user through its ACL"
        << elsewhere;
    QTest::newRow("an install directory whose ACL lets another user write")
        << "/usr/local/shared" << "/usr/local/shared can be written by another user through its ACL"
        << takeAway("setfacl -b /usr/local/shared");
    QTest::newRow("below a link that leads nowhere yet")
        << "/usr/local/later/ZRV" << "/usr/local/later is a link that leads nowhere" << elsewhere;
}

void TestSetupInstallDir::installRefusedBeforeAnythingChanges()
{
    QFETCH(QString, install);
    QFETCH(QString, why);
    QFETCH(QString, advice);
    for (const char *dir : {"/etc/X11", "/home", "/srv", "/var/local"}) {
        QVERIFY2(mount("zrvown", dir, "tmpfs", 0, "mode=755") == 0, strerror(errno));
        mounts << dir;
    }
    // Debian's /var/local: empty, of its staff group.
    QVERIFY(chown("/var/local", 0, 50) == 0 && chmod("/var/local", 02775) == 0);
    QVERIFY(writeFile(xorgConf, fixture("xorg-one-layout.usb-mouse-epc.expected")));
    QVERIFY(writeFile("/etc/X11/Xsession", userFile) && QDir().mkpath("/etc/X11/xorg.conf.d"));
    QVERIFY(writeFile(moduleDir + "/evdev_drv.so", "evdev: the X server's own\n"));
    QVERIFY(writeFile(moduleDir + "/libinput_drv.so", "libinput: the X server's own\n"));
    QVERIFY(QDir().mkpath("/home/alice"));
    QVERIFY(writeFile("/home/alice/notes.txt", userFile));
    QVERIFY(writeFile("/home/alice/zrvtsc.conf", fixture("zrvtsc.usb.expected")));
    QVERIFY(QFile::link(installDir, "/home/alice/to-zrv"));
    // Alice's link to a directory of root's: she may point it elsewhere.
    QVERIFY(QDir().mkpath("/srv/real") && writeFile("/srv/real/zrvtsc.conf", fixture("zrvtsc.usb.expected")));
    QVERIFY(QFile::link("/srv/real", "/home/alice/to-srv"));
    for (const char *name : {"/home/alice", "/home/alice/notes.txt", "/home/alice/zrvtsc.conf"})
        QVERIFY(chown(name, alice, alice) == 0);
    QVERIFY(lchown("/home/alice/to-zrv", alice, alice) == 0 && lchown("/home/alice/to-srv", alice, alice) == 0);
    QVERIFY(QDir().mkpath("/opt/home/.config") && writeFile("/opt/home/.config/own", userFile));
    qputenv("HOME", "/opt/home");
    QVERIFY(plantInstall(installDir));
    QVERIFY(writeFile(installDir + "/translation/own.qm", userFile));
    QVERIFY(plantInstall("/usr/local/zrv-old") && writeFile("/usr/local/zrv-old/README.old", "older\n"));
    QVERIFY(plantInstall("/usr/local/zrv-older") && writeFile("/usr/local/zrv-older/README.old", "older\n")
            && QDir().mkpath("/usr/local/zrv-older/lib") && writeFile("/usr/local/zrv-older/lib/old.so", "older\n")
            && writeFile("/usr/local/zrv-older/translation/old.qm", "older\n"));
    QVERIFY(QDir().mkpath("/usr/local/theirs") && chown("/usr/local/theirs", alice, alice) == 0);
    QVERIFY(QDir().mkpath("/usr/local/open") && chmod("/usr/local/open", 0777) == 0);
    QVERIFY(QFile::link("/usr/local/open/later", "/usr/local/later"));
    // A group alice belongs to, and an ACL entry that lets her write.
    QVERIFY(addGroup("zrvdevs", 3100, "alice"));
    QVERIFY(QDir().mkpath("/usr/local/devs") && chown("/usr/local/devs", 0, 3100) == 0
            && chmod("/usr/local/devs", 02775) == 0);
    QVERIFY(QDir().mkpath("/usr/local/shared"));
    QVERIFY(world::setAccessAcl("/usr/local/shared", {{ACL_USER_OBJ, 07, 0}, {ACL_USER, 07, alice},
                                                      {ACL_GROUP_OBJ, 05, 0}, {ACL_MASK, 07, 0},
                                                      {ACL_OTHER, 05, 0}}));
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile({"Install=" + install})));
    const QStringList before = systemState();
    const QStringList packageBefore = treeOf(packageDir);
    const QStringList homeBefore = treeOf("/home/alice");
    const QStringList srvBefore = treeOf("/srv");
    const QStringList usrLocalBefore = namesBelow("/usr/local");
    const struct stat varLocal = statOf("/var/local");

    const SetupRun run = runSetup("usb", InstallMode);
    const QString line = QStringLiteral("device interface=0\nwill not install into %1: %2\n");
    QVERIFY2(run.printed.contains(line.arg(install, why)), qPrintable(run.printed));
    QCOMPARE(run.boxes.size(), 1);
    QCOMPARE(run.boxes[0].title, "Touch Screen Setup");
    QCOMPARE(run.boxes[0].text, "Setup will not install into " + install + ": " + why + ". Nothing has been changed. "
                                    + advice);
    QVERIFY(run.windowOpen);
    QCOMPARE(run.actionDone, 0);
    QCOMPARE(run.introAfterModeClick, run.introAtStart);
    QCOMPARE(systemState(), before);
    QCOMPARE(treeOf(packageDir), packageBefore);
    QCOMPARE(treeOf("/home/alice"), homeBefore);
    QCOMPARE(treeOf("/srv"), srvBefore);
    QCOMPARE(namesBelow("/usr/local"), usrLocalBefore);
    QVERIFY(!QFileInfo::exists("/tmp/.world/zrv"));
    QCOMPARE(QFileInfo("/home/alice/zrvtsc.conf").ownerId(), alice);
    QCOMPARE(statOf("/var/local").st_mode, varLocal.st_mode);
    QCOMPARE(namesBelow("/var/local"), QStringList());
}

// Debian's own /var/local, which a package of the system ships, empty: the
// install is refused, and the uninstall leaves it where it is.
void TestSetupInstallDir::packageManagersDirectoryStays()
{
    QVERIFY2(mount("zrvown", "/var/local", "tmpfs", 0, "mode=2775,gid=50") == 0, strerror(errno));
    mounts << "/var/local";
    const struct stat before = statOf("/var/local");
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile({"Install=/var/local"})));
    QVERIFY(runSetup("usb", InstallMode).windowOpen);

    const SetupRun run = runSetup("usb", UninstallMode);
    QVERIFY2(run.printed.contains("will not remove /var/local\n"), qPrintable(run.printed));
    QCOMPARE(run.boxes.size(), 1);
    QCOMPARE(run.boxes[0].text, stayedText({"/var/local: /var/local is a system directory"}));
    const struct stat after = statOf("/var/local");
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_gid, gid_t(50));
}

// An install directory holding nothing but what an install puts there, in
// any state: the install goes ahead and leaves it as a fresh install does.
void TestSetupInstallDir::installOverAnEarlierInstall_data()
{
    QTest::addColumn<QString>("install");
    QTest::addColumn<QString>("before"); // "empty", "half-made" or "whole"
    QTest::newRow("an empty directory") << installDir << "empty";
    QTest::newRow("an install cut short, of an older package") << installDir << "half-made";
    QTest::newRow("a whole install, named through translation/..") << installDir + "/translation/.." << "whole";
}

void TestSetupInstallDir::installOverAnEarlierInstall()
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

// Debian gives /usr/local to its staff group (root:staff, 2775): group write
// on the way is no other user's, and the default install and uninstall work
// there as anywhere.
void TestSetupInstallDir::groupWritableUsrLocal()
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

// The package unpacked in its install directory: the install only adds the
// touch configuration file to it, and the uninstall leaves it as it is,
// while everything outside comes and goes as usual.
void TestSetupInstallDir::packageUnpackedInTheInstallDirectory()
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

// Started from any directory but the one its program was started from (a
// "setup" of some other program there does not count, nor a link to this
// program, nor a copy of it under any name), install and uninstall say so on
// standard output and in a box, change nothing, and leave the window open;
// its introduction does not call the action finished.
void TestSetupInstallDir::refusedOutsideThePackageDirectory_data()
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

void TestSetupInstallDir::refusedOutsideThePackageDirectory()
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

QTEST_MAIN_WRAPPER(TestSetupInstallDir, startFromPackageDirectory(argv); QTEST_MAIN_SETUP())
#include "tst_setupinstalldir.moc"
