// The files an install or uninstall rewrites outside the install directory,
// in the test world: what others rely on in them stays (the inode the X input
// driver keys its semaphores on, owner, group, mode, a bind mount onto the
// path). The world they start from is setupworld.h's.
#include "setupworld.h"
#include "touchdevice.h"

#include <QtTest/QtTest>

#include <sys/mount.h>
#include <unistd.h>

using namespace setupworld;

class TestSetupRewrittenFiles : public SetupWorldTest
{
    Q_OBJECT

private slots:
    void rewrittenFilesKeepWhatOthersRelyOn_data();
    void rewrittenFilesKeepWhatOthersRelyOn();
};

// The X input driver keys its semaphores on the inode of "/etc/rc.local" and
// "/etc/X11/xorg.conf": a file whose content does not change is not written.
// A file that is written keeps its owner, group and mode, also when a copy
// replaces it (an administrator may have given /etc/zrvtsc.conf a mode of
// their own), and a file bind-mounted onto its path is rewritten in place.
void TestSetupRewrittenFiles::rewrittenFilesKeepWhatOthersRelyOn_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("modeBefore");
    QTest::addColumn<bool>("owned"); // by 123:456 rather than root
    QTest::addColumn<bool>("bound"); // bind-mounted from /tmp/.world/host
    QTest::addColumn<int>("mode");   // a SetupMode
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("modeAfter");
    QTest::addColumn<bool>("untouched"); // the same inode, not written

    const QString rcLocal = rcLocalPath;
    const QString tscConfig = tscConfigPath;
    const QByteArray rcWithout = fixture("rc-markers.expected");
    const QByteArray xorgWithout = fixture("xorg-one-layout.conf");
    const QByteArray xorgPs2 = fixture("xorg-one-layout.ps2-mouse.expected");
    const QByteArray tscPs2 = fixture("zrvtsc.ps2.expected");
    QTest::newRow("rc.local without blocks, install: left alone")
        << rcLocal << rcWithout << 0755 << false << false << int(InstallMode) << rcWithout << 0755 << true;
    QTest::newRow("rc.local without blocks, uninstall: left alone")
        << rcLocal << rcWithout << 0755 << false << false << int(UninstallMode) << rcWithout << 0755 << true;
    QTest::newRow("xorg.conf without blocks, uninstall: left alone")
        << xorgConf << xorgWithout << 0644 << false << false << int(UninstallMode) << xorgWithout << 0644
        << true;
    QTest::newRow("xorg.conf with the blocks of the same install, install: left alone")
        << xorgConf << xorgPs2 << 0644 << false << false << int(InstallMode) << xorgPs2 << 0644 << true;
    QTest::newRow("xorg.conf of 123:456, mode 640, install")
        << xorgConf << xorgWithout << 0640 << true << false << int(InstallMode) << xorgPs2 << 0640 << false;
    QTest::newRow("rc.local of 123:456, mode 750, blocks removed")
        << rcLocal << fixture("rc-markers.local") << 0750 << true << false << int(UninstallMode) << rcWithout
        << 0750 << false;
    QTest::newRow("/etc/zrvtsc.conf of 123:456, mode 600: the copy keeps both")
        << tscConfig << QByteArray("old\n") << 0600 << true << false << int(InstallMode) << tscPs2 << 0600
        << false;
    QTest::newRow("rc.local bind-mounted, blocks removed")
        << rcLocal << fixture("rc-markers.local") << 0755 << false << true << int(InstallMode) << rcWithout
        << 0755 << false;
    QTest::newRow("xorg.conf bind-mounted, install")
        << xorgConf << xorgWithout << 0644 << true << true << int(InstallMode) << xorgPs2 << 0644 << false;
    QTest::newRow("/etc/zrvtsc.conf bind-mounted, mode 600: copied in place")
        << tscConfig << QByteArray("old\n") << 0600 << false << true << int(InstallMode) << tscPs2 << 0600
        << false;
}

void TestSetupRewrittenFiles::rewrittenFilesKeepWhatOthersRelyOn()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, before);
    QFETCH(int, modeBefore);
    QFETCH(bool, owned);
    QFETCH(bool, bound);
    QFETCH(int, mode);
    QFETCH(QByteArray, after);
    QFETCH(int, modeAfter);
    QFETCH(bool, untouched);
    QVERIFY(writeFile(packageDir + "/setup.txt", settingsFile({})));
    // The install writes the touch configuration into this file, which keeps
    // its mode, and copies it on, where a file already there keeps its own.
    QVERIFY(writeFile(packageDir + "/zrvtsc.conf", ""));
    QVERIFY(chmod(QFile::encodeName(packageDir + "/zrvtsc.conf").constData(), 0640) == 0);

    const QByteArray path = QFile::encodeName(file);
    QString host = file;
    if (bound) {
        host = "/tmp/.world/host";
        QFile::remove(host);
        QVERIFY(writeFile(file, "the mount point's own\n"));
    }
    const QByteArray hostPath = QFile::encodeName(host);
    QVERIFY(writeFile(host, before));
    QVERIFY(chmod(hostPath.constData(), mode_t(modeBefore)) == 0);
    if (owned)
        QVERIFY(chown(hostPath.constData(), 123, 456) == 0);
    if (bound) {
        QVERIFY2(mount(hostPath.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0, strerror(errno));
        mounts << file;
    }
    const struct stat st = statOf(file);
    QVERIFY(st.st_ino != 0);

    const SetupRun run = runSetup("ps2", SetupMode(mode));
    QVERIFY2(!run.printed.contains("error"), qPrintable(run.printed));
    QCOMPARE(contentOf(file), after);
    const struct stat now = statOf(file);
    QCOMPARE(int(now.st_mode & 07777), modeAfter);
    QCOMPARE(now.st_uid, owned ? uid_t(123) : uid_t(0));
    QCOMPARE(now.st_gid, owned ? gid_t(456) : gid_t(0));
    if (bound) {
        QCOMPARE(contentOf(host), after);
        QCOMPARE(now.st_ino, st.st_ino);
    }
    if (untouched) {
        QCOMPARE(now.st_ino, st.st_ino);
        QCOMPARE(now.st_mtim.tv_sec, st.st_mtim.tv_sec);
        QCOMPARE(now.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
    }
    QVERIFY(!run.windowOpen);
    // No temporary file ("<name>.<pid>.<n>") left beside it.
    const QFileInfo info(file);
    const QRegularExpression temporary("^" + QRegularExpression::escape(info.fileName()) + "\\.\\d+\\.\\d+$");
    QCOMPARE(QDir(info.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System).filter(temporary),
             QStringList());
}

QTEST_MAIN_WRAPPER(TestSetupRewrittenFiles, startFromPackageDirectory(argv); QTEST_MAIN_SETUP())
#include "tst_setuprewrittenfiles.moc"
