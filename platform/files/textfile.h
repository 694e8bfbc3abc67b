// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text files in the current directory, as the configuration file needs them.
// A file is written beside its final name and moved over it only when every
// write, the flush and the close succeeded, so the old file is never lost.
#include <cstddef>

#include "platform/files/safefile.h"

namespace vx {

struct textfile;  // opaque

// Opens name for reading; nullptr when it cannot be opened (missing,
// unreadable, or not a regular file: a directory or a FIFO is refused rather
// than read or waited on).
textfile* textfileopen(const char* name);
// Reads the next line, at most size - 1 characters up to and including the
// line break, NUL-terminated. "\n", "\r\n" and a lone "\r" each end a line
// and are stored as one "\n". False at end of file.
bool textfilereadline(char* line, size_t size, textfile* f);

// Starts writing a new version of name; nullptr, with errno set, when it
// cannot be created (the directory cannot be written, or an existing name
// cannot be written or is not a regular file). A name that is a symbolic
// link is written through: the new version replaces the file the link leads
// to and the link stays; a link that leads nowhere or round in a loop is
// refused (ENOENT, ELOOP). The new version keeps the old one's permissions.
textfile* textfilecreate(const char* name);
// The words of a failure of textfilecreate or textfilecommit with errno
// err: its strerror, but "not a regular file" when the name holds a FIFO, a
// device or a socket (which the system's words, "Invalid argument", would
// not say).
const char* textfilewhy(int err);
// Formatted write; a failure is remembered and reported by textfilecommit.
void textfileprintf(textfile* f, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Flushes, closes and moves the new version over name. False when any write,
// the flush, the close or the move failed, with errno set; the old file then
// keeps its contents and the new version is removed.
bool textfilecommit(textfile* f);
// Closes a file opened for reading; given a new version that is still being
// written, drops it and leaves the old file as it was.
void textfileclose(textfile* f);

// Test seam: makes every later write version fail at one step, as an
// unwritable directory (create) or a full disk (write, flush) would, with the
// matching error. safestep::none ends it.
void textfilefailat(safestep step);

}  // namespace vx
