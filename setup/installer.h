// The install and uninstall sequences of the touch-screen support. Every path
// and switch comes from SetupSettings; the window runs them and shows the
// closing box. Every step that fails prints a line naming its path and the
// system's reason.
#pragma once

#include "installdirectory.h"
#include "installfiles.h"

#include <QList>
#include <QString>

extern const char deviceParamsPath[];   // "/etc/zrv4172.conf"
extern const char mouseDriverDir[];     // "/usr/lib/xorg/modules/input", whatever driverModuleDir says
extern const char mouseDriverName[];    // "mouse_drv.so"
extern const char savedMouseDriverName[]; // "mouse_drv.so.ori"

// Whether the package directory (the current directory) is the one this
// setup program was started from: everything is copied from there, so
// install and uninstall refuse when it is not. Prints a line saying so.
bool startedInPackageDirectory();

// The install directory judged for an install (see judgeForInstall), once:
// the install then acts on the path judged. When it is refused, prints
// "will not install into <Install>: <what the verdict says>".
InstallDirectory installTarget();

// Whether the install may go on into target: accepted, or the package
// unpacked there.
bool mayInstallInto(const InstallDirectory &target);

struct InstallResult {
    bool tscConfigWritten = false;     // false: nothing else has been changed
    std::optional<PathError> failure; // the step that failed, as its line told it; none when all went
};

// Writes the first touch configuration file into the package directory and
// installs the package into target and the system. When that file cannot be
// written, prints "create/open <path> file error" and changes nothing else.
// Every later step relies on the ones before it, so the first that fails ends
// the install; running it again once the cause is mended completes it. An
// install directory the install made is taken out again when not even the
// touch configuration could be copied into it. A
// power-manager or udev directory, "/etc/rc.local" or a mouse driver that the
// system lacks is told in a line and passed over.
InstallResult installPackage(const InstallDirectory &target);

struct UninstallResult {
    QList<PathError> failures; // what could not be removed or rewritten
    InstallDirectory kept;     // the install directory, when it stays, with why (verdict not Accepted)
};

// Removes what an install placed, from the current settings and interface
// choice: the package's names in the install directory (judged once, see
// judgeForUninstall), the script blocks, the files in /etc and the module
// directories, and restores the saved mouse driver. Files already absent are
// passed over, and a failure does not stop the rest. The install directory
// goes once nothing else is left in it; one that holds more, or that the
// judgement refuses, stays, with "will not remove <Install>" printed. Through
// a link, the link and the directory it leads to stay: the user made them.
UninstallResult uninstallPackage();
