// The install directory (Install= in the settings file): where it lies once
// its links, "." and ".." are resolved, and whether install and uninstall may
// act there. Both judge it by the same rules, once, and then act on the path
// judged: what an install writes, an uninstall can take out again, and no
// other user can change the way to it in between.
#pragma once

#include <QStringList>

enum class InstallVerdict {
    Accepted,
    PackageDirectory,     // the package unpacked in place: nothing is copied or removed there
    SystemDirectory,      // "/", "/usr/local", "/opt", ..., or one a package of the system ships
    HomeDirectory,        // HOME or a home of the password database
    HoldsPackage,         // a directory the package directory lies in
    OtherUsers,           // a directory on the way that neither root nor this user owns
    WritableByAll,        // a directory on the way that every user may write
    GroupWritable,        // a directory on the way whose group holds another user who may write it
    AclWritable,          // a directory on the way whose access ACL lets another user write it
    DanglingLink,         // a link on the way that leads nowhere yet
    ForeignEntry,         // install: an entry that no install makes
    NoTouchConfiguration, // uninstall: no "zrvtsc.conf" in it, so no install made it
};

struct InstallDirectory {
    QString path;             // resolved: the path every step acts on
    InstallVerdict verdict = InstallVerdict::Accepted;
    QString subject;          // the path the verdict speaks of; for ForeignEntry the first entry
    QStringList foreign;      // ForeignEntry: every entry that no install makes
    bool throughLink = false; // Install= names a link to the directory
};

// What the verdict says of its subject, "%1" standing for it: a source text
// of the window's translation context, "" for Accepted.
const char *verdictText(InstallVerdict verdict);

// What judged's verdict says, as a sentence without its full stop; every
// foreign entry is named, up to ten and how many more. translated: through
// the window's translation, else the source text as printed.
QString verdictSentence(const InstallDirectory &judged, bool translated);

// path as install and uninstall act on it: the part of it that exists
// resolved by the system (links, "." and ".."), the names after it, not made
// yet, joined as they stand. Relative paths are taken from the current
// directory. Empty when "." or ".." follows a name that does not exist.
QString resolvedPath(const QString &path);

// Judges install for an install, for which packageDir's files would become
// names (relative, a directory's ending in "/"). In this order: the package
// directory itself (nothing is copied); a system directory, a home, or a
// directory holding the package directory, by where install leads and by
// where a link at its last name stands; then the way: every directory
// holding a link that install, as written, goes through, and every directory
// from "/" down to where it leads (or to its nearest existing parent), must
// be root's or this user's, and no other user may write it, by its mode, its
// group or its access ACL; last, an existing directory may hold nothing but
// such names (see foreignEntries).
InstallDirectory judgeForInstall(const QString &install, const QString &packageDir, const QStringList &names);

// Judges install for an uninstall, by the same rules up to the names; then it
// must directly hold "zrvtsc.conf" as a regular file, as every install leaves
// it. Only meaningful for an existing directory.
InstallDirectory judgeForUninstall(const QString &install, const QString &packageDir);

// The entries of installDir, as paths, that no install of names would have
// made: other names, links, a file where the install makes a directory or the
// other way round, and entries of another user, sorted by name; a foreign
// directory stands for all it holds. Empty when installDir is missing or holds
// nothing but such names: an earlier install, whole or cut short.
QStringList foreignEntries(const QString &installDir, const QStringList &names);
