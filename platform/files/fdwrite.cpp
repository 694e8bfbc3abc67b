// SPDX-License-Identifier: GPL-3.0-or-later
// The write-everything loop.
#include "platform/files/fdwrite.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace vx {

// Pushes a buffer out through repeated writes, and keeps a file of records whole by undoing an
// append that failed. writerecord moves *end only after writeall succeeds, so on failure it still
// marks where to cut.
bool writeall(int fd, const void* data, size_t n) {
    auto p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd pfd = {fd, POLLOUT, 0};
                int r = poll(&pfd, 1, 1000);
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) return false;
                continue;
            }
            return false;
        }
        if (w == 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

bool writerecord(int fd, off_t* end, const void* p, size_t n, bool* cut) {
    *cut = true;
    if (writeall(fd, p, n)) {
        *end += off_t(n);
        return true;
    }
    // The calls that cut may change errno, so the write's is saved. With *end at 100 and 30 of 50
    // bytes written, the file goes from 130 back to 100.
    const int e = errno;
    *cut = ftruncate(fd, *end) == 0 && lseek(fd, *end, SEEK_SET) == *end;
    errno = e;
    return false;
}

}  // namespace vx
