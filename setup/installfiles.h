// The installer's file operations. No path ever goes through a shell. A copy
// replaces its target in one step, so the X server, udev or the touch driver
// never read a half-copied file, and a symbolic link standing at the target
// is replaced rather than written through.
//
// Every operation that fails prints one line naming the path and the
// system's reason ("could not write <path>: <reason>"), and leaves errno
// saying why.
#pragma once

#include <QList>
#include <QStringList>

#include <optional>

struct stat;

// A path that an operation could not act on, and why (an errno value).
struct PathError {
    QString path;
    int error = 0;
};

// Prints "could not <what> <path>: <reason>", the reason told by errno, and
// leaves errno as it was.
void printFailure(const char *what, const QString &path);

// lstat on path: what stands there, a link itself rather than where it leads.
bool lstatPath(const QString &path, struct stat &st);

// Whether root or the user running setup owns what st describes: what
// another user made may be swapped under the package at any time.
bool ownedByUs(const struct stat &st);

// What a copy does with the mode of a regular file already at its target.
enum class ExistingTarget {
    KeepsMode,   // a file of the system's, whose mode an administrator may have chosen
    TakesSource, // the package's own copy in the install directory, brought up to date
};

// Copies the file source to target. The copy takes the source's permission
// bits, so scripts stay executable, but never write for every user; a regular
// file already at target keeps its owner, and its mode too when existing says
// so. Returns the failure, none when the copy is done: source, with "could
// not read <source>: <reason>" printed, when it cannot be read, or target,
// with "could not write <target>: <reason>", when it cannot be written
// (target is then unchanged).
std::optional<PathError> copyFileReplacing(const QString &source, const QString &target, ExistingTarget existing);

// Makes the directory dir unless one stands there (a link to one does not
// count); its parent is not made. A directory made gets the mode 0755 as
// install -d gives it, whatever the umask, keeping a set-group-ID bit it
// inherits from its parent. false, with "could not make directory <dir>:
// <reason>" printed, when that fails.
bool makeDirectory(const QString &dir);

// Copies each file lying directly in sourceDir into targetDir, each taking
// its source's mode (see copyFileReplacing). Subdirectories, names beginning
// with a dot and special files (fifos, devices) are left out.
// Stops at the first copy that fails, and returns its failure; none when
// every file was copied.
std::optional<PathError> copyDirectoryFiles(const QString &sourceDir, const QString &targetDir);

// Copies everything inside sourceDir into targetDir, subdirectories with all
// they hold (made where missing), each file taking its source's mode. Only the entries directly inside sourceDir
// whose names begin with a dot are left out. A symbolic link to a directory is
// not followed, so a link loop cannot make the copy endless. Stops at the
// first copy or directory that fails, and returns its failure; none when all
// went.
std::optional<PathError> copyDirectoryTree(const QString &sourceDir, const QString &targetDir);

// The names copyDirectoryFiles(sourceDir, ...) gives its target.
QStringList directoryFileNames(const QString &sourceDir);

// The names copyDirectoryTree(sourceDir, ...) gives its target, relative to
// it: a directory's name ends in "/" and comes before what it holds.
QStringList directoryTreeNames(const QString &sourceDir);

// path without the slashes it ends in ("/" stays): "link/" names the
// directory a link leads to, "link" the link itself.
QString withoutTrailingSlashes(const QString &path);

// Removes from dir the names given as directoryTreeNames lists them, the
// last first: a regular file, and a directory once it is empty, each only
// when root or the user running setup owns it. A name that stands for
// something else (a link, a directory where a file was named) or is another
// user's stays. Returns the names that could not be removed, each printed as
// "could not remove <path>: <reason>".
QList<PathError> removeNames(const QString &dir, const QStringList &names);

// Removes the empty directory path. When it still holds something it stays
// and the result is false; any other failure prints "could not remove
// <path>: <reason>".
bool removeEmptyDirectory(const QString &path);

// Removes the file at path when it exists, opens for reading and is no
// directory. false, with "could not remove <path>: <reason>" printed, when it
// stays.
bool removeReadableFile(const QString &path);
