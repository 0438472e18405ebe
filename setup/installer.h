// The install and uninstall sequences of the touch-screen support. Every path
// and switch comes from SetupSettings; the window runs them and shows the
// closing box.
#pragma once

extern const char deviceParamsPath[];   // "/etc/zrv4172.conf"
extern const char mouseDriverDir[];     // "/usr/lib/xorg/modules/input", whatever driverModuleDir says
extern const char mouseDriverName[];    // "mouse_drv.so"
extern const char savedMouseDriverName[]; // "mouse_drv.so.ori"

// Whether the package directory (the current directory) holds this setup
// program: everything is copied from there, so install and uninstall refuse
// when it does not. Prints a line saying so.
bool startedInPackageDirectory();

// Writes the first touch configuration file into the package directory and
// installs the package. false, with "create/open <path> file error" printed,
// when that file cannot be written: nothing else has been changed then. Any
// later step that fails leaves only its own target unchanged.
bool installPackage();

// Removes what an install placed, from the current settings and interface
// choice: the install directory, the script blocks, the files in /etc and the
// module directories, and restores the saved mouse driver. Files already
// absent are passed over. An install directory that no install made or that
// the package cannot own (see mayRemoveInstallDirectory) stays, with
// "will not remove <path>" printed.
void uninstallPackage();
