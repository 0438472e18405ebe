// Which directories are the package's own. setup copies from the package
// directory (its current directory) and removes the install directory with
// everything in it: neither may be taken for a directory it does not own.
#pragma once

class QString;

// Whether dir directly holds the file of the running program. Files are
// compared, not names: a "setup" of some other package does not count, a
// copy of this one does.
bool holdsRunningProgram(const QString &dir);

// Whether a and b are the same existing directory, after links, "." and "..".
bool isSameDirectory(const QString &a, const QString &b);

// Whether the uninstall may remove dir with all it holds. Not when dir
// resolves (after links, "." and "..") to "/", to a system directory, to a
// home directory, or to packageDir or a directory containing it; a link is
// judged by where it stands as well as by where it leads.
bool mayRemoveInstallDirectory(const QString &dir, const QString &packageDir);
