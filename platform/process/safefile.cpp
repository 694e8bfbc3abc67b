// The temporary file is made by mkstemp: O_EXCL under a random name in the
// target's own directory, so the rename stays on one file system and no
// planted file or symlink can be written through.
#include "platform/process/safefile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/process/fresh.h"

namespace vx {

namespace {

safestep failstep = safestep::none;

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

bool safeopen(safefile* f, const char* path, mode_t mode) {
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
    // mkstemp makes the file private; give it the mode the caller chose.
    if (::fchmod(fd, mode) != 0) return fail(f, safestep::create);
    return true;
}

bool safewrite(safefile* f, const void* p, size_t n) {
    if (f->fd < 0) {
        errno = EBADF;
        return fail(f, safestep::write);
    }
    if (faulted(safestep::write, ENOSPC)) return fail(f, safestep::write);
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

bool safetarget(const char* path, std::string* err) {
    auto refuse = [&](const std::string& why) {
        if (err) *err = std::string(path) + why;
        return false;
    };
    if (path == nullptr || path[0] == 0) {
        if (err) *err = "no file name";
        return false;
    }
    struct stat st {};
    // lstat: a symbolic link is refused as itself, whatever it points at,
    // since the rename would put the picture in its place.
    if (::lstat(path, &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return refuse(std::string(" is ") + kindof(st.st_mode) + ", not a regular file");
        // A file nobody may write is kept as its owner marked it, also for
        // root, whom access() would let through.
        if ((st.st_mode & 0222) == 0 || ::access(path, W_OK) != 0)
            return refuse(" is a read-only file");
    } else if (errno != ENOENT) {
        return refuse(std::string(": ") + std::strerror(errno));
    }
    // The directory: the part before the last slash ("/" itself for a name
    // right under the root), or the working directory.
    std::string dir = ".";
    if (const char* slash = std::strrchr(path, '/'))
        dir = slash == path ? std::string("/") : std::string(path, size_t(slash - path));
    if (::stat(dir.c_str(), &st) != 0)
        return refuse(": its directory " + dir + " cannot be reached (" + std::strerror(errno) +
                      ")");
    if (!S_ISDIR(st.st_mode)) return refuse(": " + dir + " is not a directory");
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        return refuse(": its directory " + dir + " cannot be written (" + std::strerror(errno) +
                      ")");
    return true;
}

namespace {
void resetsafefile() { safefailat(safestep::none); }
[[maybe_unused]] const bool fresh = onfresh(freshstage::seams, "safefile", resetsafefile);
}  // namespace

}  // namespace vx
