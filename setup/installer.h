// The install and uninstall sequences of the touch-screen support. Every path
// and switch comes from SetupSettings; the window runs them and shows the
// closing box.
#pragma once

#include <QString>

extern const char deviceParamsPath[];   // "/etc/zrv4172.conf"
extern const char mouseDriverDir[];     // "/usr/lib/xorg/modules/input", whatever driverModuleDir says
extern const char mouseDriverName[];    // "mouse_drv.so"
extern const char savedMouseDriverName[]; // "mouse_drv.so.ori"

// Whether the package directory (the current directory) is the one this
// setup program was started from: everything is copied from there, so
// install and uninstall refuse when it is not. Prints a line saying so.
bool startedInPackageDirectory();

// The entry of the install directory, as a path, that keeps the install out
// of it: one no install puts there (see foreignEntry), printed as "will not
// install into <Install>: <path> is not the package's". Empty when the
// install may go ahead, also when the package is unpacked in the install
// directory itself.
QString foreignInstallEntry();

// Writes the first touch configuration file into the package directory and
// installs the package. false, with "create/open <path> file error" printed,
// when that file cannot be written: nothing else has been changed then. Any
// later step that fails leaves only its own target unchanged.
bool installPackage();

// Removes what an install placed, from the current settings and interface
// choice: the package's names in the install directory, the script blocks,
// the files in /etc and the module directories, and restores the saved mouse
// driver. Files already absent are passed over. The install directory goes
// only once nothing else is left in it; one that holds more, that no install
// made or that the package cannot own (see mayRemoveInstallDirectory) stays,
// with "will not remove <Install>" printed. A name that cannot be removed is
// printed as well.
void uninstallPackage();
