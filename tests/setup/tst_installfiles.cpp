// The installer's file operations: one-step copies that keep the source's
// mode, the package and translation copies, and a removal that never leaves
// the tree it was given.
#include "installfiles.h"
#include "packagedir.h"

#include <QDir>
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
    const QStringList installed = {scratch->path(),       this->dir("package"), this->dir("package-old"),
                                   this->dir("ZRV"),      this->dir("home"),    QStringLiteral("/opt/ZRV")};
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

QTEST_GUILESS_MAIN(TestInstallFiles)
#include "tst_installfiles.moc"
