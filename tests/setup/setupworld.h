// setup from start to end inside the test world, shared by the programs that
// test its install and uninstall: each starts from a copy of the package
// directory, drives the window as a user does (interface, mode, action
// button, the closing box), and compares every file it leaves whole.
// /usr is a throw-away overlay and /var/log an empty tmpfs here, so the
// module directories, the install directory and the X server log are the
// world's own; the package database is that of a Debian machine with X
// (tests/setup/data/dpkg-info).
#pragma once

#include "boxwatcher.h"
#include "widgetview.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <sys/types.h>

class QAbstractButton;
class QRadioButton;

namespace setupworld {

// Every directory on the way to it is root's and closed to other users, as
// on a real machine, so that a relative Install= is judged by its own rules;
// /opt is the world's own tmpfs (see startFromPackageDirectory).
inline const QString packageDir = QStringLiteral("/opt/zrv/package");
inline const QString xorgConf = QStringLiteral("/etc/X11/xorg.conf");
inline const QString moduleDir = QStringLiteral("/usr/lib/xorg/modules/input");
inline const QString installDir = QStringLiteral("/usr/local/ZRV");
inline const uid_t alice = 1001;
inline const QByteArray userFile = "the user's own\n";
inline const QByteArray originalMouseDriver = "mouse_drv.so: the X server's own mouse driver\n";
// The closing boxes of a whole install and uninstall, in English.
inline const QString installedText = QStringLiteral("The touch screen support has been installed. Restart the X "
                                                    "server, then calibrate the touch screen with tapvue.");
inline const QString removedText =
    QStringLiteral("The touch screen support has been removed. Restart the X server to finish.");
// The settings that give "zrvtsc.usb.expected" and, over USB from the X
// configuration that the world starts each test with,
// "xorg-one-layout.usb-mouse-epc.expected".
inline const QStringList usbWithEveryOption = {"imouse=1",      "epc=1",    "RtmLBtn=1", "RevRelease=2", "PChk=1",
                                               "LeavebyBack=1", "XYSwap=1", "pnp=4",     "poll=3",       "devon=5"};

// The uninstall's box when not everything went: one line each for what stayed.
QString stayedText(const QStringList &stayed);

// The file's content, or "<missing>" when it cannot be read.
QByteArray contentOf(const QString &path);
// A file's content as the trees compare it (see treeOf): what contentKey
// gives for the content of the file at path.
QString contentKey(QByteArrayView content);
QString fileKey(const QString &path);
// A file of tests/setup/data; a missing one ends the test program.
QByteArray fixture(const QString &name);
bool writeFile(const QString &path, const QByteArray &content);
// Removes what stands at path: a link or a file itself, a directory with all
// it holds (links in it are removed, never followed).
bool removeEntry(const QString &path);
// The permission bits of what stands at path, links not followed; -1 for none.
int modeOf(const QString &path);
struct stat statOf(const QString &path);

// Every entry below dir, links not followed: "name: content" for a file (its
// contentKey), "name/" for a directory, "name -> target" for a link.
QStringList treeOf(const QString &dir);
// The names below dir as treeOf gives them, without the contents, sorted.
QStringList namesOf(const QString &dir);
// Every path below dir, links not followed, sorted: what a removal would
// change.
QStringList namesBelow(const QString &dir);
// What an install or uninstall may change, outside the package directory.
QStringList systemState();

// Adds the group name, with its id and its members (names, comma
// separated), to the world's group database, unless it is there already.
bool addGroup(const QByteArray &name, gid_t gid, const QByteArray &members);

// except: a name at the top of from that is not copied.
bool copyTree(const QString &from, const QString &to, const QString &except = QString());
// What an install leaves in dir, put there by hand: every file of the
// package but its installer, its translations and the touch configuration.
bool plantInstall(const QString &dir);
// The install directory after an install, sorted as treeOf gives it: the
// package's own files but the installer, and its translations; no dot file,
// no other subdirectory.
QStringList expectedInstallTree();
// The settings file in its fixed order; overrides are "key=value".
QByteArray settingsFile(const QStringList &overrides);

void click(QAbstractButton *button);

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

// interface: "usb", "ps2" or "uart".
SetupRun runSetup(const QString &interface, SetupMode mode);

// setup acts only in the directory its program was started from, and here
// setup's code runs in the test program: inside the world it starts itself
// again from the package directory, as the package's installer "setup".
// Called first thing in main().
void startFromPackageDirectory(char **argv);

} // namespace setupworld

// The test world each test of a setup program starts from: the package as it
// is shipped, with the files that come from elsewhere, and an X
// configuration and "/etc/rc.local" that an earlier install and older
// installers left blocks in. A test program derives from it and adds its
// tests as private slots.
class SetupWorldTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

protected:
    QString startDir;
    QStringList mounts; // undone after each test, also a failed one

private:
    QByteArray home;
    QStringList usrLocalAtStart; // the names the machine's /usr/local holds
    struct stat usrLocal {};     // and its owner and mode
};
