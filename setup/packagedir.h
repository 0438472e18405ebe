// The package directory: setup copies from its current directory, which must
// be the one its own program lies in.
#pragma once

#include <QString>

// Whether dir is the directory the running program was started from, the one
// /proc/self/exe lies in. A copy of the program elsewhere, under any name,
// makes no directory the package's, and neither does a link to it.
bool isProgramDirectory(const QString &dir);

// Whether a and b are the same existing directory, after links, "." and "..":
// the same device and inode.
bool isSameDirectory(const QString &a, const QString &b);
