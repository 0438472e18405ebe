// The installer's file operations. No path ever goes through a shell. A copy
// replaces its target in one step, so the X server, udev or the touch driver
// never read a half-copied file, and a symbolic link standing at the target
// is replaced rather than written through.
#pragma once

#include <QStringList>

// Copies the file source to target; the copy takes the source's permission
// bits, so scripts stay executable. false when source cannot be read or
// target cannot be written (target is then unchanged).
bool copyFileReplacing(const QString &source, const QString &target);

// Copies each file lying directly in sourceDir into targetDir. Subdirectories,
// names beginning with a dot and special files (fifos, devices) are left out.
void copyDirectoryFiles(const QString &sourceDir, const QString &targetDir);

// Copies everything inside sourceDir into targetDir, subdirectories with all
// they hold (made where missing). Only the entries directly inside sourceDir
// whose names begin with a dot are left out. A symbolic link to a directory is
// not followed, so a link loop cannot make the copy endless.
void copyDirectoryTree(const QString &sourceDir, const QString &targetDir);

// The names copyDirectoryFiles(sourceDir, ...) gives its target.
QStringList directoryFileNames(const QString &sourceDir);

// The names copyDirectoryTree(sourceDir, ...) gives its target, relative to
// it: a directory's name ends in "/" and comes before what it holds.
QStringList directoryTreeNames(const QString &sourceDir);

// path without the slashes it ends in ("/" stays): "link/" names the
// directory a link leads to, "link" the link itself.
QString withoutTrailingSlashes(const QString &path);

// path as a removal must act on it: the links, "." and ".." that lead to its
// last name resolved, and that name itself only when it is "." or "..", so a
// link standing there stays the link. Empty when what holds it does not
// exist. Resolved once, the path judged is the path removed.
QString resolvedPath(const QString &path);

// Removes from dir the names given as directoryTreeNames lists them, the
// last first: a regular file, and a directory once it is empty. A name that
// stands for something else (a link, a directory where a file was named)
// stays. A name that cannot be removed prints "could not remove <path>:
// <reason>".
void removeNames(const QString &dir, const QStringList &names);

// Removes path, a symbolic link or an empty directory. When a directory still
// holds something it stays and the result is false; any other failure prints
// "could not remove <path>: <reason>".
bool removeLinkOrEmptyDirectory(const QString &path);

// Removes the file at path when it exists and opens for reading.
void removeReadableFile(const QString &path);
