// Which directories are the package's own. setup copies from the package
// directory (its current directory) and removes the install directory with
// everything in it: neither may be taken for a directory it does not own.
#pragma once

class QString;

// Whether dir directly holds the file of the running program as a regular
// file of its own. Files are compared, not names: a "setup" of some other
// package does not count, a copy of this one does, and a symbolic link does
// not, wherever it leads.
bool holdsRunningProgram(const QString &dir);

// Whether a and b are the same existing directory, after links, "." and "..".
bool isSameDirectory(const QString &a, const QString &b);

// Whether the uninstall may remove dir with all it holds: only when it
// directly holds the touch configuration file "zrvtsc.conf" as a regular
// file, as every install leaves it, and even then not when dir resolves
// (after links, "." and "..") to "/", to a system directory, to a home
// directory, or to packageDir or a directory containing it; a link is judged
// by where it stands as well as by where it leads.
bool mayRemoveInstallDirectory(const QString &dir, const QString &packageDir);
