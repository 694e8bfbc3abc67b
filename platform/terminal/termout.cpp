// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal's screen for the pictures: its size, and output in one piece.
#include "platform/terminal/termout.h"

#include <curses.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files/fdwrite.h"
#include "platform/process/fresh.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/termquery.h"

namespace vx {

bool termsize(int* cols, int* rows, int* pxw, int* pxh) {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
        return false;
    *cols = ws.ws_col;
    *rows = ws.ws_row;
    if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
        *pxw = ws.ws_xpixel;
        *pxh = ws.ws_ypixel;
    } else {
        // The cells are as big as at start; only their number changed.
        int cw, ch;
        termcellpixels(&cw, &ch);
        *pxw = cw * ws.ws_col;
        *pxh = ch * ws.ws_row;
    }
    return true;
}

bool termrawwrite(const char* data, size_t n) {
    if (!termactive()) return false;
    // Whatever ncurses has buffered goes first, so that the bytes land
    // where the screen is as ncurses left it.
    refresh();
    std::fflush(stdout);
    return writeall(STDOUT_FILENO, data, n);
}

namespace {

// ncurses' output is caught in this file while it refreshes (standard output
// points at it for that long) and goes to the terminal in one write after.
int catchfd = -1;
bool catchbroken = false;

// A resize that lands while the output is caught is taken by ncurses inside
// that refresh, which asks standard output, the catch file then, for the
// size: it keeps the old one and the resize would be lost until the next.
// After each caught refresh the terminal's own size is compared with
// ncurses' and given to it when they differ; ncurses then reports the resize
// as a key, as for any other.
void syncsize() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
    if (ws.ws_row != LINES || ws.ws_col != COLS) resizeterm(ws.ws_row, ws.ws_col);
}

}  // namespace

void termrefresh() {
    if (!termactive()) return;
    std::fflush(stdout);
    if (catchfd < 0 && !catchbroken) {
        catchfd = memfd_create("vellox-refresh", MFD_CLOEXEC);
        if (catchfd < 0) catchbroken = true;
    }
    int tty = catchbroken ? -1 : dup(STDOUT_FILENO);
    if (tty < 0 || dup2(catchfd, STDOUT_FILENO) < 0) {
        // Nowhere to catch it: ncurses writes as it would.
        if (tty >= 0) close(tty);
        catchbroken = true;
        refresh();
        return;
    }
    refresh();
    std::fflush(stdout);
    bool back = dup2(tty, STDOUT_FILENO) >= 0;
    close(tty);
    if (!back) {
        std::fprintf(stderr, "vellox: cannot give standard output back: %s\n",
                     std::strerror(errno));
        return;
    }
    // Read back what was caught and send it in one piece; the file is
    // emptied for the next picture.
    static char buf[1 << 18];
    off_t n = lseek(catchfd, 0, SEEK_CUR);
    off_t at = 0;
    while (at < n) {
        ssize_t r = pread(catchfd, buf, sizeof buf, at);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        if (!writeall(STDOUT_FILENO, buf, size_t(r))) break;
        at += r;
    }
    if (ftruncate(catchfd, 0) != 0 || lseek(catchfd, 0, SEEK_SET) != 0) {
        close(catchfd);
        catchfd = -1;
    }
    syncsize();
}

namespace {

// The catch file is made again at the next picture.
void resettermout() {
    if (catchfd >= 0) close(catchfd);
    catchfd = -1;
    catchbroken = false;
}

[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "termout", resettermout);

}  // namespace

}  // namespace vx
