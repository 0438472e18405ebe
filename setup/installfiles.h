// The installer's file operations. No path ever goes through a shell. A copy
// replaces its target in one step, so the X server, udev or the touch driver
// never read a half-copied file, and a symbolic link standing at the target
// is replaced rather than written through.
#pragma once

class QString;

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

// path without the slashes it ends in ("/" stays): "link/" names the
// directory a link leads to, "link" the link itself.
QString withoutTrailingSlashes(const QString &path);

// Removes path with everything below it. Symbolic links are removed
// themselves, never what they point to, so nothing outside path is touched;
// path itself being a link removes only the link, also when path ends in "/".
// Refuses an empty path and the root directory (false, with a line on
// standard output).
bool removeTree(const QString &path);

// Removes the file at path when it exists and opens for reading.
void removeReadableFile(const QString &path);
