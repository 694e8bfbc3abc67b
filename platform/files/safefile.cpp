// SPDX-License-Identifier: GPL-3.0-or-later
// The temporary file is made by mkstemp: O_EXCL under a random name in the
// target's own directory, so the rename stays on one file system and no
// planted file or symlink can be written through.
#include "platform/files/safefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files/quote.h"
#include "platform/files/writer.h"
#include "platform/process/fresh.h"

namespace vx {

namespace {

// Set by a test on its own thread, read where the files are written (the
// writer's thread too).
std::atomic<safestep> failstep{safestep::none};

// A seam-made failure looks to the caller like the real one.
bool faulted(safestep step, int err) {
    if (failstep != step) return false;
    errno = err;
    return true;
}

bool fail(safefile* f, safestep step) {
    int e = errno;
    safedrop(f);
    f->failed = step;
    errno = e;
    return false;
}

}  // namespace

void safefailat(safestep step) { failstep = step; }

bool safeopen(safefile* f, const char* path) {
    f->fd = -1;
    f->failed = safestep::none;
    f->tmp[0] = 0;
    if (faulted(safestep::create, EACCES)) return fail(f, safestep::create);
    size_t len = std::strlen(path);
    if (len == 0 || len >= sizeof f->path) {
        errno = len == 0 ? ENOENT : ENAMETOOLONG;
        return fail(f, safestep::create);
    }
    std::memcpy(f->path, path, len + 1);
    // What the new version takes over from the old one: lstat, since a
    // symbolic link's mode is no file's (the callers refuse or resolve one).
    struct stat old {};
    const bool replaces = ::lstat(path, &old) == 0 && S_ISREG(old.st_mode);
    // A hidden name beside the target: ".<name>.XXXXXX".
    const char* slash = std::strrchr(path, '/');
    int dirlen = slash ? int(slash - path) + 1 : 0;
    std::snprintf(f->tmp, sizeof f->tmp, "%.*s.%s.XXXXXX", dirlen, path, path + dirlen);
    int fd = ::mkstemp(f->tmp);
    if (fd < 0) {
        f->tmp[0] = 0;
        return fail(f, safestep::create);
    }
    f->fd = fd;
    // The owner first (a change of owner clears the set-id bits), and only
    // as far as the process may give it: root replacing a user's file leaves
    // it the user's; a user in the file's group keeps at least the group.
    if (replaces && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, uid_t(-1), old.st_gid);
    // mkstemp makes the file private; give it the old file's mode, or a
    // new file's.
    if (::fchmod(fd, replaces ? old.st_mode & 07777 : safenewmode()) != 0)
        return fail(f, safestep::create);
    return true;
}

bool safewrite(safefile* f, const void* p, size_t n) {
    if (f->fd < 0) {
        errno = EBADF;
        return fail(f, safestep::write);
    }
    if (faulted(safestep::write, ENOSPC)) return fail(f, safestep::write);
    writerstep(safestep::write);
    const char* c = static_cast<const char*>(p);
    while (n > 0) {
        ssize_t w = ::write(f->fd, c, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return fail(f, safestep::write);
        }
        c += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool safecommit(safefile* f) {
    if (f->fd < 0) {
        errno = EBADF;
        return fail(f, safestep::write);
    }
    writerstep(safestep::flush);
    if (faulted(safestep::flush, ENOSPC) || ::fsync(f->fd) != 0) return fail(f, safestep::flush);
    int fd = f->fd;
    f->fd = -1;
    // close is not retried on EINTR: on Linux the descriptor is gone anyway.
    if (::close(fd) != 0 || faulted(safestep::close, EIO)) return fail(f, safestep::close);
    if (faulted(safestep::move, EACCES) || ::rename(f->tmp, f->path) != 0)
        return fail(f, safestep::move);
    f->tmp[0] = 0;  // it is the file now
    return true;
}

void safedrop(safefile* f) {
    if (f->fd >= 0) ::close(f->fd);
    f->fd = -1;
    // Should the temporary file refuse to go, nothing more can be done; its
    // random hidden name keeps it from ever being taken for the real file.
    if (f->tmp[0]) ::unlink(f->tmp);
    f->tmp[0] = 0;
}

namespace {

// Read while the program is loaded, before any thread of a library runs.
const mode_t newmode = [] {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mode_t(0666 & ~mask);
}();

const char* kindof(mode_t m) {
    if (S_ISDIR(m)) return "a directory";
    if (S_ISLNK(m)) return "a symbolic link";
    if (S_ISCHR(m)) return "a character device";
    if (S_ISBLK(m)) return "a block device";
    if (S_ISFIFO(m)) return "a FIFO";
    if (S_ISSOCK(m)) return "a socket";
    return "not a regular file";
}

}  // namespace

mode_t safenewmode() { return newmode; }

const char* safestepwords(safestep step) {
    switch (step) {
    case safestep::create: return "cannot create a temporary file";
    case safestep::write: return "write failed";
    case safestep::flush: return "sync failed";
    case safestep::close: return "close failed";
    case safestep::move: return "cannot rename the temporary file over it";
    case safestep::none: break;
    }
    return "failed";
}

std::string safefailure(const char* path, safestep step, int err) {
    return "cannot write " + shownword(path ? path : "") + ": " + safestepwords(step) + " (" +
           std::strerror(err) + ")";
}

bool safereplaceable(const char* path, const safekind* kind, char* why, size_t size) {
    struct stat st {};
    // lstat: a symbolic link is refused as itself, whatever it points at,
    // since the rename would put the new file in its place.
    if (::lstat(path, &st) != 0) {
        if (errno == ENOENT) return true;
        std::snprintf(why, size, ": %s", std::strerror(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        std::snprintf(why, size, " is %s, not a regular file", kindof(st.st_mode));
        return false;
    }
    // A file nobody may write is kept as its owner marked it, also for
    // root, whom access() would let through.
    if ((st.st_mode & 0222) == 0 || ::access(path, W_OK) != 0) {
        std::snprintf(why, size, " is a read-only file");
        return false;
    }
    // What it holds, read through a descriptor that is the file looked at
    // (no link followed, no FIFO waited on).
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        std::snprintf(why, size, " cannot be read to see what it holds (%s)", std::strerror(errno));
        return false;
    }
    struct stat opened {};
    const bool same = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                      opened.st_dev == st.st_dev && opened.st_ino == st.st_ino;
    const bool holds = same && kind->holds(fd);
    ::close(fd);
    if (!same) {
        std::snprintf(why, size, " changed while it was looked at");
        return false;
    }
    if (!holds) {
        std::snprintf(why, size, " is not %s (only such a file is replaced)", kind->what);
        return false;
    }
    return true;
}

std::string saferefusal(const char* path, const char* why) {
    const std::string shown = "cannot write " + shownword(path ? path : "");
    return why[0] == ' ' ? shown + ": it" + why : shown + why;
}

bool safetarget(const char* path, const safekind* kind, std::string* err) {
    if (path == nullptr || path[0] == 0) {
        if (err) *err = "no file name";
        return false;
    }
    const std::string shown = shownword(path);
    char why[256];
    if (!safereplaceable(path, kind, why, sizeof why)) {
        if (err) *err = shown + why;
        return false;
    }
    // The directory: the part before the last slash ("/" itself for a name
    // right under the root), or the working directory.
    std::string dir = ".";
    if (const char* slash = std::strrchr(path, '/'))
        dir = slash == path ? std::string("/") : std::string(path, size_t(slash - path));
    auto refuse = [&](const std::string& reason) {
        if (err) *err = shown + reason;
        return false;
    };
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0)
        return refuse(": its directory " + shownword(dir) + " cannot be reached (" +
                      std::strerror(errno) + ")");
    if (!S_ISDIR(st.st_mode)) return refuse(": " + shownword(dir) + " is not a directory");
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        return refuse(": its directory " + shownword(dir) + " cannot be written (" +
                      std::strerror(errno) + ")");
    return true;
}

namespace {
void resetsafefile() { safefailat(safestep::none); }
[[maybe_unused]] const bool fresh = onfresh(freshstage::seams, "safefile", resetsafefile);
}  // namespace

}  // namespace vx
