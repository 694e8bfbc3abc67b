// SPDX-License-Identifier: GPL-3.0-or-later
// What the program holds of the terminal beyond ncurses' modes: flow control
// off, standard error set aside, and the crash step that a fault's signal
// handler runs to give the terminal back.
#include "platform/terminal/termhold.h"

#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files/fdwrite.h"
#include "platform/files/quote.h"
#include "platform/process/fresh.h"
#include "platform/process/signals.h"

namespace vx {

namespace {

// Everything the crash step reads is prepared before it is armed, so that
// the step itself makes async-signal-safe calls only (tcsetattr, write,
// dup2, pread).
termios crashsettings{};
char undo[512];
size_t undolen = 0;
int errsaved = -1;  // standard error as it was
int errfile = -1;   // the temporary file standard error goes to meanwhile
// The terminal itself, for the crash step: standard output points at
// another file while a picture's refresh is caught (termout.cpp), and a
// fault or a late signal may come just then.
int ttyout = -1;

void append(const char* cap) {
    if (cap == nullptr || cap == reinterpret_cast<const char*>(-1)) return;
    size_t n = std::strlen(cap);
    if (n > sizeof undo - undolen) return;
    std::memcpy(undo + undolen, cap, n);
    undolen += n;
}

// Standard error back on its old file, then what was written meanwhile.
void errback() {
    if (errsaved < 0 || errfile < 0) return;
    if (dup2(errsaved, STDERR_FILENO) < 0) return;
    char buf[1024];
    off_t at = 0;
    for (;;) {
        ssize_t r = pread(errfile, buf, sizeof buf, at);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        if (!writeall(STDERR_FILENO, buf, size_t(r))) break;  // nowhere left to tell it
        at += r;
    }
}

void crash() {
    int saved = errno;
    (void)tcsetattr(STDIN_FILENO, TCSANOW, &crashsettings);
    (void)writeall(ttyout >= 0 ? ttyout : STDOUT_FILENO, undo, undolen);
    errback();
    errno = saved;
}

void seterraside() {
    std::fflush(stderr);
    // Unlinked at once by tmpfile: nothing is left behind, whatever the end.
    FILE* f = std::tmpfile();
    if (f == nullptr) return;  // no room for it: messages show as before
    errfile = fcntl(fileno(f), F_DUPFD_CLOEXEC, 3);
    std::fclose(f);
    if (errfile < 0) return;
    errsaved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (errsaved < 0 || dup2(errfile, STDERR_FILENO) < 0) {
        if (errsaved >= 0) close(errsaved);
        close(errfile);
        errsaved = errfile = -1;
    }
}

}  // namespace

std::string termcannotstart() {
    const char* t = std::getenv("TERM");
    return std::string("cannot start the terminal (TERM=") + shownword(t ? t : "") + ")";
}

bool termaddressable(std::string* err) {
    std::string named = termcannotstart();
    TERMINAL* before = cur_term;
    int errret = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &errret) != OK) {
        if (err) *err = named;
        return false;
    }
    const char* cup = tigetstr("cup");
    bool ok = cup != nullptr && cup != reinterpret_cast<const char*>(-1);
    TERMINAL* probe = set_curterm(before);
    del_curterm(probe);
    if (!ok && err) *err = named + ": it cannot move its cursor";
    return ok;
}

void termhold(const termios& saved) {
    termios t;
    if (tcgetattr(STDIN_FILENO, &t) == 0) {
        t.c_iflag &= tcflag_t(~IXON);
        // Told to ncurses as its program mode, so that it keeps it.
        if (tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0) def_prog_mode();
    }
    crashsettings = saved;
    undolen = 0;
    // A fault may come while ncurses is half-way through writing a control
    // sequence; CAN ends it, so that what follows is taken as it stands.
    append("\030");
    append(keypad_local);
    append(exit_attribute_mode);
    append(orig_pair);
    append(cursor_normal);
    // The cursor to the last line, below the text, then the terminal's
    // normal screen back, as endwin leaves it: the shell must not carry on
    // in the alternate screen, whose text vanishes at the next program.
    if (cursor_address != nullptr && LINES > 0) append(tiparm(cursor_address, LINES - 1, 0));
    append(exit_ca_mode);
    append("\r\n");
    seterraside();
    if (ttyout < 0) ttyout = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    setcrashstep(crash);
}

void termunhold() {
    setcrashstep(nullptr);
    if (ttyout >= 0) close(ttyout);
    ttyout = -1;
    std::fflush(stderr);
    errback();
    if (errsaved >= 0) close(errsaved);
    if (errfile >= 0) close(errfile);
    errsaved = errfile = -1;
}

namespace {

[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "termhold", termunhold);

}  // namespace

}  // namespace vx
