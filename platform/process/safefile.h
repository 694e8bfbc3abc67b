#pragma once
// Replacing a file whole. The new version is written to a temporary file
// created beside the target and renamed over it only when every write, the
// sync and the close have succeeded: a reader sees the old file or the new
// one, never half of one, and a full disk or a failing device never costs the
// old file. Nothing here allocates, so a picture can be saved after every
// sweep.
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace vx {

// The step a replacement failed at (also the test seam's steps).
enum class safestep { none, create, write, flush, close, move };

struct safefile {
    int fd = -1;
    safestep failed = safestep::none;
    char path[4096] = {};
    char tmp[4096 + 16] = {};
};

// Creates the temporary file with the given permissions. False, with errno
// set and f->failed = create, when it cannot (the directory cannot be
// written, the name is too long, ...).
bool safeopen(safefile* f, const char* path, mode_t mode);
// Writes all n bytes. False, with errno set and f->failed = write; the file
// then has to be dropped.
bool safewrite(safefile* f, const void* p, size_t n);
// Syncs, closes and renames the new version over the target. False, with
// errno set and f->failed naming the step, when any of them fails; the
// temporary file is then removed and the target keeps what it held.
bool safecommit(safefile* f);
// Gives the new version up: closes and removes it. Harmless on a file that
// was never opened or is already committed.
void safedrop(safefile* f);

// Whether path names a file a replacement may take the place of: nothing
// yet, or a regular file that can be written, in a directory that exists
// and can be written. A device, a FIFO, a socket, a directory or a symbolic
// link would be destroyed by the rename, and a read-only file is kept as its
// owner marked it. False with err: the path and the reason. (Start-up only:
// err allocates.)
bool safetarget(const char* path, std::string* err);

// Test seam: makes every later replacement fail at one step with the error
// that the real failure would give (an unwritable directory, a full disk).
// safestep::none ends it.
void safefailat(safestep step);

}  // namespace vx
