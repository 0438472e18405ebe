// The installer's file operations: one-step copies that keep the source's
// mode, the package and translation copies, a removal that never leaves the
// tree it was given and takes only what root or this user owns, every failure
// printed with its reason, and the judgement of the install directory.
#include "accesslist.h"
#include "installdirectory.h"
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
// The groups of the judgement: Debian's staff as Debian ships it, without
// members; one whose only member is root; one with bob in it; one that is
// carol's primary group.
const gid_t staffGroup = 50;
const gid_t oursGroup = 2101;
const gid_t devsGroup = 2102;
const gid_t primaryGroup = 2103;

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

// The line a failed operation prints: "could not <what> <path>: <reason>".
QString failureLine(const QString &what, const QString &path, int error)
{
    return "could not " + what + " " + path + ": " + QString::fromLocal8Bit(strerror(error)) + "\n";
}

const char *verdictName(InstallVerdict verdict)
{
    switch (verdict) {
    case InstallVerdict::Accepted:
        return "Accepted";
    case InstallVerdict::PackageDirectory:
        return "PackageDirectory";
    case InstallVerdict::SystemDirectory:
        return "SystemDirectory";
    case InstallVerdict::HomeDirectory:
        return "HomeDirectory";
    case InstallVerdict::HoldsPackage:
        return "HoldsPackage";
    case InstallVerdict::OtherUsers:
        return "OtherUsers";
    case InstallVerdict::WritableByAll:
        return "WritableByAll";
    case InstallVerdict::GroupWritable:
        return "GroupWritable";
    case InstallVerdict::AclWritable:
        return "AclWritable";
    case InstallVerdict::DanglingLink:
        return "DanglingLink";
    case InstallVerdict::ForeignEntry:
        return "ForeignEntry";
    case InstallVerdict::NoTouchConfiguration:
        return "NoTouchConfiguration";
    }
    return "?";
}

// "<verdict>" or "<verdict> <subject>": one string to compare, one line to
// read when it differs.
QString verdictOf(const InstallDirectory &judged)
{
    const QString name = QString::fromLatin1(verdictName(judged.verdict));
    if (!judged.foreign.isEmpty())
        return name + " " + judged.foreign.join(' ');
    return judged.subject.isEmpty() ? name : name + " " + judged.subject;
}

} // namespace

class TestInstallFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void copyModes_data();
    void copyModes();
    void copyReplacesLinkAtTarget();
    void failedCopyLeavesTarget_data();
    void failedCopyLeavesTarget();
    void makeDirectory_data();
    void makeDirectory();
    void packageFilesOnly();
    void translationTree();
    void failedTreeCopyTellsWhere_data();
    void failedTreeCopyTellsWhere();
    void removeReadableFile_data();
    void removeReadableFile();
    void installDirectoryJudgement_data();
    void installDirectoryJudgement();
    void packageManagerDirectories_data();
    void packageManagerDirectories();
    void sameDirectory_data();
    void sameDirectory();
    void programDirectory_data();
    void programDirectory();
    void foreignEntries_data();
    void foreignEntries();
    void foreignEntriesSentence_data();
    void foreignEntriesSentence();
    void removeNamesKeepsTheRest_data();
    void removeNamesKeepsTheRest();
    void removeEmptyDirectory_data();
    void removeEmptyDirectory();
    void removalFailuresArePrinted();
    void failureKeepsItsReasonWhenPrintingFails_data();
    void failureKeepsItsReasonWhenPrintingFails();
    void resolvedPaths_data();
    void resolvedPaths();

private:
    QScopedPointer<QTemporaryDir> scratch;
    QStringList mounts; // unmounted by cleanup, the last first
    QString dir(const QString &name) const { return scratch->filePath(name); }
    bool mountTmpfs(const QString &at);
    bool makeReadOnly(const QString &at);
    bool bindUsers(const QByteArray &passwdLines);
};

// Mounts exist only in the world's own mount namespace.
bool TestInstallFiles::mountTmpfs(const QString &at)
{
    if (!QDir().mkpath(at) || mount("zrvfiles", QFile::encodeName(at).constData(), "tmpfs", 0, "mode=755") != 0)
        return false;
    mounts << at;
    return true;
}

// Root writes wherever the modes forbid it: only a read-only mount stops it.
bool TestInstallFiles::makeReadOnly(const QString &at)
{
    const QByteArray name = QFile::encodeName(at);
    if (mount(name.constData(), name.constData(), nullptr, MS_BIND, nullptr) != 0)
        return false;
    mounts << at;
    return mount(nullptr, name.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// The world's /etc is an overlay of the machine's: copies with passwdLines
// and the groups of the judgement are bound over its password and group
// files, on the tmpfs at /mnt.
bool TestInstallFiles::bindUsers(const QByteArray &passwdLines)
{
    QFile passwd("/etc/passwd");
    QFile group("/etc/group");
    if (!passwd.open(QIODevice::ReadOnly) || !group.open(QIODevice::ReadOnly))
        return false;
    QByteArray groups;
    for (const QByteArray &line : group.readAll().split('\n')) {
        if (!line.isEmpty() && !line.startsWith("staff:"))
            groups += line + '\n';
    }
    groups += "staff:x:" + QByteArray::number(staffGroup) + ":\nzrvours:x:" + QByteArray::number(oursGroup)
              + ":root\nzrvdevs:x:" + QByteArray::number(devsGroup) + ":bob\nzrvprimary:x:"
              + QByteArray::number(primaryGroup) + ":\n";
    for (const auto &[file, content] : {std::pair("passwd", passwd.readAll() + passwdLines), std::pair("group", groups)}) {
        const QString copy = QStringLiteral("/mnt/") + file;
        const QString path = QStringLiteral("/etc/") + file;
        QFile out(copy);
        if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
            return false;
        out.close();
        if (mount(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData(), nullptr, MS_BIND,
                  nullptr)
            != 0)
            return false;
        mounts << path;
    }
    return true;
}

void TestInstallFiles::init()
{
    scratch.reset(new QTemporaryDir);
    QVERIFY(scratch->isValid());
}

void TestInstallFiles::cleanup()
{
    bool unmounted = true;
    while (!mounts.isEmpty())
        unmounted = umount2(QFile::encodeName(mounts.takeLast()).constData(), MNT_DETACH) == 0 && unmounted;
    QVERIFY(unmounted);
}

// A new file takes the source's mode, scripts staying executable, but never
// write for every user, whatever the package's own modes. A file already
// there keeps its owner; a system file keeps its mode too, as an
// administrator set it, while the package's own copy in the install
// directory takes the package's.
void TestInstallFiles::copyModes_data()
{
    QTest::addColumn<int>("existing"); // an ExistingTarget
    QTest::addColumn<int>("sourceMode");
    QTest::addColumn<int>("targetModeBefore"); // -1: no target yet
    QTest::addColumn<int>("modeAfter");
    for (const auto &[existing, name] : {std::pair(ExistingTarget::KeepsMode, "system file"),
                                         std::pair(ExistingTarget::TakesSource, "package copy")}) {
        const int e = int(existing);
        const bool keeps = existing == ExistingTarget::KeepsMode;
        QTest::addRow("%s: script into a new file", name) << e << 0755 << -1 << 0755;
        QTest::addRow("%s: private file into a new file", name) << e << 0600 << -1 << 0600;
        QTest::addRow("%s: a file every user may write, into a new file", name) << e << 0666 << -1 << 0664;
        QTest::addRow("%s: a script every user may write, into a new file", name) << e << 0777 << -1 << 0775;
        QTest::addRow("%s: script over a plain file", name) << e << 0755 << 0644 << (keeps ? 0644 : 0755);
        QTest::addRow("%s: public file over a private one", name) << e << 0644 << 0640 << (keeps ? 0640 : 0644);
        QTest::addRow("%s: a file every user may write, over a plain one", name)
            << e << 0666 << 0644 << (keeps ? 0644 : 0664);
    }
}

void TestInstallFiles::copyModes()
{
    QFETCH(int, existing);
    QFETCH(int, sourceMode);
    QFETCH(int, targetModeBefore);
    QFETCH(int, modeAfter);
    writeFile(dir("source"), "new content\n", sourceMode);
    const QByteArray target = QFile::encodeName(dir("target"));
    if (targetModeBefore >= 0) {
        writeFile(dir("target"), "old content, longer than the new one\n", targetModeBefore);
        QVERIFY(chown(target.constData(), otherUser, otherUser) == 0);
    }

    QVERIFY(!copyFileReplacing(dir("source"), dir("target"), ExistingTarget(existing)));
    QCOMPARE(contentOf(dir("target")), QByteArray("new content\n"));
    QCOMPARE(modeOf(dir("target")), modeAfter);
    struct stat st;
    QVERIFY(stat(target.constData(), &st) == 0);
    QCOMPARE(st.st_uid, targetModeBefore >= 0 ? otherUser : uid_t(0));
    QCOMPARE(QDir(scratch->path()).entryList(QDir::Files | QDir::Hidden), QStringList({"source", "target"}));
}

// A link standing at the target is replaced by the copy: the file it named,
// which may lie anywhere, stays as it was.
void TestInstallFiles::copyReplacesLinkAtTarget()
{
    QVERIFY(QDir().mkpath(dir("elsewhere")));
    writeFile(dir("elsewhere/precious"), "precious\n");
    writeFile(dir("source"), "copied\n", 0755);
    QVERIFY(QFile::link(dir("elsewhere/precious"), dir("target")));

    QVERIFY(!copyFileReplacing(dir("source"), dir("target"), ExistingTarget::KeepsMode));
    QVERIFY(!QFileInfo(dir("target")).isSymLink());
    QCOMPARE(contentOf(dir("target")), QByteArray("copied\n"));
    QCOMPARE(modeOf(dir("target")), 0755);
    QCOMPARE(contentOf(dir("elsewhere/precious")), QByteArray("precious\n"));
}

// A copy that fails says which side failed and why, in a line and in errno.
void TestInstallFiles::failedCopyLeavesTarget_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("failed"); // "read": the source, "write": the target
    QTest::addColumn<int>("error");
    QTest::newRow("missing source") << "missing" << "target" << "read" << ENOENT;
    QTest::newRow("source is a directory") << "sub" << "target" << "read" << EISDIR;
    QTest::newRow("target directory missing") << "source" << "none/target" << "write" << ENOENT;
    QTest::newRow("target is a directory") << "source" << "sub" << "write" << EISDIR;
}

void TestInstallFiles::failedCopyLeavesTarget()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, failed);
    QFETCH(int, error);
    writeFile(dir("source"), "source\n");
    writeFile(dir("target"), "target stays\n");
    QVERIFY(QDir().mkpath(dir("sub")));
    const QStringList before = treeOf(scratch->path());

    OutputCapture capture;
    const std::optional<PathError> failure = copyFileReplacing(dir(source), dir(target), ExistingTarget::KeepsMode);
    const int copyError = errno;
    const QString failedPath = dir(failed == "read" ? source : target);
    QCOMPARE(capture.text(), failureLine(failed, failedPath, error));
    QVERIFY(failure);
    QCOMPARE(failure->path, failedPath);
    QCOMPARE(failure->error, error);
    QCOMPARE(copyError, error);
    QCOMPARE(treeOf(scratch->path()), before);
}

// A directory is made where none stands; what stands there already, even a
// link to a directory, is no directory made, and neither is a missing parent.
void TestInstallFiles::makeDirectory_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("umaskValue");
    QTest::addColumn<int>("error"); // 0: a directory stands there afterwards, nothing printed
    QTest::addColumn<int>("mode");  // its mode afterwards
    QTest::newRow("new") << "new" << 022 << 0 << 0755;
    QTest::newRow("new, under umask 000") << "new" << 0 << 0 << 0755;
    QTest::newRow("new, under umask 077") << "new" << 077 << 0 << 0755;
    QTest::newRow("new, below a set-group-ID directory") << "sgid/new" << 0 << 0 << 02755;
    QTest::newRow("an existing directory every user may write: as it is") << "open" << 022 << 0 << 0777;
    QTest::newRow("a link to a directory") << "link" << 022 << EEXIST << 0;
    QTest::newRow("a regular file") << "file" << 022 << EEXIST << 0;
    QTest::newRow("the parent missing") << "none/new" << 022 << ENOENT << 0;
}

void TestInstallFiles::makeDirectory()
{
    QFETCH(QString, name);
    QFETCH(int, umaskValue);
    QFETCH(int, error);
    QFETCH(int, mode);
    QVERIFY(QDir().mkpath(dir("sub")) && QDir().mkpath(dir("open")) && QDir().mkpath(dir("sgid")));
    QVERIFY(chmod(QFile::encodeName(dir("open")).constData(), 0777) == 0);
    QVERIFY(chown(QFile::encodeName(dir("sgid")).constData(), 0, staffGroup) == 0
            && chmod(QFile::encodeName(dir("sgid")).constData(), 02775) == 0);
    writeFile(dir("sub/kept"), "kept\n");
    writeFile(dir("file"), "file\n");
    QVERIFY(QFile::link(dir("sub"), dir("link")));
    const QStringList before = treeOf(scratch->path());

    const mode_t savedUmask = umask(mode_t(umaskValue));
    OutputCapture capture;
    const bool made = ::makeDirectory(dir(name));
    const int makeError = errno;
    umask(savedUmask);
    const QString printed = capture.text();
    if (error == 0) {
        QVERIFY(made);
        QCOMPARE(printed, QString());
        QVERIFY(QFileInfo(dir(name)).isDir() && !QFileInfo(dir(name)).isSymLink());
        QCOMPARE(modeOf(dir(name)), mode);
        QCOMPARE(namesOf(dir("sub")), QStringList{"kept"});
    } else {
        QVERIFY(!made);
        QCOMPARE(printed, failureLine("make directory", dir(name), error));
        QCOMPARE(makeError, error);
        QCOMPARE(treeOf(scratch->path()), before);
    }
}

// Only the files lying directly in the package: no subdirectory, no dot
// file, no fifo; a link to a file brings the file's content and mode.
void TestInstallFiles::packageFilesOnly()
{
    QVERIFY(QDir().mkpath(dir("package/docs")));
    QVERIFY(QDir().mkpath(dir("install")));
    writeFile(dir("package/tapvue"), "program\n", 0755);
    writeFile(dir("package/.hidden"), "hidden\n");
    writeFile(dir("package/docs/readme"), "readme\n");
    writeFile(dir("outside"), "linked\n", 0600);
    QVERIFY(QFile::link(dir("outside"), dir("package/linked")));
    QVERIFY(mkfifo(QFile::encodeName(dir("package/fifo")).constData(), 0644) == 0);
    writeFile(dir("install/tapvue"), "older program\n");
    writeFile(dir("install/kept"), "kept\n");

    QVERIFY(!copyDirectoryFiles(dir("package"), dir("install")));
    QCOMPARE(treeOf(dir("install")), QStringList({"kept: kept\n", "linked: linked\n", "tapvue: program\n"}));
    QCOMPARE(modeOf(dir("install/tapvue")), 0755);
    QCOMPARE(modeOf(dir("install/linked")), 0600);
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

    QVERIFY(!copyDirectoryTree(dir("translation"), dir("target")));
    QCOMPARE(treeOf(dir("target")), QStringList({"sub/", "sub/.inner: inner\n", "sub/deeper/",
                                                 "sub/deeper/tapvue.de_DE.qm: de\n",
                                                 "tapvue.en_US.qm: en\n"}));
}

// The tree copy stops at the first name that fails and returns it: what
// comes after it is not copied.
void TestInstallFiles::failedTreeCopyTellsWhere_data()
{
    QTest::addColumn<QStringList>("entries"); // in the target before, as makeEntries takes them
    QTest::addColumn<bool>("readOnly");       // the target on a read-only mount
    QTest::addColumn<QString>("what");        // the failed step, as printed
    QTest::addColumn<QString>("failed");      // the name returned
    QTest::addColumn<int>("error");
    QTest::addColumn<QStringList>("left");    // the target's names afterwards
    QTest::newRow("a file where a subdirectory goes")
        << QStringList{"sub"} << false << "make directory" << "sub" << EEXIST << QStringList{"a.qm", "sub"};
    QTest::newRow("a directory where a file goes")
        << QStringList{"sub/b.qm/"} << false << "write" << "sub/b.qm" << EISDIR
        << QStringList{"a.qm", "sub/", "sub/b.qm/"};
    QTest::newRow("a read-only target") << QStringList() << true << "write" << "a.qm" << EROFS << QStringList();
}

void TestInstallFiles::failedTreeCopyTellsWhere()
{
    QFETCH(QStringList, entries);
    QFETCH(bool, readOnly);
    QFETCH(QString, what);
    QFETCH(QString, failed);
    QFETCH(int, error);
    QFETCH(QStringList, left);
    makeEntries(dir("translation"), {"a.qm", "sub/b.qm", "z.qm"});
    QVERIFY(QDir().mkpath(dir("target")));
    makeEntries(dir("target"), entries);
    if (readOnly)
        QVERIFY(makeReadOnly(dir("target")));

    OutputCapture capture;
    const std::optional<PathError> returned = copyDirectoryTree(dir("translation"), dir("target"));
    const int copyError = errno;
    QVERIFY(returned);
    QCOMPARE(returned->path, dir("target/" + failed));
    QCOMPARE(returned->error, error);
    QCOMPARE(capture.text(), failureLine(what, dir("target/" + failed), error));
    QCOMPARE(copyError, error);
    QCOMPARE(namesOf(dir("target")), left);
}

// Only a file goes: a directory under the name stays, and so does a file that
// cannot be removed, told in a line.
void TestInstallFiles::removeReadableFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("readOnly"); // the tree on a read-only mount
    QTest::addColumn<int>("error");     // 0: true returned, nothing printed
    QTest::addColumn<QStringList>("after");
    const QStringList whole = {"pollnik: old\n", "sub/"};
    QTest::newRow("file") << "pollnik" << false << 0 << QStringList({"sub/"});
    QTest::newRow("directory") << "sub" << false << 0 << whole;
    QTest::newRow("missing") << "missing" << false << 0 << whole;
    QTest::newRow("a file on a read-only mount") << "pollnik" << true << EROFS << whole;
}

void TestInstallFiles::removeReadableFile()
{
    QFETCH(QString, name);
    QFETCH(bool, readOnly);
    QFETCH(int, error);
    QFETCH(QStringList, after);
    QVERIFY(QDir().mkpath(dir("tree/sub")));
    writeFile(dir("tree/pollnik"), "old\n");
    if (readOnly)
        QVERIFY(makeReadOnly(dir("tree")));

    OutputCapture capture;
    const bool removed = ::removeReadableFile(dir("tree/" + name));
    const int removeError = errno;
    QCOMPARE(capture.text(), error ? failureLine("remove", dir("tree/" + name), error) : QString());
    QCOMPARE(removed, error == 0);
    if (!removed)
        QCOMPARE(removeError, error);
    QCOMPARE(treeOf(dir("tree")), after);
}

// Where install and uninstall may act, judged by the same rules both ways.
// Only judged here, nothing is written: the machine's own directories can be
// named safely. The way to a directory below /tmp is refused before any other
// rule, so the scratch ("@") lies on a tmpfs on /mnt, which only root can
// write. The package lies in it, HOME names @/home, and the password database
// gives svc the home @/svc (root's) and bob the home @/x/bob (bob's). Every
// directory made here holds a "zrvtsc.conf" as an install leaves it, unless
// its name says otherwise, so that only the rule in the row's name refuses it.
void TestInstallFiles::installDirectoryJudgement_data()
{
    QTest::addColumn<QString>("install");     // Install=, "@" standing for the scratch directory
    QTest::addColumn<QString>("path");        // where both act
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<QString>("forInstall");  // the verdict, and its subject when it refuses
    QTest::addColumn<QString>("forUninstall");

    QTest::newRow("/opt/ZRV") << "/opt/ZRV" << "/opt/ZRV" << false << "Accepted" << "Accepted";
    QTest::newRow("an install directory in scratch") << "@/ZRV" << "@/ZRV" << false << "Accepted" << "Accepted";
    QTest::newRow("a link to an install directory, in root's directory")
        << "@/ZRV-link" << "@/ZRV" << true << "Accepted" << "Accepted";
    QTest::newRow("that link with a slash") << "@/ZRV-link/" << "@/ZRV" << true << "Accepted" << "Accepted";
    QTest::newRow("a directory beside the package")
        << "@/package-old" << "@/package-old" << false << "Accepted" << "Accepted";
    QTest::newRow("relative, beside the package")
        << "../package-old" << "@/package-old" << false << "Accepted" << "Accepted";
    QTest::newRow("missing, below a directory of root's")
        << "@/fresh/ZRV" << "@/fresh/ZRV" << false << "Accepted" << "NoTouchConfiguration @/fresh/ZRV";

    QTest::newRow("no zrvtsc.conf") << "@/no-conf" << "@/no-conf" << false << "Accepted"
                                    << "NoTouchConfiguration @/no-conf";
    QTest::newRow("a link to a directory without zrvtsc.conf")
        << "@/no-conf-link" << "@/no-conf" << true << "Accepted" << "NoTouchConfiguration @/no-conf";
    QTest::newRow("zrvtsc.conf only a link") << "@/conf-link" << "@/conf-link" << false
                                             << "ForeignEntry @/conf-link/zrvtsc.conf"
                                             << "NoTouchConfiguration @/conf-link";
    QTest::newRow("zrvtsc.conf a directory") << "@/conf-dir" << "@/conf-dir" << false
                                             << "ForeignEntry @/conf-dir/zrvtsc.conf"
                                             << "NoTouchConfiguration @/conf-dir";
    QTest::newRow("zrvtsc.conf only in a subdirectory")
        << "@/conf-below" << "@/conf-below" << false << "ForeignEntry @/conf-below/sub"
        << "NoTouchConfiguration @/conf-below";
    QTest::newRow("relative: the package's own translations")
        << "translation" << "@/package/translation" << false
        << "ForeignEntry @/package/translation/tapvue.en_US.qm" << "NoTouchConfiguration @/package/translation";
    QTest::newRow("a file an older package left") << "@/old-install" << "@/old-install" << false
                                                  << "ForeignEntry @/old-install/README.old" << "Accepted";

    // Whether they exist or not: "/srv" and "/opt" are empty on a fresh
    // Debian, and "/bin" a link into "/usr".
    for (const char *dir : {"/", "/usr", "/usr/local", "/usr/share", "/usr/lib", "/usr/bin", "/opt", "/etc",
                            "/var", "/home", "/root", "/srv", "/tmp", "/boot", "/bin", "/sbin", "/lib",
                            "/lib64", "/dev", "/proc", "/sys", "/run", "/mnt", "/media"}) {
        const QFileInfo info(dir);
        const QString path = info.exists() ? info.canonicalFilePath() : QString(dir);
        QTest::newRow(dir) << QString(dir) << path << info.isSymLink() << "SystemDirectory " + path
                           << "SystemDirectory " + path;
    }
    QTest::newRow("/usr/local/") << "/usr/local/" << "/usr/local" << false << "SystemDirectory /usr/local"
                                 << "SystemDirectory /usr/local";
    QTest::newRow("/usr/local/..") << "/usr/local/.." << "/usr" << false << "SystemDirectory /usr"
                                   << "SystemDirectory /usr";
    QTest::newRow("/opt/ZRV/..") << "/opt/ZRV/.." << "/opt" << false << "SystemDirectory /opt"
                                 << "SystemDirectory /opt";
    QTest::newRow("//") << "//" << "/" << false << "SystemDirectory /" << "SystemDirectory /";
    QTest::newRow("a link leading to /") << "@/to-root" << "/" << true << "SystemDirectory /"
                                         << "SystemDirectory /";
    QTest::newRow("a link leading to /usr/local, with a slash")
        << "@/to-usr-local/" << "/usr/local" << true << "SystemDirectory /usr/local"
        << "SystemDirectory /usr/local";

    QTest::newRow("the home directory") << "@/home" << "@/home" << false << "HomeDirectory @/home"
                                        << "HomeDirectory @/home";
    QTest::newRow("a home of the password database, root's")
        << "@/svc" << "@/svc" << false << "HomeDirectory @/svc" << "HomeDirectory @/svc";
    QTest::newRow("the package directory") << "@/package" << "@/package" << false
                                           << "PackageDirectory @/package" << "PackageDirectory @/package";
    QTest::newRow("the package directory through ..")
        << "@/ZRV/../package" << "@/package" << false << "PackageDirectory @/package"
        << "PackageDirectory @/package";
    QTest::newRow("a directory holding the package") << "@" << "@" << false << "HoldsPackage @"
                                                     << "HoldsPackage @";

    // The way: every directory from "/" down, and the one holding a link at
    // the last name.
    QTest::newRow("the install directory another user's")
        << "@/theirs" << "@/theirs" << false << "OtherUsers @/theirs" << "OtherUsers @/theirs";
    QTest::newRow("below another user's home") << "@/x/bob/zrv" << "@/x/bob/zrv" << false
                                               << "OtherUsers @/x/bob" << "OtherUsers @/x/bob";
    QTest::newRow("on the way a directory writable by all, 0777")
        << "@/open/ZRV" << "@/open/ZRV" << false << "WritableByAll @/open" << "WritableByAll @/open";
    QTest::newRow("on the way a directory writable by all, sticky 1777 as /tmp")
        << "@/sticky/ZRV" << "@/sticky/ZRV" << false << "WritableByAll @/sticky" << "WritableByAll @/sticky";
    QTest::newRow("missing, below a directory writable by all")
        << "@/open/fresh" << "@/open/fresh" << false << "WritableByAll @/open" << "WritableByAll @/open";
    QTest::newRow("a link in another user's directory")
        << "@/x/bob/to-ZRV" << "@/ZRV" << true << "OtherUsers @/x/bob" << "OtherUsers @/x/bob";
    QTest::newRow("a link in a directory writable by all")
        << "@/open/to-ZRV" << "@/ZRV" << true << "WritableByAll @/open" << "WritableByAll @/open";
    // Making the directory would follow such a link to wherever it leads by
    // then: here into a directory any user could make.
    QTest::newRow("on the way a link that leads nowhere yet")
        << "@/later-link/ZRV" << "@/later-link/ZRV" << false << "DanglingLink @/later-link"
        << "DanglingLink @/later-link";
    QTest::newRow("a link at the last name that leads nowhere")
        << "@/nowhere" << "@/nowhere" << true << "DanglingLink @/nowhere" << "DanglingLink @/nowhere";
    QTest::newRow("the install directory itself writable by all")
        << "@/open-itself" << "@/open-itself" << false << "WritableByAll @/open-itself"
        << "WritableByAll @/open-itself";

    // Group write: only a group that gives write to no other user than root
    // and the one running setup, by its members and by the users whose
    // primary group it is.
    QTest::newRow("on the way root:staff 2775, staff without members")
        << "@/staff/ZRV" << "@/staff/ZRV" << false << "Accepted" << "Accepted";
    QTest::newRow("on the way a group whose only member is root")
        << "@/ours/ZRV" << "@/ours/ZRV" << false << "Accepted" << "Accepted";
    QTest::newRow("on the way a group with another member, root:devs 2775")
        << "@/devs/ZRV" << "@/devs/ZRV" << false << "GroupWritable @/devs" << "GroupWritable @/devs";
    QTest::newRow("the install directory of a group with another member")
        << "@/devs-itself" << "@/devs-itself" << false << "GroupWritable @/devs-itself"
        << "GroupWritable @/devs-itself";
    QTest::newRow("on the way a group that is another user's primary one")
        << "@/primary/ZRV" << "@/primary/ZRV" << false << "GroupWritable @/primary" << "GroupWritable @/primary";
    QTest::newRow("on the way a group with another member, without write")
        << "@/devs-read/ZRV" << "@/devs-read/ZRV" << false << "Accepted" << "Accepted";

    // An access ACL, judged by what its entries may write through the mask.
    QTest::newRow("on the way an ACL giving another user write")
        << "@/acl-bob/ZRV" << "@/acl-bob/ZRV" << false << "AclWritable @/acl-bob" << "AclWritable @/acl-bob";
    QTest::newRow("the install directory with an ACL giving another user write")
        << "@/acl-itself" << "@/acl-itself" << false << "AclWritable @/acl-itself" << "AclWritable @/acl-itself";
    QTest::newRow("on the way an ACL giving another user write, masked off")
        << "@/acl-masked/ZRV" << "@/acl-masked/ZRV" << false << "Accepted" << "Accepted";
    QTest::newRow("on the way an ACL giving another user read only")
        << "@/acl-read/ZRV" << "@/acl-read/ZRV" << false << "Accepted" << "Accepted";
    QTest::newRow("on the way an ACL giving a group with another member write")
        << "@/acl-devs/ZRV" << "@/acl-devs/ZRV" << false << "AclWritable @/acl-devs" << "AclWritable @/acl-devs";
    QTest::newRow("on the way an ACL giving a group of root alone write")
        << "@/acl-ours/ZRV" << "@/acl-ours/ZRV" << false << "Accepted" << "Accepted";
    // The group bits show the mask then: the owning group's own entry says
    // what it may do.
    QTest::newRow("on the way an ACL whose mask lets a group of root's write, the owning group reading")
        << "@/acl-owning/ZRV" << "@/acl-owning/ZRV" << false << "Accepted" << "Accepted";

    // Every link on the way as written: whoever may change the directory
    // holding it may point it elsewhere.
    QTest::newRow("a link in the middle, in another user's directory")
        << "@/x/bob/to-real/zrv" << "@/real/zrv" << false << "OtherUsers @/x/bob" << "OtherUsers @/x/bob";
    QTest::newRow("a link in another user's directory, with \"/.\"")
        << "@/x/bob/to-real/." << "@/real" << true << "OtherUsers @/x/bob" << "OtherUsers @/x/bob";
    QTest::newRow("a link in another user's directory, with a slash")
        << "@/x/bob/to-real/" << "@/real" << true << "OtherUsers @/x/bob" << "OtherUsers @/x/bob";
    QTest::newRow("a link in root's directory leading to another user's link")
        << "@/to-bobs-link/zrv" << "@/real/zrv" << false << "OtherUsers @/x/bob" << "OtherUsers @/x/bob";
    QTest::newRow("a link in the middle, in root's directory")
        << "@/to-real/zrv" << "@/real/zrv" << false << "Accepted" << "Accepted";
    QTest::newRow("a link in root's directory, with \"/.\"")
        << "@/ZRV-link/." << "@/ZRV" << true << "Accepted" << "Accepted";
}

void TestInstallFiles::installDirectoryJudgement()
{
    QFETCH(QString, install);
    QFETCH(QString, path);
    QFETCH(bool, throughLink);
    QFETCH(QString, forInstall);
    QFETCH(QString, forUninstall);
    // /mnt and /opt are the machine's: the world gets empty ones of its own.
    QVERIFY(mountTmpfs("/mnt"));
    QVERIFY(mountTmpfs("/opt"));
    const QString root = "/mnt/zrv";
    QStringList entries = {
        "zrvtsc.conf", "package/zrvtsc.conf", "package/translation/tapvue.en_US.qm", "package-old/zrvtsc.conf",
        "ZRV/zrvtsc.conf", "ZRV-link -> @/ZRV", "home/zrvtsc.conf", "svc/zrvtsc.conf",
        "staff/ZRV/zrvtsc.conf", "no-conf/", "no-conf-link -> @/no-conf",
        "conf-link/zrvtsc.conf -> @/ZRV/zrvtsc.conf", "conf-dir/zrvtsc.conf/", "conf-below/sub/zrvtsc.conf",
        "old-install/zrvtsc.conf", "old-install/README.old", "to-root -> /", "to-usr-local -> /usr/local",
        "theirs/zrvtsc.conf", "theirs/ @other", "x/bob/zrv/zrvtsc.conf", "x/bob/to-ZRV -> @/ZRV", "x/bob/ @other",
        "open/ZRV/zrvtsc.conf", "open/to-ZRV -> @/ZRV", "sticky/ZRV/zrvtsc.conf", "later-link -> @/open/later",
        "nowhere -> @/gone", "open-itself/zrvtsc.conf", "ours/ZRV/zrvtsc.conf", "devs/ZRV/zrvtsc.conf",
        "devs-itself/zrvtsc.conf", "primary/ZRV/zrvtsc.conf", "devs-read/ZRV/zrvtsc.conf", "acl-bob/ZRV/zrvtsc.conf",
        "acl-itself/zrvtsc.conf", "acl-masked/ZRV/zrvtsc.conf", "acl-read/ZRV/zrvtsc.conf",
        "acl-devs/ZRV/zrvtsc.conf", "acl-ours/ZRV/zrvtsc.conf", "acl-owning/ZRV/zrvtsc.conf",
        "real/zrvtsc.conf", "real/zrv/zrvtsc.conf", "x/bob/to-real -> @/real", "to-bobs-link -> @/x/bob/to-real",
        "to-real -> @/real"};
    makeEntries(root, entries.replaceInStrings("@/", root + "/"));
    makeEntries("/opt", {"ZRV/zrvtsc.conf"});
    QVERIFY(lchown(QFile::encodeName(root + "/x/bob/to-real").constData(), otherUser, otherUser) == 0);
    for (const auto &[name, group, mode] : {std::tuple("staff", staffGroup, 02775), std::tuple("ours", oursGroup, 02775),
                                            std::tuple("devs", devsGroup, 02775),
                                            std::tuple("devs-itself", devsGroup, 02775),
                                            std::tuple("primary", primaryGroup, 02775),
                                            std::tuple("devs-read", devsGroup, 02755),
                                            std::tuple("open", gid_t(0), 0777), std::tuple("sticky", gid_t(0), 01777),
                                            std::tuple("open-itself", gid_t(0), 0777),
                                            std::tuple("acl-owning", devsGroup, 0755)}) {
        const QByteArray path = QFile::encodeName(root + "/" + name);
        QVERIFY(chown(path.constData(), 0, group) == 0 && chmod(path.constData(), mode_t(mode)) == 0);
    }
    // Named entries, then the mask over them and the owning group.
    const unsigned rwx = ACL_READ | ACL_WRITE | ACL_EXECUTE;
    const unsigned rx = ACL_READ | ACL_EXECUTE;
    for (const auto &[name, tag, id, perm, mask] :
         {std::tuple("acl-bob", ACL_USER, unsigned(otherUser), rwx, rwx),
          std::tuple("acl-itself", ACL_USER, unsigned(otherUser), rwx, rwx),
          std::tuple("acl-masked", ACL_USER, unsigned(otherUser), rwx, rx),
          std::tuple("acl-read", ACL_USER, unsigned(otherUser), rx, rwx),
          std::tuple("acl-devs", ACL_GROUP, unsigned(devsGroup), rwx, rwx),
          std::tuple("acl-ours", ACL_GROUP, unsigned(oursGroup), rwx, rwx),
          std::tuple("acl-owning", ACL_GROUP, unsigned(oursGroup), rwx, rwx)})
    {
        QList<world::AclEntry> acl = {{ACL_USER_OBJ, rwx, 0}, {ACL_GROUP_OBJ, rx, 0}, {ACL_MASK, mask, 0},
                                      {ACL_OTHER, rx, 0}};
        acl.insert(tag == ACL_USER ? 1 : 2, {unsigned(tag), perm, id});
        QVERIFY2(world::setAccessAcl(root + "/" + name, acl), name);
    }
    // The world's /etc is an overlay of the machine's: copies with the users
    // and groups above are bound over its password and group files.
    QVERIFY(bindUsers("svc:x:1002:1002:Service:" + QFile::encodeName(root) + "/svc:/usr/sbin/nologin\n"
                      "bob:x:1001:1001:Bob:" + QFile::encodeName(root) + "/x/bob:/bin/sh\n"
                      "carol:x:1003:2103:Carol:/nonexistent:/bin/sh\n"));
    // No package ships a directory here; the package database has a table of
    // its own (packageManagerDirectories).
    QVERIFY(mountTmpfs("/var/lib/dpkg"));
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(root + "/home"));
    // A relative install directory names a place below setup's current
    // directory, the package directory.
    const QString startDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root + "/package"));
    const QStringList names = {"tapvue", "zrvtsc.conf", "translation/", "translation/tapvue.en_US.qm"};
    install.replace("@", root);

    const InstallDirectory installJudged = judgeForInstall(install, root + "/package", names);
    const InstallDirectory uninstallJudged = judgeForUninstall(install, root + "/package");
    QVERIFY(QDir::setCurrent(startDir));
    qputenv("HOME", savedHome);
    QCOMPARE(verdictOf(installJudged), forInstall.replace("@", root));
    QCOMPARE(verdictOf(uninstallJudged), forUninstall.replace("@", root));
    QCOMPARE(installJudged.path, path.replace("@", root));
    QCOMPARE(uninstallJudged.path, path);
    QCOMPARE(installJudged.throughLink, throughLink);
    QCOMPARE(uninstallJudged.throughLink, throughLink);
}

// A directory that a package of the system ships is a system directory, as
// the package manager's lists name it, line by line, exactly: uninstall
// would take it from its package. Without the package manager's database,
// the fixed list alone counts. "@" stands for the scratch directory, on a
// tmpfs on /mnt as in installDirectoryJudgement; every directory holds a
// "zrvtsc.conf".
void TestInstallFiles::packageManagerDirectories_data()
{
    QTest::addColumn<QString>("install");
    QTest::addColumn<bool>("database"); // /var/lib/dpkg/info there, with the lists below
    QTest::addColumn<QString>("verdict"); // for install and uninstall alike

    QTest::newRow("a directory a package ships") << "@/shipped" << true << "SystemDirectory @/shipped";
    QTest::newRow("the first line of a list") << "@/first" << true << "SystemDirectory @/first";
    QTest::newRow("the same without the package database") << "@/first" << false << "Accepted";
    QTest::newRow("the last line of a list, without a line end") << "@/last" << true << "SystemDirectory @/last";
    QTest::newRow("a link to a directory a package ships")
        << "@/to-shipped" << true << "SystemDirectory @/shipped";
    QTest::newRow("a link a package ships, to a directory of root's")
        << "@/shipped-link" << true << "SystemDirectory @/shipped-link";
    QTest::newRow("below a directory a package ships") << "@/shipped/ZRV" << true << "Accepted";
    QTest::newRow("the start of a shipped directory's name") << "@/ship" << true << "Accepted";
    QTest::newRow("a directory holding a file a package ships") << "@/holds-file" << true << "Accepted";
}

void TestInstallFiles::packageManagerDirectories()
{
    QFETCH(QString, install);
    QFETCH(bool, database);
    QFETCH(QString, verdict);
    QVERIFY(mountTmpfs("/mnt"));
    QVERIFY(mountTmpfs("/var/lib/dpkg"));
    const QString root = "/mnt/zrv";
    QStringList entries = {"first/zrvtsc.conf", "last/zrvtsc.conf", "shipped/zrvtsc.conf",
                           "shipped/ZRV/zrvtsc.conf", "to-shipped -> @/shipped", "mine/zrvtsc.conf",
                           "shipped-link -> @/mine", "ship/zrvtsc.conf", "holds-file/zrvtsc.conf"};
    makeEntries(root, entries.replaceInStrings("@/", root + "/"));
    if (database) {
        QVERIFY(QDir().mkpath("/var/lib/dpkg/info"));
        writeFile("/var/lib/dpkg/info/base.list",
                  QString("@/first\n/.\n@\n@/shipped\n@/shipped-link\n").replace("@", root).toUtf8());
        writeFile("/var/lib/dpkg/info/other.list", QString("/.\n@/holds-file/notes\n@/last").replace("@", root).toUtf8());
        writeFile("/var/lib/dpkg/info/other.md5sums", QString("0 @/ship\n").replace("@", root).toUtf8());
    }
    install.replace("@", root);

    const InstallDirectory installJudged = judgeForInstall(install, dir("package"), {"tapvue", "zrvtsc.conf"});
    const InstallDirectory uninstallJudged = judgeForUninstall(install, dir("package"));
    QCOMPARE(verdictOf(installJudged), verdict.replace("@", root));
    QCOMPARE(verdictOf(uninstallJudged), verdict);
}

// The package unpacked in the install directory, also when one of the two
// names it through a link or "..". Inode numbers repeat across file systems:
// the root of every tmpfs is inode 1 of its own.
void TestInstallFiles::sameDirectory_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("itself") << "ZRV" << "ZRV" << true;
    QTest::newRow("through a link with a slash") << "link/" << "ZRV" << true;
    QTest::newRow("through \"..\" and a link") << "ZRV/translation/.." << "link" << true;
    QTest::newRow("another directory") << "ZRV" << "other" << false;
    QTest::newRow("a directory below it") << "ZRV/translation" << "ZRV" << false;
    QTest::newRow("missing") << "missing" << "missing" << false;
    QTest::newRow("the roots of two file systems") << "disk1" << "disk2" << false;
    QTest::newRow("a file system's root through \".\"") << "disk1/." << "disk1" << true;
}

void TestInstallFiles::sameDirectory()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QVERIFY(QDir().mkpath(dir("ZRV/translation")));
    QVERIFY(QDir().mkpath(dir("other")));
    QVERIFY(QFile::link(dir("ZRV"), dir("link")));
    if (a.startsWith("disk")) {
        QVERIFY(mountTmpfs(dir("disk1")) && mountTmpfs(dir("disk2")));
        struct stat st1, st2;
        QVERIFY(stat(QFile::encodeName(dir("disk1")).constData(), &st1) == 0
                && stat(QFile::encodeName(dir("disk2")).constData(), &st2) == 0);
        QCOMPARE(st1.st_ino, st2.st_ino);
    }

    QCOMPARE(isSameDirectory(dir(a), dir(b)), same);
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
// the names below would make, or another user's. "." is the directory itself:
// whose it is, the judgement of the way decides (installDirectoryJudgement).
void TestInstallFiles::foreignEntries_data()
{
    QTest::addColumn<QStringList>("entries"); // as makeEntries takes them; "missing": no directory
    QTest::addColumn<QStringList>("foreign");

    const QStringList whole = {"tapvue", "zrvtsc.conf", "translation/", "translation/a.qm", "translation/sub/",
                               "translation/sub/b.qm"};
    QTest::newRow("missing") << QStringList{"missing"} << QStringList();
    QTest::newRow("empty") << QStringList() << QStringList();
    QTest::newRow("a whole install") << whole << QStringList();
    QTest::newRow("an install cut short") << QStringList{"tapvue", "translation/"} << QStringList();
    QTest::newRow("a file of another name") << QStringList(whole + QStringList{"notes.txt"})
                                            << QStringList{"notes.txt"};
    QTest::newRow("a dot file") << QStringList{".profile"} << QStringList{".profile"};
    QTest::newRow("a file of another name deep in translation/")
        << QStringList(whole + QStringList{"translation/sub/own.qm"}) << QStringList{"translation/sub/own.qm"};
    QTest::newRow("a link under a package file's name") << QStringList{"tapvue -> /usr/bin/true"}
                                                        << QStringList{"tapvue"};
    QTest::newRow("a directory under a package file's name") << QStringList{"tapvue/", "tapvue/inner"}
                                                             << QStringList{"tapvue"};
    QTest::newRow("a file where translation/ goes") << QStringList{"translation"} << QStringList{"translation"};
    QTest::newRow("a link where translation/ goes") << QStringList{"translation -> /tmp"}
                                                    << QStringList{"translation"};
    QTest::newRow("a package file of another user") << QStringList{"tapvue @other"} << QStringList{"tapvue"};
    QTest::newRow("translation/ of another user") << QStringList{"translation/ @other"}
                                                  << QStringList{"translation"};
    QTest::newRow("the directory another user's, empty") << QStringList{"./ @other"} << QStringList();
    QTest::newRow("the directory another user's, holding another name")
        << QStringList{"./ @other", "notes.txt"} << QStringList{"notes.txt"};
    // One refusal names everything to move.
    QTest::newRow("an older install's four entries, one deep in translation/")
        << QStringList(whole + QStringList{"README.old", "lib/", "lib/old.so", "translation/sub/old.qm",
                                           "zrvtsc.conf.bak"})
        << QStringList{"README.old", "lib", "translation/sub/old.qm", "zrvtsc.conf.bak"};
}

void TestInstallFiles::foreignEntries()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, foreign);
    const QString install = dir("install");
    if (entries != QStringList{"missing"}) {
        QVERIFY(QDir().mkpath(install));
        makeEntries(install, entries);
    }
    const QStringList names = {"pollnik", "tapvue", "zrvtsc.conf", "translation/", "translation/a.qm",
                               "translation/sub/", "translation/sub/b.qm"};

    const QStringList found = ::foreignEntries(install, names);
    QCOMPARE(found, foreign.replaceInStrings(QRegularExpression("^"), install + "/"));
}

// A refusal names every foreign entry, up to ten, and counts the rest; the
// printed line says it as the box does in English.
void TestInstallFiles::foreignEntriesSentence_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("sentence"); // "@" standing for the install directory
    QTest::newRow("one") << 1 << "@/e01 is not part of this package";
    QTest::newRow("three") << 3 << "@/e01, @/e02, @/e03 are not part of this package";
    QTest::newRow("ten") << 10
                         << "@/e01, @/e02, @/e03, @/e04, @/e05, @/e06, @/e07, @/e08, @/e09, @/e10 are not part "
                            "of this package";
    QTest::newRow("eleven") << 11
                            << "@/e01, @/e02, @/e03, @/e04, @/e05, @/e06, @/e07, @/e08, @/e09, @/e10 and 1 more "
                               "are not part of this package";
    QTest::newRow("twenty-five") << 25
                                 << "@/e01, @/e02, @/e03, @/e04, @/e05, @/e06, @/e07, @/e08, @/e09, @/e10 and 15 "
                                    "more are not part of this package";
}

void TestInstallFiles::foreignEntriesSentence()
{
    QFETCH(int, count);
    QFETCH(QString, sentence);
    const QString install = dir("install");
    QVERIFY(QDir().mkpath(install));
    for (int i = 1; i <= count; ++i)
        writeFile(install + QStringLiteral("/e%1").arg(i, 2, 10, QLatin1Char('0')), "foreign\n");
    InstallDirectory judged;
    judged.path = install;
    judged.verdict = InstallVerdict::ForeignEntry;
    judged.foreign = ::foreignEntries(install, {"tapvue"});
    judged.subject = judged.foreign.value(0);

    QCOMPARE(verdictSentence(judged, false), sentence.replace("@", install));
}

// Only the names given go, and a directory only once it is empty: the
// user's files stay, another user's too, and what a link leads to is never
// reached.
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
    QTest::newRow("a package file of another user") << QStringList{"pollnik @other"} << QStringList{"pollnik"};
    QTest::newRow("a translation of another user, and the directories holding it")
        << QStringList{"translation/sub/b.qm @other"}
        << QStringList{"translation/", "translation/sub/", "translation/sub/b.qm"};
    QTest::newRow("translation/ of another user, with all it holds")
        << QStringList{"translation/ @other"}
        << QStringList{"translation/", "translation/a.qm", "translation/sub/", "translation/sub/b.qm"};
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
    QVERIFY(removeNames(install, names).isEmpty());
    QCOMPARE(capture.text(), QString());
    QCOMPARE(namesOf(install), left);
    QCOMPARE(treeOf(dir("outside")), outsideBefore);
}

// The install directory goes only once empty, and only a directory: a link
// to one stays, with what it leads to, and is told as a failure.
void TestInstallFiles::removeEmptyDirectory_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<int>("error"); // printed with the path; 0: nothing printed
    QTest::newRow("an empty directory") << "empty" << true << 0;
    QTest::newRow("a directory holding a file") << "full" << false << 0;
    QTest::newRow("a link to a directory holding a file") << "link" << false << ENOTDIR;
    QTest::newRow("the same with a slash") << "link/" << false << ENOTDIR;
    QTest::newRow("a link to an empty directory") << "link-to-empty" << false << ENOTDIR;
}

void TestInstallFiles::removeEmptyDirectory()
{
    QFETCH(QString, name);
    QFETCH(bool, removed);
    QFETCH(int, error);
    QVERIFY(QDir().mkpath(dir("empty")) && QDir().mkpath(dir("full")));
    writeFile(dir("full/file"), "file\n");
    QVERIFY(QFile::link(dir("full"), dir("link")));
    QVERIFY(QFile::link(dir("empty"), dir("link-to-empty")));
    const QStringList before = treeOf(scratch->path());

    OutputCapture capture;
    QCOMPARE(::removeEmptyDirectory(dir(name)), removed);
    QCOMPARE(capture.text(), error ? failureLine("remove", dir(name), error) : QString());
    QStringList after = before;
    if (removed)
        after.removeOne(withoutTrailingSlashes(name) + "/");
    QCOMPARE(treeOf(scratch->path()), after);
}

// A name that cannot be removed is printed, never passed over: here on a
// read-only mount.
void TestInstallFiles::removalFailuresArePrinted()
{
    const QString install = dir("install");
    QVERIFY(QDir().mkpath(install + "/translation") && QDir().mkpath(install + "/empty"));
    writeFile(install + "/tapvue", "program\n");
    writeFile(install + "/translation/a.qm", "qm\n");
    const bool readOnly = makeReadOnly(install);

    OutputCapture capture;
    const QList<PathError> failures = removeNames(install, {"tapvue", "translation/", "translation/a.qm"});
    const QString printedByRemoveNames = capture.text();
    OutputCapture emptyCapture;
    const bool emptyRemoved = ::removeEmptyDirectory(install + "/empty");
    const QString printedByRemoveEmpty = emptyCapture.text();
    const QStringList left = namesOf(install);
    QVERIFY(readOnly);
    QString told;
    for (const PathError &failure : failures) {
        QCOMPARE(failure.error, EROFS);
        told += failureLine("remove", failure.path, failure.error);
    }
    QCOMPARE(told, printedByRemoveNames);
    QCOMPARE(printedByRemoveNames, "could not remove " + install + "/translation/a.qm: Read-only file system\n"
                                   "could not remove " + install + "/translation: Read-only file system\n"
                                   "could not remove " + install + "/tapvue: Read-only file system\n");
    QCOMPARE(printedByRemoveEmpty, "could not remove " + install + "/empty: Read-only file system\n");
    QVERIFY(!emptyRemoved);
    QCOMPARE(left, QStringList({"empty/", "tapvue", "translation/", "translation/a.qm"}));
}

// Standard output on a full disk: the line that tells a failure cannot be
// written either, yet the failure's own reason is what the caller gets.
void TestInstallFiles::failureKeepsItsReasonWhenPrintingFails_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("error");
    QTest::newRow("a copy from a missing file") << "copy" << ENOENT;
    QTest::newRow("a directory below a missing one") << "make directory" << ENOENT;
    QTest::newRow("a file on a read-only mount") << "remove file" << EROFS;
    QTest::newRow("a package name on a read-only mount") << "remove names" << EROFS;
}

void TestInstallFiles::failureKeepsItsReasonWhenPrintingFails()
{
    QFETCH(QString, operation);
    QFETCH(int, error);
    const QString locked = dir("locked");
    QVERIFY(QDir().mkpath(locked));
    writeFile(locked + "/tapvue", "program\n");
    QVERIFY(makeReadOnly(locked));

    const int reason = inChildWithFullOutput([&] {
        if (operation == "copy")
            return copyFileReplacing(dir("missing"), dir("target"), ExistingTarget::KeepsMode)
                .value_or(PathError())
                .error;
        if (operation == "make directory")
            return ::makeDirectory(dir("missing/ZRV")) ? 0 : errno;
        if (operation == "remove file")
            return ::removeReadableFile(locked + "/tapvue") ? 0 : errno;
        return removeNames(locked, {"tapvue"}).value(0).error;
    });
    QCOMPARE(reason, error);
}

// The path install and uninstall act on: resolved once, a link at its last
// name too. Names not made yet are joined to what their existing parent
// resolves to, and so is a link that leads nowhere. "@" stands for the
// scratch directory; relative paths are taken from the package directory,
// setup's current one.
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
    QTest::newRow("a link at the last name") << "@/link" << "@/ZRV";
    QTest::newRow("the same with a slash") << "@/link/" << "@/ZRV";
    QTest::newRow("\"..\" after a link") << "@/link/translation/.." << "@/ZRV";
    QTest::newRow("relative") << "translation" << "@/package/translation";
    QTest::newRow("relative \"..\"") << "../ZRV" << "@/ZRV";
    QTest::newRow("the root") << "/" << "/";
    QTest::newRow("under a missing directory") << "@/missing/ZRV" << "@/missing/ZRV";
    QTest::newRow("under a missing directory, through a link") << "@/via/missing/ZRV" << "@/missing/ZRV";
    QTest::newRow("a link leading nowhere, through a link") << "@/via/dangling" << "@/dangling";
    QTest::newRow("\"..\" below a missing directory") << "@/missing/.." << "";
}

void TestInstallFiles::resolvedPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, resolved);
    QVERIFY(QDir().mkpath(dir("ZRV/translation")) && QDir().mkpath(dir("package/translation")));
    QVERIFY(QFile::link(scratch->path(), dir("via")));
    QVERIFY(QFile::link(dir("ZRV"), dir("link")));
    QVERIFY(QFile::link(dir("nowhere"), dir("dangling")));
    const QString startDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir("package")));

    const QString result = resolvedPath(path.replace("@", scratch->path()));
    QVERIFY(QDir::setCurrent(startDir));
    QCOMPARE(result, resolved.replace("@", scratch->path()));
}

QTEST_GUILESS_MAIN(TestInstallFiles)
#include "tst_installfiles.moc"
