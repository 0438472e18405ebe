// Replacing a file that other programs read (the X input driver, the X server)
// so that a reader sees either the old or the whole new content, never a
// truncated file.
//
// Both functions leave a file that already holds the new content alone (no
// write, the same inode: the X input driver keys its semaphores on the inode
// of "/etc/rc.local" and "/etc/X11/xorg.conf"), and an existing file keeps its
// owner and group. A file that can be written but not replaced (bind-mounted
// onto its path, in a directory that cannot be written, or whose owner a new
// file cannot be given) is rewritten in place instead; should that write
// fail part way, the old content is written back.
#pragma once

#include <cstddef>

// Writes size bytes of data to a new file beside path and renames it over
// path. An existing file keeps its permission bits; a new one gets 0666 less
// the umask. A symbolic link at path stays: the file it names is replaced, or
// made when it does not exist yet, as an open for writing would. Returns 1 on
// success; on failure 0, with errno saying why and the file's bytes and mode
// as they were, unless an I/O error stops a rewrite in place and then the
// write-back of the old content too: 0 all the same, the bytes then part new,
// part old.
int replaceFileContents(const char *path, const char *data, std::size_t size);

// The same, but a file that does not exist yet is made with the permission
// bits newMode (07777 at most) whatever the umask, as an installer makes the
// files it adds to the system.
int replaceFileContentsCreating(const char *path, const char *data, std::size_t size, unsigned newMode);

// The same, but the new content gets the permission bits mode (07777 at most)
// whether or not path existed, as a copy takes those of its source, and it
// takes the place of whatever was at path, a symbolic link included.
int replaceFileContentsWithMode(const char *path, const char *data, std::size_t size, unsigned mode);
