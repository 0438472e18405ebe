/*
 * Builds and resets the private world the setup tests run in, drives the setup dialog by mouse
 * clicks, and reduces files and directory trees to sorted text lines that tests can compare.
 * startFromPackageDirectory must run first: it copies the test program into packageDir on a tmpfs
 * /opt and re-executes it from there, so the installer under test runs from the package.
 * initTestCase then gives the world its own /usr overlay, /var/log and /var/lib/dpkg. init
 * restores the package, /usr/local and the /etc directories before each test, and cleanup undoes
 * per-test mounts and HOME. systemState combines treeOf listings with fileKey content keys into
 * one snapshot of everything setup may touch.
 */
#include "setupworld.h"

#include "installer.h"
#include "mywidgetview.h"
#include "outputcapture.h"
#include "setupstartup.h"
#include "touchdevice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QtTest/QtTest>

#include <ftw.h>
#include <sys/mount.h>
#include <unistd.h>

namespace setupworld {

QString stayedText(const QStringList &stayed)
{
    // The header, one line per thing that stayed, then the restart advice, joined by newlines.
    return "Setup removed the touch screen support, but not all of it. What stayed, and why:\n" + stayed.join('\n')
           + "\nRestart the X server to finish.";
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    // fixture treats this marker as "no file", so a real file whose whole content is "<missing>"
    // would read as absent.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// In hex, or for a file as large as the programs a digest: hexing those in
// every tree of every test took most of the time of the setup programs.
QString contentKey(QByteArrayView content)
{
    // 64 KiB is the limit, 128 Ki hex characters at most; larger content becomes "sha1 " and 40
    // hex digits, a form namesOf also strips.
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
    // Only files over the same 64 KiB limit are mapped, to digest them without copying; small
    // files, or a failed map, go through readAll.
    const uchar *mapped = size > 64 * 1024 ? file.map(0, size) : nullptr;
    return mapped ? contentKey(QByteArrayView(mapped, size)) : contentKey(file.readAll());
}

QByteArray fixture(const QString &name)
{
    const QByteArray content = contentOf(QStringLiteral(ZRV_TESTS_DIR "/data/") + name);
    // Stops the whole run, since a test without its fixture cannot mean anything.
    if (content == "<missing>")
        qFatal("missing fixture %s", qPrintable(name));
    return content;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

bool removeEntry(const QString &path)
{
    const QFileInfo info(path);
    // A link to a directory is removed as a link, never followed; a missing entry counts as
    // success, while a dangling link still exists and is removed.
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return (!info.exists() && !info.isSymLink()) || QFile::remove(path);
}

int modeOf(const QString &path)
{
    struct stat st;
    // lstat: a link's own mode, not its target's; -1 when the entry is absent.
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Lists dir depth-first, each level sorted by name, as lines relative to dir: "name -> target" for
// links, which are not descended, "name/" then "name/inner" for directories, "name: key" for
// files. A file b inside a gives "a/" then "a/b: <key>".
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
    // Keyed even when absent, so a file appearing, vanishing or changing all alter the snapshot.
    for (const char *name : {"/etc/zrvtsc.conf", "/etc/zrv4172.conf", "/etc/rc.local"})
        state << QString(name) + ": " + fileKey(name);
    return state;
}

// Copies from into to, skipping except only at the top level, since the nested calls pass no
// except name. Hidden entries are not listed and so not copied; it stops at the first failed copy,
// and QFile::copy fails on a target that already exists.
bool copyTree(const QString &from, const QString &to, const QString &except)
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

bool addGroup(const QByteArray &name, gid_t gid, const QByteArray &members)
{
    // Adding a group that is already listed would write a duplicate line.
    if (contentOf("/etc/group").contains("\n" + name + ":"))
        return true;
    QFile group("/etc/group");
    const QByteArray line = name + ":x:" + QByteArray::number(gid) + ":" + members + "\n";
    return group.open(QIODevice::Append) && group.write(line) == line.size();
}

bool plantInstall(const QString &dir)
{
    if (!copyTree(packageDir + "/translation", dir + "/translation"))
        return false;
    // QDir::Files without Hidden: .hidden and the docs directory stay out, as does the setup
    // program.
    for (const QFileInfo &file : QDir(packageDir).entryInfoList(QDir::Files)) {
        if (file.fileName() != "setup" && !QFile::copy(file.filePath(), dir + "/" + file.fileName()))
            return false;
    }
    // The conf an install leaves is the USB fixture, not the package's own copy.
    return writeFile(dir + "/zrvtsc.conf", fixture("zrvtsc.usb.expected"));
}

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
    // Without translations the expected tree would still match an install that copied none.
    if (expected.filter("translation/tapvue.en_US.qm").size() != 1)
        qFatal("the package has no translations");
    expected.sort();
    return expected;
}

QStringList namesOf(const QString &dir)
{
    // Drops content keys and link targets, so "pollnik: 1a2b" becomes "pollnik" and "x -> /y"
    // becomes "x".
    QStringList names = treeOf(dir).replaceInStrings(QRegularExpression("(: (sha1 )?[0-9a-f]*| -> .*)$"), QString());
    names.sort();
    return names;
}

QByteArray settingsFile(const QStringList &overrides)
{
    QStringList lines = {"Install=/usr/local/ZRV", "XorgConf=/etc/X11/xorg.conf",
                         "XLog=/var/log/Xorg.0.log", "imouse=0", "epc=0", "RtmLBtn=0",
                         "RevRelease=0", "PChk=0", "LeavebyBack=0", "XYSwap=0", "pnp=0", "poll=0",
                         "devon=0", "PM=/etc/pm/sleep.d", "PMScript=80-touch.sh",
                         "UDev=/etc/udev/rules.d", "UDevScript=60-zrvts.rules"};
    for (const QString &override : overrides) {
        // The key keeps its "=", so "PM=/x" replaces only the PM line and not PMScript; an
        // override whose key is in no line is dropped.
        const QString key = override.section('=', 0, 0) + "=";
        for (QString &line : lines) {
            if (line.startsWith(key))
                line = override;
        }
    }
    return lines.join('\n').toUtf8() + '\n';
}

// nftw rather than QDirIterator: some of the directories kept are as large
// as /usr/share, read twice in a test.
QStringList namesBelow(const QString &dir)
{
    // The callback is a captureless lambda passed as a plain function pointer, so it reaches the
    // list through this static; calls must not overlap.
    static QStringList *names;
    QStringList found;
    names = &found;
    nftw(QFile::encodeName(dir).constData(),
         [](const char *path, const struct stat *, int, FTW *walk) {
             // Level 0 is dir itself, which is left out.
             if (walk->level > 0)
                 names->append(QFile::decodeName(path));
             return 0;
         },
         32, FTW_PHYS);
    found.sort();
    return found;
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
    // Six pixels in from the left edge at half height, where the button's indicator or text
    // starts, rather than the widget's centre.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
}

static QRadioButton *interfaceButton(WidgetView &view, const QString &name)
{
    // Any name but "usb" or "ps2" selects the UART button.
    return name == "usb" ? view.usbRadio : name == "ps2" ? view.ps2Radio : view.uartRadio;
}

SetupRun runSetup(const QString &interface, SetupMode mode)
{
    SetupRun run;
    OutputCapture capture;
    char program[] = "setup";
    char *argv[] = {program, nullptr};
    prepareSetup(1, argv);
    MyWidgetView view;
    view.show();
    // A window that never appears leaves the run at its defaults.
    if (!QTest::qWaitForWindowExposed(&view))
        return run;
    run.introAtStart = view.introBrowser->toPlainText();
    click(interfaceButton(view, interface));
    click(mode == InstallMode ? view.installRadio : view.uninstallRadio);
    // Made just before the action click, so it is in place for what that click opens; its boxes
    // are read after the click returns.
    BoxWatcher watcher;
    click(view.actionButton);
    run.printed = capture.text();
    run.boxes = watcher.boxes;
    run.windowOpen = view.isVisible();
    run.actionDone = view.actionDone;
    // Only a window still open can take the install click, which records the intro text shown
    // after a mode change.
    if (run.windowOpen) {
        click(view.installRadio);
        run.introAfterModeClick = view.introBrowser->toPlainText();
    }
    return run;
}

void startFromPackageDirectory(char **argv)
{
    const QString program = packageDir + "/setup";
    // Already running from the package: this is the re-executed process, so the tests go on here.
    if (QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath() == program)
        return;
    if (mount("zrvopt", "/opt", "tmpfs", 0, "mode=755") != 0)
        qFatal("cannot mount the world's /opt: %s", strerror(errno));
    if (!QDir().mkpath(packageDir) || !QFile::copy(QStringLiteral("/proc/self/exe"), program)
        || chmod(QFile::encodeName(program).constData(), 0755) != 0)
        qFatal("cannot copy this program to %s", qPrintable(program));
    // The new process runs main again and returns at the check above; the next line is reached
    // only if execv fails.
    execv(QFile::encodeName(program).constData(), argv);
    qFatal("cannot start %s: %s", qPrintable(program), strerror(errno));
}

} // namespace setupworld

using namespace setupworld;

void SetupWorldTest::initTestCase()
{
    // The machine's /usr and /var/log must never be written: the world gets
    // its own.
    QVERIFY(QDir().mkpath("/tmp/.world/usr-upper") && QDir().mkpath("/tmp/.world/usr-work"));
    QVERIFY2(mount("zrvusr", "/usr", "overlay", 0,
                   "lowerdir=/usr,upperdir=/tmp/.world/usr-upper,workdir=/tmp/.world/usr-work") == 0,
             strerror(errno));
    QVERIFY2(mount("zrvlog", "/var/log", "tmpfs", 0, "mode=755") == 0, strerror(errno));
    QVERIFY(writeFile("/var/log/Xorg.0.log", fixture("Xorg.0.log")));
    // The package database of a Debian machine with X, whatever this one has
    // installed: the directories its packages ship are system directories.
    QVERIFY2(mount("zrvdpkg", "/var/lib/dpkg", "tmpfs", 0, "mode=755") == 0, strerror(errno));
    QVERIFY(copyTree(ZRV_TESTS_DIR "/data/dpkg-info", "/var/lib/dpkg/info"));
    // Names present now are the machine's own; init removes everything else the tests add.
    usrLocalAtStart = QDir("/usr/local").entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                   | QDir::NoDotAndDotDot);
    QVERIFY(stat("/usr/local", &usrLocal) == 0);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    qputenv("LANG", "en_US.UTF-8");
    // A user of the machine whose home is no HOME of this run.
    QFile passwd("/etc/passwd");
    const QByteArray aliceLine = QString("alice:x:%1:%1:Alice:/home/alice:/bin/sh\n").arg(alice).toUtf8();
    // A user whose home is /home/alice, not the HOME of this run.
    QVERIFY(passwd.open(QIODevice::Append) && passwd.write(aliceLine) > 0);
    passwd.close();
    startDir = QDir::currentPath();
    home = qgetenv("HOME");
    // Root's own shell ("su -"), not sudo: HOME alone names the user's home.
    qunsetenv("SUDO_USER");
}

void SetupWorldTest::init()
{
    for (const QFileInfo &entry : QDir(packageDir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                 | QDir::NoDotAndDotDot)) {
        // The running setup program stays; everything else in the package directory goes.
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
    // A test may change the owner or mode of /usr/local; both go back to the values stat recorded
    // in initTestCase.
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
    // A hidden file and a subdirectory that an install must leave behind.
    QVERIFY(writeFile(packageDir + "/.hidden", "not part of the package\n"));
    QVERIFY(QDir().mkpath(packageDir + "/docs"));
    QVERIFY(writeFile(packageDir + "/docs/readme", "not copied\n"));
    QVERIFY(QDir().mkpath(moduleDir) && QDir().mkpath("/etc/pm/sleep.d")
            && QDir().mkpath("/etc/udev/rules.d") && QDir().mkpath("/etc/X11"));
    QVERIFY(writeFile(moduleDir + "/mouse_drv.so", originalMouseDriver));
    QVERIFY(writeFile(xorgConf, fixture("xorg-one-layout.usb-mouse-epc.expected")));
    QVERIFY(writeFile(rcLocalPath, fixture("rc-markers.local")));
    // Setup is run from inside the package directory.
    QVERIFY(QDir::setCurrent(packageDir));
}

void SetupWorldTest::cleanup()
{
    QDir::setCurrent(startDir);
    for (const QString &mounted : std::as_const(mounts))
        QVERIFY2(umount2(QFile::encodeName(mounted).constData(), MNT_DETACH) == 0, strerror(errno));
    mounts.clear();
    qunsetenv("HOME");
    // A HOME empty at start stays unset.
    if (!home.isEmpty())
        qputenv("HOME", home);
}
