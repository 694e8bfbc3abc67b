// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmarks' pseudo-terminal.
#include "bench/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vxbench {

// A failure part way leaves the descriptors opened so far in the members; close() skips those
// still at -1, so it can clean up after either result.
bool pty::open(std::string* err) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        *err = std::string("no pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    const char* name = ptsname(master);
    slave = name ? ::open(name, O_RDWR | O_NOCTTY) : -1;
    if (slave < 0) {
        *err = std::string("cannot open the pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    // Non-blocking, so that drain()'s read returns at once when nothing has arrived and poll does
    // the waiting.
    int fl = fcntl(master, F_GETFL);
    if (fl < 0 || fcntl(master, F_SETFL, fl | O_NONBLOCK) != 0) {
        *err = std::string("fcntl: ") + std::strerror(errno);
        return false;
    }
    // Text still buffered goes to the old output before descriptor 1 becomes the pseudo-terminal.
    std::fflush(stdout);
    savedin = dup(STDIN_FILENO);
    savedout = dup(STDOUT_FILENO);
    if (savedin < 0 || savedout < 0 || dup2(slave, STDIN_FILENO) < 0 ||
        dup2(slave, STDOUT_FILENO) < 0) {
        *err = std::string("dup: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool pty::resize(int cols, int rows, int pxw, int pxh, std::string* err) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_xpixel = static_cast<unsigned short>(pxw);
    ws.ws_ypixel = static_cast<unsigned short>(pxh);
    if (ioctl(master, TIOCSWINSZ, &ws) != 0) {
        *err = std::string("cannot size the pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    return true;
}

long pty::drain(int ms) {
    long got = 0;
    char buf[65536];
    for (;;) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) {
            got += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Nothing to read for now. The wait starts afresh after each burst: with ms = 20, the call
        // ends once 20 ms pass in silence, and with 0 as soon as a read finds nothing.
        pollfd p{master, POLLIN, 0};
        if (ms <= 0 || poll(&p, 1, ms) <= 0) break;
    }
    bytes += got;
    return got;
}

void pty::drainalways() {
    // Reset before the thread starts, since an earlier close() leaves stop true and the new reader
    // would end at once.
    stop = false;
    readertid = 0;
    reader = std::thread([this] {
        readertid = static_cast<long>(gettid());
        while (!stop) drain(20);
    });
}

void pty::close() {
    // The reader uses master, so it must have ended before the descriptors are closed below.
    if (reader.joinable()) {
        stop = true;
        reader.join();
    }
    // What is still buffered was meant for the pseudo-terminal, so it is flushed before the old
    // output returns.
    std::fflush(stdout);
    if (savedin >= 0 && dup2(savedin, STDIN_FILENO) < 0) std::perror("dup2");
    if (savedout >= 0 && dup2(savedout, STDOUT_FILENO) < 0) std::perror("dup2");
    for (int fd : {savedin, savedout, slave, master})
        if (fd >= 0) ::close(fd);
    // Back to -1, so that a second close() touches no descriptor number that has since been
    // reused.
    savedin = savedout = slave = master = -1;
}

void xtermenv() {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
}

}  // namespace vxbench
