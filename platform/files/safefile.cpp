// SPDX-License-Identifier: GPL-3.0-or-later
// The temporary file is made by mkstemp: O_EXCL under a random name in the
// target's own directory, so the rename stays on one file system and no
// planted file or symlink can be written through. Its name holds the
// process's id, so that a later run can tell the litter of a run that was
// killed before its rename from a file another run is writing now.
#include "platform/files/safefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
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
    // A hidden name beside the target: ".<name>.<pid>.XXXXXX".
    const char* slash = std::strrchr(path, '/');
    int dirlen = slash ? int(slash - path) + 1 : 0;
    const int n = std::snprintf(f->tmp, sizeof f->tmp, "%.*s.%s.%ld.XXXXXX", dirlen, path,
                                path + dirlen, long(::getpid()));
    if (n < 0 || size_t(n) >= sizeof f->tmp) {
        f->tmp[0] = 0;
        errno = ENAMETOOLONG;
        return fail(f, safestep::create);
    }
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

namespace {

// The temporary file at the target's name, only where nothing is: a rename
// that refuses to replace, or, on a file system without one (NFS), a hard
// link, which refuses alike, and the temporary name then taken away.
bool movenew(const char* tmp, const char* path) {
    if (::renameat2(AT_FDCWD, tmp, AT_FDCWD, path, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    if (::link(tmp, path) != 0) return false;
    ::unlink(tmp);
    return true;
}

bool commit(safefile* f, bool replace) {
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
    if (faulted(safestep::move, EACCES) ||
        !(replace ? ::rename(f->tmp, f->path) == 0 : movenew(f->tmp, f->path)))
        return fail(f, safestep::move);
    f->tmp[0] = 0;  // it is the file now
    return true;
}

}  // namespace

bool safecommit(safefile* f) { return commit(f, true); }

bool safecommitnew(safefile* f) { return commit(f, false); }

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
    // An empty file holds nothing to lose, whatever it was meant to be.
    const bool holds = same && (opened.st_size == 0 || kind->holds(fd));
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
    // The directory: the part before the last slash ("/" itself for a name
    // right under the root), or the working directory.
    std::string dir = ".";
    if (const char* slash = std::strrchr(path, '/'))
        dir = slash == path ? std::string("/") : std::string(path, size_t(slash - path));
    saferemovelitter(dir.c_str());
    char why[256];
    if (!safereplaceable(path, kind, why, sizeof why)) {
        if (err) *err = shown + why;
        return false;
    }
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

bool saferesolve(const char* path, std::string* dir, std::string* name) {
    const char* slash = std::strrchr(path, '/');
    const std::string d = slash == nullptr ? "."
                          : slash == path  ? "/"
                                           : std::string(path, size_t(slash - path));
    *name = slash == nullptr ? path : slash + 1;
    char* real = ::realpath(d.c_str(), nullptr);
    if (real == nullptr) return false;
    *dir = real;
    std::free(real);
    return true;
}

namespace {

// The names of the files vellox writes, whose temporary files it may take
// away: the name a temporary file was made for ends in one of these.
bool oursname(const char* name, size_t n) {
    static const char* const ends[] = {".csv", ".sr", ".jsonl", ".png"};
    auto endswith = [&](const char* e) {
        const size_t k = std::strlen(e);
        if (n <= k) return false;
        for (size_t i = 0; i < k; ++i) {
            char c = name[n - k + i];
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            if (c != e[i]) return false;
        }
        return true;
    };
    for (const char* e : ends)
        if (endswith(e)) return true;
    return n == 12 && std::strncmp(name, "VELLOXII.CFG", 12) == 0;
}

// The process whose temporary file the name is (".NAME.PID.XXXXXX"), or 0
// when it is no such name.
long litterpid(const char* name) {
    const size_t len = std::strlen(name);
    if (name[0] != '.' || len < 1 + 1 + 1 + 1 + 1 + 6) return 0;
    const char* rand = name + len - 6;
    for (const char* p = rand; *p != 0; ++p)
        if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9')))
            return 0;
    if (rand[-1] != '.') return 0;
    const char* digits = rand - 1;
    while (digits > name && digits[-1] >= '0' && digits[-1] <= '9') --digits;
    if (digits == rand - 1 || digits[-1] != '.' || rand - 1 - digits > 9) return 0;
    if (!oursname(name + 1, size_t(digits - 1 - (name + 1)))) return 0;
    long pid = 0;
    for (const char* p = digits; p < rand - 1; ++p) pid = pid * 10 + (*p - '0');
    return pid;
}

}  // namespace

int saferemovelitter(const char* dir) {
    const int d = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return 0;
    DIR* list = ::fdopendir(d);
    if (list == nullptr) {
        ::close(d);
        return 0;
    }
    int removed = 0;
    while (const dirent* e = ::readdir(list)) {
        const long pid = litterpid(e->d_name);
        // A process that is there (or that this user may not signal) may
        // still be writing it; the id of a process that is gone may have
        // been given to another since, which only keeps the file longer.
        if (pid <= 0 || pid == long(::getpid())) continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        struct stat st {};
        if (::fstatat(d, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        if (::unlinkat(d, e->d_name, 0) == 0) ++removed;
    }
    ::closedir(list);
    return removed;
}

namespace {
void resetsafefile() { safefailat(safestep::none); }
[[maybe_unused]] const bool fresh = onfresh(freshstage::seams, "safefile", resetsafefile);
}  // namespace

}  // namespace vx
