// A whole calibration as a user makes it: the built tapvue on a virtual X
// server in the test world, a simulated USB controller, the Calibration
// button pressed with a real key event, the nine targets touched by the
// simulation, and the solver's coefficients for those touches in
// /etc/zrvtsc.conf at the end. With ZRV_SCREENSHOT set to a file name, a
// picture of the screen during the run is saved there.
#include "calsolver.h"
#include "calworld.h"
#include "hiddevsim.h"
#include "touchdevice.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <cstring>
#include <functional>

namespace {

const char display[] = ":9";
const int targets[3] = {102, 1024, 1945};

// Where the simulation touches each target: near where a controller reports
// it, a little off so that the fit is the solver's work and not a table.
const int touchX[9] = {320, 2040, 3751, 309, 2057, 3766, 318, 2044, 3755};
const int touchY[9] = {421, 409, 425, 2052, 2043, 2059, 3708, 3719, 3711};

// Reads of the touch report (about 50 ms each) per touch and per lift: the
// pen stays down for more than a tick and up for more than a tick, so that
// the screen sees each touch and each lift whatever its ticks' phase.
const int touchReads = 20;
const int liftReads = 30;

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    return true;
}

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

QString xdotool(const QStringList &arguments)
{
    return run("xdotool", arguments);
}

} // namespace

class TestCalibrationXvfb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void calibrateWithTheButton();

private:
    QProcess xserver;
};

void TestCalibrationXvfb::initTestCase()
{
    // A skip would pass the suite with the calibration untried.
    for (const char *tool : {"Xvfb", "xdotool", "xdpyinfo", "import"}) {
        QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(),
                 qPrintable(QString("%1 is not installed (scripts/install-deps.sh installs it)").arg(tool)));
    }
    xserver.start("Xvfb", {display, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"});
    QVERIFY(xserver.waitForStarted());
    const auto serving = [] {
        QProcess probe;
        probe.setStandardOutputFile(QProcess::nullDevice());
        probe.setStandardErrorFile(QProcess::nullDevice());
        probe.start("xdpyinfo", {"-display", display});
        return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    };
    QVERIFY2(waitUntil(serving, 30000),
             "the X server did not start");
}

void TestCalibrationXvfb::cleanupTestCase()
{
    xserver.terminate();
    xserver.waitForFinished();
}

void TestCalibrationXvfb::calibrateWithTheButton()
{
    const QString package = QStringLiteral(ZRV_PACKAGE_DIR);
    QVERIFY(calworld::writeFile(tscConfigPath,
        QString("Calibrated=0\na1=0\nb1=0\nc1=0\na2=0\nb2=0\nc2=0\ndelta=0\ndeviceType=0\n"
                "dataformat=0\nstabilityRange=3\nAPPath=%1\nCalPChk=1\nLeavebyBack=0\nXYSwap=0\n")
            .arg(package).toLatin1()));

    // The whole touch script is there before tapvue starts: only the
    // calibration's data thread reads the touch report, so the script
    // starts when the screen's acquisition does.
    HiddevSim sim;
    const QString script = sim.filePath("touch");
    QByteArray lines = "0 0 0 10\n";
    for (int k = 0; k < 9; ++k) {
        lines += QString("%1 %2 1 %3\n").arg(touchX[k]).arg(touchY[k]).arg(touchReads).toLatin1();
        lines += QString("%1 %2 0 %3\n").arg(touchX[k]).arg(touchY[k]).arg(liftReads).toLatin1();
    }
    QVERIFY(calworld::writeFile(script, lines));
    QVERIFY2(sim.start({"hiddev0 touch=" + script}), qPrintable(sim.error()));
    const auto reads = [&sim] { return sim.log().count("hiddev0 get 09"); };

    QProcess tapvue;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("LANG", "en_US.UTF-8");
    tapvue.setProcessEnvironment(env);
    tapvue.setProcessChannelMode(QProcess::MergedChannels);
    tapvue.start(package + "/tapvue", {});
    QVERIFY(tapvue.waitForStarted());

    QString panel;
    QVERIFY2(waitUntil([&panel] {
                 panel = xdotool({"search", "--onlyvisible", "--name", "^Touch Screen Utility$"})
                             .section('\n', 0, 0);
                 return !panel.isEmpty();
             }, 30000),
             "the panel did not show");

    // Alt+C is the Calibration button's shortcut.
    xdotool({"windowfocus", "--sync", panel});
    xdotool({"key", "alt+c"});
    QVERIFY2(waitUntil([&] { return reads() > 0; }, 30000), "the calibration did not start");

    // Three targets touched, the fourth with its rings.
    const int fourthTarget = 10 + 3 * (touchReads + liftReads) + 5;
    QVERIFY(waitUntil([&] { return reads() >= fourthTarget; }, 30000));
    const QString screenshot = qEnvironmentVariable("ZRV_SCREENSHOT");
    if (!screenshot.isEmpty())
        QCOMPARE(run("import", {"-display", display, "-window", "root", screenshot}), QString());

    QVERIFY2(waitUntil([] { return calworld::readFile(tscConfigPath).contains("Calibrated=1"); }, 60000),
             qPrintable("no calibration saved; tapvue said:\n" + tapvue.readAll()));
    QVERIFY(waitUntil([] { return calworld::isFifo(calibratedUpdateFifoPath); }, 30000));

    TscConfig expected;
    std::memset(&expected, 0, sizeof expected);
    computeCalibration(USB, 3, targets, touchX, touchY, &expected.a1);
    TscConfig saved;
    std::memset(&saved, 0, sizeof saved);
    QCOMPARE(readTscConfig(&saved), 1);
    QCOMPARE(calworld::coefficients(saved), calworld::coefficients(expected));
    QCOMPARE(saved.deviceType, USB);
    QCOMPARE(QByteArray(saved.APPath), package.toLocal8Bit());

    // Back on the panel once the screen has closed: Exit ends tapvue.
    for (int attempt = 0; attempt < 10 && tapvue.state() != QProcess::NotRunning; ++attempt) {
        xdotool({"windowfocus", "--sync", panel});
        xdotool({"key", "alt+e"});
        tapvue.waitForFinished(1000);
    }
    QCOMPARE(tapvue.state(), QProcess::NotRunning);
    QCOMPARE(tapvue.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tapvue.exitCode(), 0);
    const QString output = QString::fromLocal8Bit(tapvue.readAll());
    QVERIFY2(output.contains("Calibration Start !!!") && output.contains("created node for indicate calibrated"),
             qPrintable(output));
}

QTEST_GUILESS_MAIN(TestCalibrationXvfb)
#include "tst_calibration_xvfb.moc"
