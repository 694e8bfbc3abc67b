// Text files for the configuration file. Reading goes through a small buffer
// of our own so that any line end ("\n", "\r\n", a lone "\r") ends a line and
// no byte of the file, NUL included, can make a read run past its buffer.
// Writing collects the text in memory, then writes it to a new file created
// beside the final name, syncs and closes it, and only then renames it over
// the old one: a full disk or a failing device never costs the old file.
#include "platform/process/textfile.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

struct textfile {
    int fd = -1;
    bool writing = false;
    // reading
    char buf[4096];
    size_t pos = 0;
    size_t len = 0;
    bool eof = false;
    // writing
    std::string text;
    bool failed = false;
    std::string name;
    std::string tmpname;
};

namespace {

tstep failstep = tstep::none;

// A seam-made failure looks to the caller like the real one.
bool faulted(tstep step, int err) {
    if (failstep != step) return false;
    errno = err;
    return true;
}

int closefd(int fd) {
    // close is not retried on EINTR: on Linux the descriptor is gone anyway.
    return ::close(fd);
}

// Next byte of the file, or -1 at its end (a read error ends it as well: the
// reader then keeps the values it has).
int nextbyte(textfile* f) {
    if (f->pos == f->len) {
        if (f->eof) return -1;
        ssize_t n;
        do {
            n = ::read(f->fd, f->buf, sizeof f->buf);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            f->eof = true;
            return -1;
        }
        f->pos = 0;
        f->len = static_cast<size_t>(n);
    }
    return static_cast<unsigned char>(f->buf[f->pos++]);
}

int peekbyte(textfile* f) {
    int c = nextbyte(f);
    if (c >= 0) f->pos--;
    return c;
}

void discard(textfile* f) {
    if (f->fd >= 0) closefd(f->fd);
    f->fd = -1;
    // Should the new version refuse to go, nothing more can be done; its
    // random name keeps it from ever being taken for the real file.
    bool gone = f->tmpname.empty() || ::unlink(f->tmpname.c_str()) == 0 || errno == ENOENT;
    (void)gone;
    delete f;
}

bool writeall(int fd, const char* p, size_t n) {
    if (faulted(tstep::write, ENOSPC)) return false;
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

void tfailat(tstep step) { failstep = step; }

textfile* topenread(const char* name) {
    // O_NONBLOCK so that a FIFO in the file's place cannot hold the open;
    // anything that is not a regular file is refused below.
    int fd;
    do {
        fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        closefd(fd);
        return nullptr;
    }
    int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
        closefd(fd);
        return nullptr;
    }
    textfile* f = new textfile;
    f->fd = fd;
    return f;
}

bool tgets(char* line, size_t size, textfile* f) {
    if (size == 0) return false;
    size_t n = 0;
    bool any = false;
    while (n + 1 < size) {
        int c = nextbyte(f);
        if (c < 0) break;
        any = true;
        if (c == '\r') {
            if (peekbyte(f) == '\n') nextbyte(f);
            c = '\n';
        }
        line[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    line[n] = '\0';
    return any;
}

void tclose(textfile* f) {
    if (f == nullptr) return;
    if (f->writing) {
        discard(f);  // a new version given up: the old file stays
        return;
    }
    if (f->fd >= 0) closefd(f->fd);
    delete f;
}

textfile* topenwrite(const char* name) {
    if (faulted(tstep::create, EACCES)) return nullptr;

    // An existing file must be writable by us, as it would have to be to be
    // rewritten in place; its permissions pass on to the new version.
    mode_t mode;
    int fd;
    do {
        fd = ::open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        struct stat st;
        bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (closefd(fd) != 0 || !regular) return nullptr;
        mode = st.st_mode & 07777;
    } else if (errno == ENOENT) {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    } else {
        return nullptr;
    }

    // mkstemp creates the new version with O_EXCL under a random name in the
    // same directory, so the rename stays on one file system and no planted
    // file or symlink can be written through.
    std::string tmp = std::string(name) + ".XXXXXX";
    fd = ::mkstemp(tmp.data());
    if (fd < 0) return nullptr;
    textfile* f = new textfile;
    f->fd = fd;
    f->writing = true;
    f->name = name;
    f->tmpname = tmp;
    if (::fchmod(fd, mode) != 0) {
        discard(f);
        return nullptr;
    }
    return f;
}

void tprintf(textfile* f, const char* fmt, ...) {
    if (f == nullptr || f->failed) return;
    char piece[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(piece, sizeof piece, fmt, ap);
    va_end(ap);
    if (n < 0 || static_cast<size_t>(n) >= sizeof piece) {
        f->failed = true;
        return;
    }
    f->text.append(piece, static_cast<size_t>(n));
}

bool tcommit(textfile* f) {
    if (f == nullptr) return false;
    bool ok = !f->failed && writeall(f->fd, f->text.data(), f->text.size());
    if (ok && (faulted(tstep::flush, ENOSPC) || ::fsync(f->fd) != 0)) ok = false;
    if (ok) {
        int fd = f->fd;
        f->fd = -1;
        if (faulted(tstep::close, EIO)) {
            closefd(fd);
            ok = false;
        } else if (closefd(fd) != 0) {
            ok = false;
        }
    }
    if (ok && (faulted(tstep::move, EACCES) ||
               ::rename(f->tmpname.c_str(), f->name.c_str()) != 0)) {
        ok = false;
    }
    if (ok) {
        f->tmpname.clear();  // it is the file now
        delete f;
        return true;
    }
    discard(f);
    return false;
}

}  // namespace vx
