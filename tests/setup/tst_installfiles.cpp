// The installer's file operations: one-step copies that keep the source's
// mode, the package and translation copies, and a removal that never leaves
// the tree it was given.
#include "installfiles.h"
#include "outputcapture.h"
#include "packagedir.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const uid_t otherUser = 1001;

void writeFile(const QString &path, const QByteArray &content, int mode = 0644)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(content);
    file.close();
    QVERIFY(chmod(QFile::encodeName(path).constData(), mode) == 0);
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

int modeOf(const QString &path)
{
    struct stat st;
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Every entry below dir, links not followed: "name" for a file with its
// content, "name/" for a directory, "name -> target" for a link.
QStringList treeOf(const QString &dir)
{
    QStringList entries;
    const QFileInfoList infos = QDir(dir).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &info : infos) {
        if (info.isSymLink())
            entries << info.fileName() + " -> " + info.symLinkTarget();
        else if (info.isDir()) {
            entries << info.fileName() + "/";
            for (const QString &inner : treeOf(info.filePath()))
                entries << info.fileName() + "/" + inner;
        } else {
            entries << info.fileName() + ": " + QString::fromLatin1(contentOf(info.filePath()));
        }
    }
    return entries;
}

// Makes each entry below root, and the directories leading to it: "name" a
// file, "name/" a directory, "name -> target" a link; " @other" after it
// gives it to another user.
void makeEntries(const QString &root, const QStringList &entries)
{
    for (QString entry : entries) {
        const bool other = entry.endsWith(" @other");
        if (other)
            entry.chop(7);
        const QString name = entry.section(" -> ", 0, 0);
        const QString path = root + "/" + name;
        QVERIFY(QDir().mkpath(QFileInfo(withoutTrailingSlashes(path)).path()));
        if (entry.contains(" -> "))
            QVERIFY(QFile::link(entry.section(" -> ", 1), path));
        else if (name.endsWith('/'))
            QVERIFY(QDir().mkpath(path));
        else
            writeFile(path, name.toUtf8() + "\n");
        if (other)
            QVERIFY(lchown(QFile::encodeName(withoutTrailingSlashes(path)).constData(), otherUser, otherUser) == 0);
    }
}

// Every name below dir as treeOf gives it, without the contents.
QStringList namesOf(const QString &dir)
{
    return treeOf(dir).replaceInStrings(QRegularExpression("(: | -> )[\\s\\S]*$"), QString());
}

} // namespace

class TestInstallFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void copyKeepsSourceMode_data();
    void copyKeepsSourceMode();
    void copyReplacesLinkAtTarget();
    void failedCopyLeavesTarget_data();
    void failedCopyLeavesTarget();
    void packageFilesOnly();
    void translationTree();
    void removeReadableFile_data();
    void removeReadableFile();
    void installDirectoryOwnership_data();
    void installDirectoryOwnership();
    void sameDirectory();
    void programDirectory_data();
    void programDirectory();
    void foreignEntries_data();
    void foreignEntries();
    void removeNamesKeepsTheRest_data();
    void removeNamesKeepsTheRest();
    void removeLinkOrEmptyDirectory_data();
    void removeLinkOrEmptyDirectory();
    void removalFailuresArePrinted();
    void resolvedPaths_data();
    void resolvedPaths();

private:
    QScopedPointer<QTemporaryDir> scratch;
    QString dir(const QString &name) const { return scratch->filePath(name); }
};

void TestInstallFiles::init()
{
    scratch.reset(new QTemporaryDir);
    QVERIFY(scratch->isValid());
}

void TestInstallFiles::copyKeepsSourceMode_data()
{
    QTest::addColumn<int>("sourceMode");
    QTest::addColumn<int>("targetModeBefore"); // -1: no target yet
    QTest::newRow("script into a new file") << 0755 << -1;
    QTest::newRow("plain file over an executable") << 0644 << 0755;
    QTest::newRow("private file over a public one") << 0600 << 0644;
}

void TestInstallFiles::copyKeepsSourceMode()
{
    QFETCH(int, sourceMode);
    QFETCH(int, targetModeBefore);
    writeFile(dir("source"), "new content\n", sourceMode);
    if (targetModeBefore >= 0)
        writeFile(dir("target"), "old content, longer than the new one\n", targetModeBefore);

    QVERIFY(copyFileReplacing(dir("source"), dir("target")));
    QCOMPARE(contentOf(dir("target")), QByteArray("new content\n"));
    QCOMPARE(modeOf(dir("target")), sourceMode);
    QCOMPARE(QDir(scratch->path()).entryList(QDir::Files | QDir::Hidden), QStringList({"source", "target"}));
}

// A link standing at the target is replaced by the copy: the file it named,
// which may lie anywhere, stays as it was.
void TestInstallFiles::copyReplacesLinkAtTarget()
{
    QVERIFY(QDir().mkpath(dir("elsewhere")));
    writeFile(dir("elsewhere/precious"), "precious\n");
    writeFile(dir("source"), "copied\n");
    QVERIFY(QFile::link(dir("elsewhere/precious"), dir("target")));

    QVERIFY(copyFileReplacing(dir("source"), dir("target")));
    QVERIFY(!QFileInfo(dir("target")).isSymLink());
    QCOMPARE(contentOf(dir("target")), QByteArray("copied\n"));
    QCOMPARE(contentOf(dir("elsewhere/precious")), QByteArray("precious\n"));
}

void TestInstallFiles::failedCopyLeavesTarget_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::newRow("missing source") << "missing" << "target";
    QTest::newRow("source is a directory") << "sub" << "target";
    QTest::newRow("target directory missing") << "source" << "none/target";
}

void TestInstallFiles::failedCopyLeavesTarget()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    writeFile(dir("source"), "source\n");
    writeFile(dir("target"), "target stays\n");
    QVERIFY(QDir().mkpath(dir("sub")));
    const QStringList before = treeOf(scratch->path());

    QVERIFY(!copyFileReplacing(dir(source), dir(target)));
    QCOMPARE(treeOf(scratch->path()), before);
}

// Only the files lying directly in the package: no subdirectory, no dot
// file, no fifo; a link to a file brings the file's content.
void TestInstallFiles::packageFilesOnly()
{
    QVERIFY(QDir().mkpath(dir("package/docs")));
    QVERIFY(QDir().mkpath(dir("install")));
    writeFile(dir("package/tapvue"), "program\n", 0755);
    writeFile(dir("package/.hidden"), "hidden\n");
    writeFile(dir("package/docs/readme"), "readme\n");
    writeFile(dir("outside"), "linked\n");
    QVERIFY(QFile::link(dir("outside"), dir("package/linked")));
    QVERIFY(mkfifo(QFile::encodeName(dir("package/fifo")).constData(), 0644) == 0);
    writeFile(dir("install/tapvue"), "older program\n");
    writeFile(dir("install/kept"), "kept\n");

    copyDirectoryFiles(dir("package"), dir("install"));
    QCOMPARE(treeOf(dir("install")), QStringList({"kept: kept\n", "linked: linked\n", "tapvue: program\n"}));
    QCOMPARE(modeOf(dir("install/tapvue")), 0755);
}

// Everything below the translation directory, dot names left out only at
// its top; a linked directory is not followed.
void TestInstallFiles::translationTree()
{
    QVERIFY(QDir().mkpath(dir("translation/sub/deeper")));
    QVERIFY(QDir().mkpath(dir("outside")));
    QVERIFY(QDir().mkpath(dir("target/sub")));
    writeFile(dir("translation/tapvue.en_US.qm"), "en\n");
    writeFile(dir("translation/.top"), "top\n");
    writeFile(dir("translation/sub/.inner"), "inner\n");
    writeFile(dir("translation/sub/deeper/tapvue.de_DE.qm"), "de\n");
    writeFile(dir("outside/secret"), "secret\n");
    QVERIFY(QFile::link(dir("outside"), dir("translation/linkdir")));
    writeFile(dir("target/sub/.inner"), "older\n");

    copyDirectoryTree(dir("translation"), dir("target"));
    QCOMPARE(treeOf(dir("target")), QStringList({"sub/", "sub/.inner: inner\n", "sub/deeper/",
                                                 "sub/deeper/tapvue.de_DE.qm: de\n",
                                                 "tapvue.en_US.qm: en\n"}));
}

void TestInstallFiles::removeReadableFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("file") << "pollnik" << QStringList({"sub/"});
    QTest::newRow("directory") << "sub" << QStringList({"pollnik: old\n", "sub/"});
    QTest::newRow("missing") << "missing" << QStringList({"pollnik: old\n", "sub/"});
}

void TestInstallFiles::removeReadableFile()
{
    QFETCH(QString, name);
    QFETCH(QStringList, after);
    QVERIFY(QDir().mkpath(dir("tree/sub")));
    writeFile(dir("tree/pollnik"), "old\n");

    ::removeReadableFile(dir("tree/" + name));
    QCOMPARE(treeOf(dir("tree")), after);
}

// Which install directories the uninstall may remove. Only decided here,
// nothing is removed: the machine's own directories can be named safely.
// The package lies in the scratch directory, HOME names scratch/home. Every
// directory made here holds a "zrvtsc.conf" as an install leaves it, unless
// its name says otherwise, so that only the name list refuses the others.
void TestInstallFiles::installDirectoryOwnership_data()
{
    QTest::addColumn<QString>("dir"); // "@" stands for the scratch directory
    QTest::addColumn<bool>("removable");

    QTest::newRow("/opt/ZRV") << "/opt/ZRV" << true;
    QTest::newRow("an install directory in scratch") << "@/ZRV" << true;
    QTest::newRow("a link to an install directory") << "@/ZRV-link" << true;
    QTest::newRow("that link with a slash") << "@/ZRV-link/" << true;
    QTest::newRow("a directory beside the package") << "@/package-old" << true;
    QTest::newRow("relative, beside the package") << "../package-old" << true;
    QTest::newRow("no zrvtsc.conf") << "@/no-conf" << false;
    QTest::newRow("a link to a directory without zrvtsc.conf") << "@/no-conf-link" << false;
    QTest::newRow("zrvtsc.conf only a link") << "@/conf-link" << false;
    QTest::newRow("zrvtsc.conf a directory") << "@/conf-dir" << false;
    QTest::newRow("zrvtsc.conf only in a subdirectory") << "@/conf-below" << false;
    QTest::newRow("relative: the package's own translations") << "translation" << false;
    for (const char *dir : {"/", "/usr", "/usr/local", "/usr/share", "/usr/lib", "/usr/bin", "/opt", "/etc",
                            "/var", "/home", "/root", "/srv", "/tmp", "/boot", "/bin", "/sbin", "/lib",
                            "/lib64", "/dev", "/proc", "/sys", "/run", "/mnt", "/media"}) {
        if (QFileInfo(dir).isDir())
            QTest::newRow(dir) << QString(dir) << false;
    }
    QTest::newRow("/usr/local/") << "/usr/local/" << false;
    QTest::newRow("/usr/local/..") << "/usr/local/.." << false;
    QTest::newRow("/opt/ZRV/..") << "/opt/ZRV/.." << false;
    QTest::newRow("//") << "//" << false;
    QTest::newRow("a link leading to /") << "@/to-root" << false;
    QTest::newRow("a link leading to /usr/local, with a slash") << "@/to-usr-local/" << false;
    QTest::newRow("the home directory") << "@/home" << false;
    QTest::newRow("the package directory") << "@/package" << false;
    QTest::newRow("the package directory through ..") << "@/ZRV/../package" << false;
    QTest::newRow("a directory holding the package") << "@" << false;
    QTest::newRow("a home of the password database, root's") << "@/bob" << false;
    QTest::newRow("another user's directory") << "@/theirs" << false;
}

void TestInstallFiles::installDirectoryOwnership()
{
    QFETCH(QString, dir);
    QFETCH(bool, removable);
    if (qEnvironmentVariableIsEmpty("ZRV_IN_WORLD"))
        QSKIP("runs only inside the test world");
    // /opt is the machine's: the world gets an empty one of its own.
    QVERIFY2(mount("zrvopt", "/opt", "tmpfs", 0, "mode=755") == 0, strerror(errno));
    const QByteArray savedHome = qgetenv("HOME");
    const QStringList installed = {scratch->path(), this->dir("package"), this->dir("package-old"),
                                   this->dir("ZRV"),    this->dir("home"),    QStringLiteral("/opt/ZRV"),
                                   this->dir("bob"),    this->dir("theirs")};
    for (const QString &made : installed) {
        QVERIFY(QDir().mkpath(made));
        writeFile(made + "/zrvtsc.conf", "APPath=" + QFile::encodeName(made) + "\n");
    }
    QVERIFY(QFile::link(this->dir("ZRV"), this->dir("ZRV-link")));
    QVERIFY(QFile::link("/", this->dir("to-root")));
    QVERIFY(QFile::link("/usr/local", this->dir("to-usr-local")));
    QVERIFY(QDir().mkpath(this->dir("no-conf")));
    QVERIFY(QFile::link(this->dir("no-conf"), this->dir("no-conf-link")));
    QVERIFY(QDir().mkpath(this->dir("conf-link")));
    QVERIFY(QFile::link(this->dir("ZRV/zrvtsc.conf"), this->dir("conf-link/zrvtsc.conf")));
    QVERIFY(QDir().mkpath(this->dir("conf-dir/zrvtsc.conf")));
    QVERIFY(QDir().mkpath(this->dir("conf-below/sub")));
    writeFile(this->dir("conf-below/sub/zrvtsc.conf"), "Calibrated=0\n");
    QVERIFY(QDir().mkpath(this->dir("package/translation")));
    writeFile(this->dir("package/translation/tapvue.en_US.qm"), "qm\n");
    QVERIFY(chown(QFile::encodeName(this->dir("theirs")).constData(), 1001, 1001) == 0);
    // The world's /etc is its own: a user whose home is no HOME here.
    QFile passwd("/etc/passwd");
    QVERIFY(passwd.open(QIODevice::Append));
    passwd.write("bob:x:1002:1002:Bob:" + QFile::encodeName(this->dir("bob")) + ":/bin/sh\n");
    passwd.close();
    qputenv("HOME", QFile::encodeName(this->dir("home")));
    dir.replace("@", scratch->path());
    // A relative install directory names a place below setup's current
    // directory, the package directory.
    const QString startDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(this->dir("package")));

    const bool result = mayRemoveInstallDirectory(dir, this->dir("package"));
    QVERIFY(QDir::setCurrent(startDir));
    qputenv("HOME", savedHome);
    QVERIFY(umount2("/opt", MNT_DETACH) == 0);
    QCOMPARE(result, removable);
}

// The package unpacked in the install directory, also when one of the two
// names it through a link or "..".
void TestInstallFiles::sameDirectory()
{
    QVERIFY(QDir().mkpath(dir("ZRV/translation")));
    QVERIFY(QDir().mkpath(dir("other")));
    QVERIFY(QFile::link(dir("ZRV"), dir("link")));
    QVERIFY(isSameDirectory(dir("ZRV"), dir("ZRV")));
    QVERIFY(isSameDirectory(dir("link/"), dir("ZRV")));
    QVERIFY(isSameDirectory(dir("ZRV/translation/.."), dir("link")));
    QVERIFY(!isSameDirectory(dir("ZRV"), dir("other")));
    QVERIFY(!isSameDirectory(dir("ZRV/translation"), dir("ZRV")));
    QVERIFY(!isSameDirectory(dir("missing"), dir("missing")));
}

// The program's directory, whichever way it is named; a copy or a link of
// the program makes no other directory the program's.
void TestInstallFiles::programDirectory_data()
{
    QTest::addColumn<QString>("dir"); // "@" stands for the scratch directory
    QTest::addColumn<QString>("there"); // what is put there: "copy", "link" or nothing
    QTest::addColumn<bool>("isProgramDir");
    const QString programDir = QCoreApplication::applicationDirPath();
    QTest::newRow("the program's own") << programDir << "" << true;
    QTest::newRow("the program's own, through a link and \"..\"") << "@/to-program/../setup" << "" << true;
    QTest::newRow("holding a copy of the program, named alike") << "@" << "copy" << false;
    QTest::newRow("holding a link to the program, named alike") << "@" << "link" << false;
    QTest::newRow("the program's parent") << programDir + "/.." << "" << false;
}

void TestInstallFiles::programDirectory()
{
    QFETCH(QString, dir);
    QFETCH(QString, there);
    QFETCH(bool, isProgramDir);
    const QString program = QCoreApplication::applicationFilePath();
    const QString name = scratch->filePath(QFileInfo(program).fileName());
    if (there == "copy")
        QVERIFY(QFile::copy(program, name));
    if (there == "link")
        QVERIFY(QFile::link(program, name));
    QVERIFY(QFile::link(QCoreApplication::applicationDirPath(), this->dir("to-program")));
    dir.replace("@", scratch->path());

    QCOMPARE(isProgramDirectory(dir), isProgramDir);
}

// What keeps an install out of a directory: any entry that no install of
// the names below would make, or another user's. "." is the directory itself.
void TestInstallFiles::foreignEntries_data()
{
    QTest::addColumn<QStringList>("entries"); // as makeEntries takes them; "missing": no directory
    QTest::addColumn<QString>("foreign");

    const QStringList whole = {"tapvue", "zrvtsc.conf", "translation/", "translation/a.qm", "translation/sub/",
                               "translation/sub/b.qm"};
    QTest::newRow("missing") << QStringList{"missing"} << "";
    QTest::newRow("empty") << QStringList() << "";
    QTest::newRow("a whole install") << whole << "";
    QTest::newRow("an install cut short") << QStringList{"tapvue", "translation/"} << "";
    QTest::newRow("a file of another name") << QStringList(whole + QStringList{"notes.txt"}) << "notes.txt";
    QTest::newRow("a dot file") << QStringList{".profile"} << ".profile";
    QTest::newRow("a file of another name deep in translation/")
        << QStringList(whole + QStringList{"translation/sub/own.qm"}) << "translation/sub/own.qm";
    QTest::newRow("a link under a package file's name") << QStringList{"tapvue -> /usr/bin/true"} << "tapvue";
    QTest::newRow("a directory under a package file's name") << QStringList{"tapvue/"} << "tapvue";
    QTest::newRow("a file where translation/ goes") << QStringList{"translation"} << "translation";
    QTest::newRow("a link where translation/ goes") << QStringList{"translation -> /tmp"} << "translation";
    QTest::newRow("a package file of another user") << QStringList{"tapvue @other"} << "tapvue";
    QTest::newRow("translation/ of another user") << QStringList{"translation/ @other"} << "translation";
    QTest::newRow("the directory another user's") << QStringList{"./ @other"} << ".";
    QTest::newRow("the directory another user's, holding another name")
        << QStringList{"./ @other", "notes.txt"} << "notes.txt";
}

void TestInstallFiles::foreignEntries()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, foreign);
    const QString install = dir("install");
    if (entries != QStringList{"missing"}) {
        QVERIFY(QDir().mkpath(install));
        makeEntries(install, entries);
    }
    const QStringList names = {"pollnik", "tapvue", "zrvtsc.conf", "translation/", "translation/a.qm",
                               "translation/sub/", "translation/sub/b.qm"};

    const QString found = foreignEntry(install, names);
    QCOMPARE(found, foreign.isEmpty() ? QString() : foreign == "." ? install : install + "/" + foreign);
}

// Only the names given go, and a directory only once it is empty: the
// user's files stay, and what a link leads to is never reached.
void TestInstallFiles::removeNamesKeepsTheRest_data()
{
    QTest::addColumn<QStringList>("entries"); // beside a whole install
    QTest::addColumn<QStringList>("left");

    QTest::newRow("a whole install") << QStringList() << QStringList();
    QTest::newRow("a file of the user's") << QStringList{"notes.txt"} << QStringList{"notes.txt"};
    QTest::newRow("a file of the user's deep in translation/")
        << QStringList{"translation/sub/own.qm"} << QStringList{"translation/", "translation/sub/", "translation/sub/own.qm"};
    QTest::newRow("a link under a package file's name")
        << QStringList{"tapvue -> ../outside/tapvue"} << QStringList{"tapvue"};
    QTest::newRow("a directory under a package file's name")
        << QStringList{"pollnik/", "pollnik/inner"} << QStringList{"pollnik/", "pollnik/inner"};
    QTest::newRow("a file where translation/sub/ goes")
        << QStringList{"translation/sub"} << QStringList{"translation/", "translation/sub"};
    QTest::newRow("a link where translation/ goes")
        << QStringList{"translation -> ../outside"} << QStringList{"translation"};
    QTest::newRow("a link where translation/sub/ goes")
        << QStringList{"translation/sub -> ../../outside"} << QStringList{"translation/", "translation/sub"};
}

void TestInstallFiles::removeNamesKeepsTheRest()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, left);
    // The names as an install makes them, with the package's translation tree.
    QVERIFY(QDir().mkpath(dir("package/translation/sub")));
    writeFile(dir("package/translation/a.qm"), "a\n");
    writeFile(dir("package/translation/sub/b.qm"), "b\n");
    QStringList names = {"pollnik", "tapvue", "zrvtsc.conf", "translation/"};
    for (const QString &name : directoryTreeNames(dir("package/translation")))
        names << "translation/" + name;
    QCOMPARE(names.mid(4), QStringList({"translation/a.qm", "translation/sub/", "translation/sub/b.qm"}));
    const QString install = dir("install");
    QVERIFY(QDir().mkpath(install));
    makeEntries(install, entries);
    // The install's own, wherever the user's entries leave room for it.
    for (const QString &name : names) {
        const QFileInfo at(withoutTrailingSlashes(install + "/" + name));
        const QFileInfo parent(at.path());
        if (!at.exists() && !at.isSymLink() && parent.isDir() && parent.canonicalFilePath() == at.path())
            makeEntries(install, {name});
    }
    // What the links lead to: names alike.
    QVERIFY(QDir().mkpath(dir("outside/sub")));
    for (const char *name : {"outside/tapvue", "outside/a.qm", "outside/sub/b.qm"})
        writeFile(dir(name), "outside\n");
    const QStringList outsideBefore = treeOf(dir("outside"));

    OutputCapture capture;
    removeNames(install, names);
    QCOMPARE(capture.text(), QString());
    QCOMPARE(namesOf(install), left);
    QCOMPARE(treeOf(dir("outside")), outsideBefore);
}

// The install directory goes only once empty; through a link only the
// link goes.
void TestInstallFiles::removeLinkOrEmptyDirectory_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("removed");
    QTest::newRow("an empty directory") << "empty" << true;
    QTest::newRow("a directory holding a file") << "full" << false;
    QTest::newRow("a link to a directory holding a file") << "link" << true;
    QTest::newRow("the same with a slash") << "link/" << true;
}

void TestInstallFiles::removeLinkOrEmptyDirectory()
{
    QFETCH(QString, name);
    QFETCH(bool, removed);
    QVERIFY(QDir().mkpath(dir("empty")) && QDir().mkpath(dir("full")));
    writeFile(dir("full/file"), "file\n");
    QVERIFY(QFile::link(dir("full"), dir("link")));
    const QString path = resolvedPath(dir(name));

    OutputCapture capture;
    QCOMPARE(::removeLinkOrEmptyDirectory(path), removed);
    QCOMPARE(capture.text(), QString());
    QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !removed);
    QCOMPARE(namesOf(dir("full")), QStringList({"file"}));
}

// A name that cannot be removed is printed, never passed over: here on a
// read-only mount.
void TestInstallFiles::removalFailuresArePrinted()
{
    if (qEnvironmentVariableIsEmpty("ZRV_IN_WORLD"))
        QSKIP("runs only inside the test world");
    const QString install = dir("install");
    QVERIFY(QDir().mkpath(install + "/translation") && QDir().mkpath(install + "/empty"));
    writeFile(install + "/tapvue", "program\n");
    writeFile(install + "/translation/a.qm", "qm\n");
    const QByteArray mountPoint = QFile::encodeName(install);
    QVERIFY(mount(mountPoint.constData(), mountPoint.constData(), nullptr, MS_BIND, nullptr) == 0);
    const bool readOnly =
        mount(nullptr, mountPoint.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;

    OutputCapture capture;
    removeNames(install, {"tapvue", "translation/", "translation/a.qm"});
    const bool emptyRemoved = ::removeLinkOrEmptyDirectory(install + "/empty");
    const QString printed = capture.text();
    const QStringList left = namesOf(install);
    QVERIFY(umount2(mountPoint.constData(), MNT_DETACH) == 0);
    QVERIFY(readOnly);
    QCOMPARE(printed, "could not remove " + install + "/translation/a.qm: Read-only file system\n"
                      "could not remove " + install + "/translation: Read-only file system\n"
                      "could not remove " + install + "/tapvue: Read-only file system\n"
                      "could not remove " + install + "/empty: Read-only file system\n");
    QVERIFY(!emptyRemoved);
    QCOMPARE(left, QStringList({"empty/", "tapvue", "translation/", "translation/a.qm"}));
}

// The path a removal acts on: resolved once, up to a link standing at its
// last name, which stays the link. "@" stands for the scratch directory;
// relative paths are taken from the package directory, setup's current one.
void TestInstallFiles::resolvedPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("resolved");
    QTest::newRow("plain") << "@/ZRV" << "@/ZRV";
    QTest::newRow("slashes after it") << "@/ZRV//" << "@/ZRV";
    QTest::newRow("\".\" at the end") << "@/ZRV/." << "@/ZRV";
    QTest::newRow("\"..\" at the end") << "@/ZRV/translation/.." << "@/ZRV";
    QTest::newRow("\"..\" inside") << "@/ZRV/translation/../translation" << "@/ZRV/translation";
    QTest::newRow("a link leading to it") << "@/via/ZRV" << "@/ZRV";
    QTest::newRow("a link at the last name") << "@/link" << "@/link";
    QTest::newRow("the same with a slash") << "@/link/" << "@/link";
    QTest::newRow("\"..\" after a link") << "@/link/translation/.." << "@/ZRV";
    QTest::newRow("relative") << "translation" << "@/package/translation";
    QTest::newRow("relative \"..\"") << "../ZRV" << "@/ZRV";
    QTest::newRow("the root") << "/" << "/";
    QTest::newRow("under a missing directory") << "@/missing/ZRV" << "";
    QTest::newRow("\"..\" below a missing directory") << "@/missing/.." << "";
}

void TestInstallFiles::resolvedPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, resolved);
    QVERIFY(QDir().mkpath(dir("ZRV/translation")) && QDir().mkpath(dir("package/translation")));
    QVERIFY(QFile::link(scratch->path(), dir("via")));
    QVERIFY(QFile::link(dir("ZRV"), dir("link")));
    const QString startDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir("package")));

    const QString result = resolvedPath(path.replace("@", scratch->path()));
    QVERIFY(QDir::setCurrent(startDir));
    QCOMPARE(result, resolved.replace("@", scratch->path()));
}

QTEST_GUILESS_MAIN(TestInstallFiles)
#include "tst_installfiles.moc"
