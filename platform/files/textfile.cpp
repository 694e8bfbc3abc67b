// SPDX-License-Identifier: GPL-3.0-or-later
// Text files for the configuration file. Reading goes through a small buffer
// of our own so that any line end ("\n", "\r\n", a lone "\r") ends a line and
// no byte of the file, NUL included, can make a read run past its buffer.
// Writing collects the text in memory and replaces the file whole at the
// commit (safefile), so a full disk or a failing device never costs the old
// file.
#include "platform/files/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files/safefile.h"
#include "platform/process/fresh.h"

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
    safefile out;
};

namespace {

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

}  // namespace

void textfilefailat(safestep step) { safefailat(step); }

textfile* textfileopen(const char* name) {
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

bool textfilereadline(char* line, size_t size, textfile* f) {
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

void textfileclose(textfile* f) {
    if (f == nullptr) return;
    if (f->writing) {
        safedrop(&f->out);  // a new version given up: the old file stays
        delete f;
        return;
    }
    if (f->fd >= 0) closefd(f->fd);
    delete f;
}

namespace {

// The file a new version of name replaces: name itself, or, when name is a
// symbolic link, the file it leads to, so that the new version is written
// beside that file and the link stays. False with errno for a link that
// leads nowhere (ENOENT) or round in a loop (ELOOP).
bool replaced(const char* name, char* target, size_t size) {
    struct stat st;
    if (::lstat(name, &st) != 0 || !S_ISLNK(st.st_mode)) {
        if (std::snprintf(target, size, "%s", name) >= int(size)) {
            errno = ENAMETOOLONG;
            return false;
        }
        return true;
    }
    char resolved[PATH_MAX];
    if (::realpath(name, resolved) == nullptr) return false;
    if (std::snprintf(target, size, "%s", resolved) >= int(size)) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

}  // namespace

namespace {
// The last textfilecreate found something other than a file at the name.
bool notregular = false;
void resettextfile() { notregular = false; }
[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "textfile", resettextfile);
}  // namespace

const char* textfilewhy(int err) {
    return notregular && err == EINVAL ? "not a regular file" : std::strerror(err);
}

textfile* textfilecreate(const char* name) {
    notregular = false;
    char target[PATH_MAX];
    if (!replaced(name, target, sizeof target)) return nullptr;
    // An existing file must be writable by us, as it would have to be to be
    // rewritten in place. It is looked at, not opened: opening a device or
    // a FIFO in its place for writing would act on it.
    struct stat st;
    if (::stat(target, &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            notregular = !S_ISDIR(st.st_mode);
            errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            return nullptr;
        }
        if (::access(target, W_OK) != 0) return nullptr;
    } else if (errno != ENOENT) {
        return nullptr;
    }
    textfile* f = new textfile;
    f->writing = true;
    // The new version takes over the old one's permissions (safeopen).
    if (!safeopen(&f->out, target)) {
        int e = errno;
        delete f;
        errno = e;
        return nullptr;
    }
    return f;
}

void textfileprintf(textfile* f, const char* fmt, ...) {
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

bool textfilecommit(textfile* f) {
    if (f == nullptr) return false;
    if (f->failed) errno = EOVERFLOW;  // a formatted piece did not fit
    bool ok =
        !f->failed && safewrite(&f->out, f->text.data(), f->text.size()) && safecommit(&f->out);
    int e = errno;
    safedrop(&f->out);  // nothing left to drop once committed
    delete f;
    errno = e;
    return ok;
}

}  // namespace vx
