#include "installer.h"

#include "packagedir.h"
#include "setupsettings.h"
#include "touchdevice.h"
#include "xconfigblocks.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char deviceParamsPath[] = "/etc/zrv4172.conf";
const char mouseDriverDir[] = "/usr/lib/xorg/modules/input";
const char mouseDriverName[] = "mouse_drv.so";
const char savedMouseDriverName[] = "mouse_drv.so.ori";

namespace {

const char translationDirName[] = "translation";
const char siblingProgramName[] = "pollnik";
const char installerFileName[] = "setup";

QString path(const char *text)
{
    return QFile::decodeName(text);
}

QString joined(const QString &dir, const char *name)
{
    return dir + QLatin1Char('/') + path(name);
}

QString joined(const char *dir, const char *name)
{
    return joined(path(dir), name);
}

bool isMissing(const QString &name)
{
    struct stat st;
    return stat(QFile::encodeName(name).constData(), &st) != 0 && errno == ENOENT;
}

// The mouse driver is replaced, and given back, only for a USB controller.
bool replacesMouseDriver()
{
    return SetupSettings.imouse != 0 && SetupSettings.deviceInterface == USB;
}

// The values read the same in decimal and in the hexadecimal that the reader
// takes for deviceType and the flags: 0, 1 and 2, and a flag counts only as 1.
QByteArray initialTscConfig()
{
    const SetupSettingsRecord &s = SetupSettings;
    return QByteArrayLiteral("Calibrated=0\n"
                             "a1=0\nb1=0\nc1=0\na2=0\nb2=0\nc2=0\n"
                             "delta=0\n")
        + "deviceType=" + QByteArray::number(s.deviceInterface) + '\n'
        + "dataformat=1\n"
          "stabilityRange=3\n"
        + "APPath=" + QByteArray(s.Install) + '\n'
        + "CalPChk=" + QByteArray::number(s.PChk) + '\n'
        + "LeavebyBack=" + QByteArray::number(s.LeavebyBack) + '\n'
        + "XYSwap=" + QByteArray::number(s.XYSwap) + '\n';
}

bool writeInitialTscConfig(const QString &fileName)
{
    // It is copied on with its mode: made here, it gets 0644 whatever the
    // umask; one that is there already keeps its own.
    const QByteArray name = QFile::encodeName(fileName);
    int fd = open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const bool made = fd >= 0;
    if (!made && errno == EEXIST)
        fd = open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    if (made && fchmod(fd, 0644) != 0) {
        close(fd);
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
        return false;
    const QByteArray content = initialTscConfig();
    // A file cut short by a full disk would be copied to /etc as it is.
    return file.write(content) == content.size() && file.flush();
}

// What an install puts into the install directory, named as
// directoryTreeNames names them.
QStringList installedNames(const QString &packageDir)
{
    const QString translation = path(translationDirName) + QLatin1Char('/');
    QStringList names = directoryFileNames(packageDir);
    names << path(tscConfigFileName) << translation;
    for (const QString &name : directoryTreeNames(joined(packageDir, translationDirName)))
        names << translation + name;
    names.removeDuplicates();
    return names;
}

// A copy to a file of the system's: one already there keeps the mode an
// administrator may have given it.
std::optional<PathError> placeFile(const QString &source, const QString &target)
{
    return copyFileReplacing(source, target, ExistingTarget::KeepsMode);
}

// The package into the install directory. Returns the step that failed.
std::optional<PathError> copyPackage(const QString &packageDir, const QString &installDir)
{
    struct stat st;
    const bool existed = lstatPath(installDir, st);
    if (!makeDirectory(installDir))
        return PathError{installDir, errno};
    // First: an install stopped part way then leaves a directory that the
    // uninstall knows for an install's, and takes out again.
    const QString tscConfig = joined(installDir, tscConfigFileName);
    const QString packageTscConfig = joined(packageDir, tscConfigFileName);
    if (auto failure = copyFileReplacing(packageTscConfig, tscConfig, ExistingTarget::TakesSource)) {
        // Left empty, the directory would be none that an install made, and
        // the uninstall would keep it for good.
        if (!existed)
            removeEmptyDirectory(installDir);
        return failure;
    }
    const QString sibling = joined(installDir, siblingProgramName);
    if (!removeReadableFile(sibling))
        return PathError{sibling, errno};
    if (auto failure = copyDirectoryFiles(packageDir, installDir))
        return failure;
    const QString installer = joined(installDir, installerFileName);
    if (!removeReadableFile(installer))
        return PathError{installer, errno};
    const QString translations = joined(installDir, translationDirName);
    if (!makeDirectory(translations))
        return PathError{translations, errno};
    return copyDirectoryTree(joined(packageDir, translationDirName), translations);
}

// Many systems have no power-manager hook directory (Debian 12 has no
// /etc/pm/sleep.d without pm-utils), some no udev rules directory: the
// script is left out there. Returns the failure.
std::optional<PathError> placeScript(const QString &packageDir, const char *dir, const char *name)
{
    if (isMissing(path(dir))) {
        printf("no %s: %s is not installed\n", dir, name);
        return std::nullopt;
    }
    return placeFile(joined(packageDir, name), joined(dir, name));
}

// Debian 12 ships no "/etc/rc.local" and no X configuration file: a missing
// file holds no blocks.
bool removeBlocksIfPresent(const char *file)
{
    if (isMissing(path(file))) {
        printf("no %s: it holds no blocks to remove\n", file);
        return true;
    }
    if (removeScriptBlocks(file))
        return true;
    printFailure("rewrite", path(file));
    return false;
}

// Returns the step that failed.
std::optional<PathError> replaceMouseDriver(const QString &packageDir)
{
    const QString driver = joined(mouseDriverDir, mouseDriverName);
    const QString saved = joined(mouseDriverDir, savedMouseDriverName);
    // A second install finds the package's driver in place: saving it again
    // would lose the X server's own driver for good.
    if (!QFileInfo::exists(saved)) {
        if (isMissing(driver))
            printf("no %s to save\n", QFile::encodeName(driver).constData());
        else if (auto failure = placeFile(driver, saved))
            return failure;
    }
    return placeFile(joined(packageDir, mouseDriverName), driver);
}

// Install steps 3 to 17, each relying on those before it. Returns the first
// that failed.
std::optional<PathError> installSteps(const InstallDirectory &target)
{
    const SetupSettingsRecord &s = SetupSettings;
    const QString packageDir = path(s.packageDir);
    // A package unpacked in the install directory is in place already, and
    // these steps would delete its own pollnik and setup.
    if (target.verdict != InstallVerdict::PackageDirectory) {
        if (auto failure = copyPackage(packageDir, target.path))
            return failure;
    }
    if (auto failure = placeFile(joined(packageDir, tscConfigFileName), path(tscConfigPath)))
        return failure;
    if (auto failure = placeFile(joined(packageDir, deviceParamsFileName), path(deviceParamsPath)))
        return failure;
    for (const auto &[dir, name] : {std::pair(s.PM, s.PMScript), std::pair(s.UDev, s.UDevScript)}) {
        if (auto failure = placeScript(packageDir, dir, name))
            return failure;
    }
    if (!replaceScriptBlocks(serverLayoutHeader, s.XorgConf)) {
        printFailure("rewrite", path(s.XorgConf));
        return PathError{path(s.XorgConf), errno};
    }
    if (!removeBlocksIfPresent(rcLocalPath))
        return PathError{path(rcLocalPath), errno};
    const QString module = joined(s.driverModuleDir, s.targetDriverName);
    if (auto failure = placeFile(joined(packageDir, s.sourceDriverName), module))
        return failure;
    if (replacesMouseDriver())
        return replaceMouseDriver(packageDir);
    return std::nullopt;
}

// Takes the package's names out of the install directory, and the directory
// once it is empty. Returns the directory's verdict when it stays.
InstallDirectory removeInstallDirectory(const QString &packageDir, QList<PathError> &failures)
{
    const char *install = SetupSettings.Install;
    InstallDirectory target = judgeForUninstall(path(install), packageDir);
    if (!QFileInfo(target.path).isDir())
        return InstallDirectory();
    if (target.verdict != InstallVerdict::Accepted) {
        printf("will not remove %s\n", install);
        return target;
    }
    const QStringList names = installedNames(packageDir);
    failures << removeNames(target.path, names);
    // Through a link, both the link and where it leads are the user's.
    if (target.throughLink || removeEmptyDirectory(target.path))
        return InstallDirectory();
    if (errno != ENOTEMPTY && errno != EEXIST) {
        failures << PathError{target.path, errno};
        return InstallDirectory();
    }
    printf("will not remove %s\n", install);
    // Kept only by names that could not be removed: those are told already.
    target.foreign = foreignEntries(target.path, names);
    target.subject = target.foreign.value(0);
    target.verdict = target.foreign.isEmpty() ? InstallVerdict::Accepted : InstallVerdict::ForeignEntry;
    return target;
}

void noteFailure(bool done, const QString &path, QList<PathError> &failures)
{
    if (!done)
        failures << PathError{path, errno};
}

} // namespace

bool startedInPackageDirectory()
{
    if (isProgramDirectory(path(SetupSettings.packageDir)))
        return true;
    printf("setup must be started in its package directory: %s does not hold this program\n",
           SetupSettings.packageDir);
    return false;
}

InstallDirectory installTarget()
{
    const SetupSettingsRecord &s = SetupSettings;
    const QString packageDir = path(s.packageDir);
    const InstallDirectory target = judgeForInstall(path(s.Install), packageDir, installedNames(packageDir));
    if (!mayInstallInto(target)) {
        printf("will not install into %s: %s\n", s.Install,
               QFile::encodeName(verdictSentence(target, false)).constData());
    }
    return target;
}

bool mayInstallInto(const InstallDirectory &target)
{
    return target.verdict == InstallVerdict::Accepted || target.verdict == InstallVerdict::PackageDirectory;
}

InstallResult installPackage(const InstallDirectory &target)
{
    InstallResult result;
    const QString tscConfigFile = joined(SetupSettings.packageDir, tscConfigFileName);
    if (!writeInitialTscConfig(tscConfigFile)) {
        printf("create/open %s file error\n", QFile::encodeName(tscConfigFile).constData());
        return result;
    }
    result.tscConfigWritten = true;
    result.failure = installSteps(target);
    return result;
}

UninstallResult uninstallPackage()
{
    const SetupSettingsRecord &s = SetupSettings;
    UninstallResult result;
    QList<PathError> &failures = result.failures;
    result.kept = removeInstallDirectory(path(s.packageDir), failures);

    noteFailure(removeBlocksIfPresent(s.XorgConf), path(s.XorgConf), failures);
    noteFailure(removeBlocksIfPresent(rcLocalPath), path(rcLocalPath), failures);

    for (const QString &file : {path(tscConfigPath), path(deviceParamsPath),
                                joined(s.driverModuleDir, s.targetDriverName), joined(s.PM, s.PMScript),
                                joined(s.UDev, s.UDevScript)})
        noteFailure(removeReadableFile(file), file, failures);

    // The saved driver stays: a later install must not save the package's.
    if (replacesMouseDriver()) {
        const QString driver = joined(mouseDriverDir, mouseDriverName);
        const QString saved = joined(mouseDriverDir, savedMouseDriverName);
        if (isMissing(saved))
            printf("no %s to give back\n", QFile::encodeName(saved).constData());
        else if (auto failure = placeFile(saved, driver))
            failures << *failure;
    }
    return result;
}
