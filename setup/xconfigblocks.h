// The installer changes the X server configuration file and "/etc/rc.local"
// only through script blocks: whole lines from a start marker line to an end
// marker line, both included. Markers are compared as whole lines, exactly.
#pragma once

// Tested in this order; new blocks are written with the last pair, the two
// older ones are only recognised so that their blocks are removed.
extern const char *const scriptStartMarkers[3];
extern const char *const scriptEndMarkers[3];

// The header line of the section that receives the input device references.
extern const char serverLayoutHeader[]; // "Section \"ServerLayout\""

// Rewrites fileName without its script blocks (any start marker opens a
// block, any end marker closes it; a lone end marker is dropped too). A start
// marker that no end marker follows is dropped but the lines after it are
// kept. false, with the file untouched and errno saying why, when it cannot
// be read or replaced.
bool removeScriptBlocks(const char *fileName);

// Rewrites the X server configuration file fileName with a block of input
// device references before the first "EndSection" line after every header
// line, and the input device sections of the touch screen (and its mouse,
// with imouse over USB) appended at the end; over UART the serial port is
// probed for the device line. A missing file is created with the sections
// alone; one that exists but cannot be read is left unchanged (false).
bool insertScriptBlocks(const char *header, const char *fileName);

// removeScriptBlocks and then insertScriptBlocks on the X server
// configuration file, with the same lines printed and the same content left,
// but worked out in memory and written once: a file that ends as it was is
// not written at all and keeps its inode, on which the X input driver keys
// its calibrating semaphore. false, with errno saying why, when it cannot be
// read or replaced.
bool replaceScriptBlocks(const char *header, const char *fileName);
