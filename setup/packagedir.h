// Which directories are the package's own. setup copies from the package
// directory (its current directory), installs into the install directory and
// takes out of it again what an install put there: none of them may be taken
// for a directory the package does not own.
#pragma once

#include <QStringList>

// Whether dir is the directory the running program was started from, the one
// /proc/self/exe lies in. A copy of the program elsewhere, under any name,
// makes no directory the package's, and neither does a link to it.
bool isProgramDirectory(const QString &dir);

// Whether a and b are the same existing directory, after links, "." and "..".
bool isSameDirectory(const QString &a, const QString &b);

// The first entry of installDir, as a path, that no install of names (relative,
// a directory's ending in "/") would have made: another name, a link, a file
// where the install makes a directory or the other way round, or an entry of
// another user; installDir itself when another user owns it. Empty when
// installDir is missing or holds nothing but such names: an earlier install,
// whole or cut short.
QString foreignEntry(const QString &installDir, const QStringList &names);

// Whether the uninstall may take the package's names out of dir: only when it
// directly holds the touch configuration file "zrvtsc.conf" as a regular
// file, as every install leaves it, and root or this user owns it; and even
// then not when dir resolves (after links, "." and "..") to "/", to a system
// directory, to a home directory (HOME's or any in the password database), or
// to packageDir or a directory containing it. A link is judged by where it
// stands as well as by where it leads.
bool mayRemoveInstallDirectory(const QString &dir, const QString &packageDir);
