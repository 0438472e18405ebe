#include "installer.h"

#include "installfiles.h"
#include "packagedir.h"
#include "setupsettings.h"
#include "touchdevice.h"
#include "xconfigblocks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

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
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray content = initialTscConfig();
    // A file cut short by a full disk would be copied to /etc as it is.
    return file.write(content) == content.size() && file.flush();
}

void makeDirectory(const QString &dir)
{
    if (!QFileInfo(dir).isDir())
        QDir().mkdir(dir);
}

void replaceMouseDriver(const QString &packageDir)
{
    const QString driver = joined(mouseDriverDir, mouseDriverName);
    const QString saved = joined(mouseDriverDir, savedMouseDriverName);
    // A second install finds the package's driver in place: saving it again
    // would lose the X server's own driver for good.
    if (!QFileInfo::exists(saved))
        copyFileReplacing(driver, saved);
    copyFileReplacing(joined(packageDir, mouseDriverName), driver);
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

// The install directory loses only the names an install puts there, and
// goes itself once it is empty: a slip in the settings file must not take
// what the package never made.
void removeInstallDirectory(const QString &packageDir)
{
    const char *install = SetupSettings.Install;
    const QString installDir = resolvedPath(path(install));
    if (!QFileInfo(installDir).isDir())
        return;
    if (!mayRemoveInstallDirectory(installDir, packageDir)) {
        printf("will not remove %s\n", install);
        return;
    }
    // Through a link only the link goes: the directory it leads to is not
    // this install directory's own.
    if (!QFileInfo(installDir).isSymLink())
        removeNames(installDir, installedNames(packageDir));
    if (!removeLinkOrEmptyDirectory(installDir))
        printf("will not remove %s\n", install);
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

QString foreignInstallEntry()
{
    const SetupSettingsRecord &s = SetupSettings;
    const QString packageDir = path(s.packageDir);
    const QString installDir = path(s.Install);
    // The package unpacked in the install directory is its own.
    if (isSameDirectory(installDir, packageDir))
        return QString();
    const QString foreign = foreignEntry(installDir, installedNames(packageDir));
    if (!foreign.isEmpty())
        printf("will not install into %s: %s is not the package's\n", s.Install,
               QFile::encodeName(foreign).constData());
    return foreign;
}

bool installPackage()
{
    const SetupSettingsRecord &s = SetupSettings;
    const QString packageDir = path(s.packageDir);
    const QString installDir = path(s.Install);
    const QString tscConfigFile = joined(packageDir, tscConfigFileName);

    if (!writeInitialTscConfig(tscConfigFile)) {
        printf("create/open %s file error\n", QFile::encodeName(tscConfigFile).constData());
        return false;
    }

    makeDirectory(installDir);
    // A package unpacked in the install directory is in place already, and
    // these steps would delete its own pollnik and setup.
    if (!isSameDirectory(installDir, packageDir)) {
        removeReadableFile(joined(installDir, siblingProgramName));
        copyDirectoryFiles(packageDir, installDir);
        QFile::remove(joined(installDir, installerFileName));
        const QString installTranslations = joined(installDir, translationDirName);
        makeDirectory(installTranslations);
        copyDirectoryTree(joined(packageDir, translationDirName), installTranslations);
    }

    copyFileReplacing(tscConfigFile, path(tscConfigPath));
    copyFileReplacing(joined(packageDir, deviceParamsFileName), path(deviceParamsPath));
    copyFileReplacing(joined(packageDir, s.PMScript), joined(s.PM, s.PMScript));
    copyFileReplacing(joined(packageDir, s.UDevScript), joined(s.UDev, s.UDevScript));

    replaceScriptBlocks(serverLayoutHeader, s.XorgConf);
    removeScriptBlocks(rcLocalPath);

    copyFileReplacing(joined(packageDir, s.sourceDriverName), joined(s.driverModuleDir, s.targetDriverName));
    if (replacesMouseDriver())
        replaceMouseDriver(packageDir);
    return true;
}

void uninstallPackage()
{
    const SetupSettingsRecord &s = SetupSettings;
    removeInstallDirectory(path(s.packageDir));

    removeScriptBlocks(s.XorgConf);
    removeScriptBlocks(rcLocalPath);

    removeReadableFile(path(tscConfigPath));
    removeReadableFile(path(deviceParamsPath));
    removeReadableFile(joined(s.driverModuleDir, s.targetDriverName));
    removeReadableFile(joined(s.PM, s.PMScript));
    removeReadableFile(joined(s.UDev, s.UDevScript));

    // The saved driver stays: a later install must not save the package's.
    if (replacesMouseDriver())
        copyFileReplacing(joined(mouseDriverDir, savedMouseDriverName), joined(mouseDriverDir, mouseDriverName));
}
