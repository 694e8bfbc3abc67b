// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Replacing a file whole. The new version is written to a temporary file
// created beside the target and renamed over it only when every write, the
// sync and the close have succeeded: a reader sees the old file or the new
// one, never half of one, and a full disk or a failing device never costs the
// old file. The new version keeps the mode (and, where the process may give
// it, the owner) of the file it replaces; a new file gets 0666 less the
// umask. Every user says a failed step in the same words (safefailure).
// Nothing here allocates but the messages of a failure and of the start-up
// check, so a picture can be saved after every sweep.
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

// Creates the temporary file beside path, with the mode of the regular file
// path names (its owner and group too, when the process may set them), or
// safenewmode() when there is none. False, with errno set and f->failed =
// create, when it cannot (the directory cannot be written, the name is too
// long, ...).
bool safeopen(safefile* f, const char* path);
// Writes all n bytes. False, with errno set and f->failed = write; the file
// then has to be dropped.
bool safewrite(safefile* f, const void* p, size_t n);
// Syncs, closes and renames the new version over the target. False, with
// errno set and f->failed naming the step, when any of them fails; the
// temporary file is then removed and the target keeps what it held.
bool safecommit(safefile* f);
// The same, but the new version only takes a name that nothing holds: the
// rename refuses to replace anything (a file, a directory, a link), and
// fails with EEXIST, so that two processes writing one numbered series
// never replace each other's files.
bool safecommitnew(safefile* f);
// Gives the new version up: closes and removes it. Harmless on a file that
// was never opened or is already committed.
void safedrop(safefile* f);

// The mode of a new file: 0666 less the umask, which is read once, when the
// program is loaded (reading it means setting it, and a thread creating a
// file meanwhile would get the value set for the read).
mode_t safenewmode();

// The words of a failed step, the same for every file replaced:
// "cannot create a temporary file", "write failed", "sync failed", "close
// failed", "cannot rename the temporary file over it".
const char* safestepwords(safestep step);
// "cannot write PATH: WORDS (the reason err gives)", the path shown as
// shownword shows a word from outside.
std::string safefailure(const char* path, safestep step, int err);

// What a caller writes to its target, so that a file already there is
// replaced only when it holds the same kind of thing: a snapshot replaces a
// picture, never a file that happens to bear the name (as root, nothing else
// would stop it).
struct safekind {
    const char* what;  // for the messages: "a PNG picture"
    // Whether the regular file open for reading on fd, at its start, holds
    // one. It reads from the start and must not close fd.
    bool (*holds)(int fd);
};

// Whether the file at path, if there is one, may be replaced by a new one of
// kind: there is none (or its directory is missing, which the replacement
// then reports), or it is a regular file that can be written and is empty
// (it holds nothing to lose) or holds kind.
// A device, a FIFO, a socket, a directory or a symbolic link would be
// destroyed by the rename, and a read-only file is kept as its owner marked
// it, also for root. False with the reason in why, which names no path and
// starts with " " (" is a FIFO, not a regular file") or with ": " (": Not a
// directory"). Allocates nothing: called before every replacement.
bool safereplaceable(const char* path, const safekind* kind, char* why, size_t size);
// "cannot write PATH: it is a FIFO, ..." for a reason from safereplaceable.
std::string saferefusal(const char* path, const char* why);

// The start-up check of a target: safereplaceable, and a directory that
// exists and can be written. False with err: the path and the reason.
// (Start-up only: err allocates.) The directory's litter is taken away
// first (saferemovelitter).
bool safetarget(const char* path, const safekind* kind, std::string* err);

// The directory of path as the system resolves it (its symbolic links and
// "." and ".." followed: realpath) and the file's name in it, so that two
// spellings of one file compare equal. False when the directory cannot be
// resolved (it does not exist).
bool saferesolve(const char* path, std::string* dir, std::string* name);

// The temporary files of earlier runs in dir that were never renamed (a
// run killed mid-write): removed. A temporary file's name holds the
// process that made it (".NAME.PID.XXXXXX"); only a regular file of such a
// name, of one of the files vellox writes (.csv, .sr, .jsonl, .png,
// VELLOXII.CFG), owned by this user (or root's own), whose process is gone,
// is taken. Returns how many.
int saferemovelitter(const char* dir);

// Test seam: makes every later replacement fail at one step with the error
// that the real failure would give (an unwritable directory, a full disk).
// safestep::none ends it.
void safefailat(safestep step);

}  // namespace vx
