// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal backend of the console: ncurses draws the screen model and
// reads the keys, which go into the key queue as PC BIOS values.
#include "platform/terminal/terminal.h"

#include <curses.h>
#include <poll.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>

#include "platform/console/keyboard.h"
#include "platform/console/screen.h"
#include "platform/process/clock.h"
#include "platform/process/fresh.h"
#include "platform/process/signals.h"
#include "platform/terminal/keymap.h"
#include "platform/terminal/termhold.h"
#include "platform/terminal/termlocale.h"
#include "platform/terminal/termout.h"
#include "platform/terminal/termquery.h"

namespace vx {

namespace {

SCREEN* term = nullptr;
bool active = false;
bool textshown = true;
bool dirty = true;  // redraw whole at the next termdraw
uint64_t drawngen = 0;
unsigned resizes = 0;
termios saved{};
bool havesaved = false;
std::terminate_handler oldterminate = nullptr;

// Esc alone must reach the program at once; 25 ms is still long enough for
// the bytes of an escape sequence over a slow ssh link to arrive together.
constexpr int escdelayms = 25;

const char notice[] = "vellox needs an 80 x 25 terminal";

void onterminate() {
    termstop();
    if (oldterminate != nullptr) oldterminate();
    std::abort();
}

void atexitstop() { termstop(); }

// The text screen as plain lines on standard output, down to its last row
// that holds something, with no trailing blanks.
void printtext() {
    int last = -1;
    for (int r = 0; r < scrrows; ++r) {
        const char* line = scrline(r);
        for (int c = 0; c < scrcols; ++c)
            if (line[c] != ' ' && line[c] != 0) last = r;
    }
    for (int r = 0; r <= last; ++r) {
        const char* line = scrline(r);
        int n = scrcols;
        while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == 0)) --n;
        for (int c = 0; c < n; ++c) {
            unsigned char ch = static_cast<unsigned char>(line[c]);
            std::putchar(ch >= 0x20 && ch < 0x7f ? ch : ' ');
        }
        std::putchar('\n');
    }
    std::fflush(stdout);
}

// Keys the user typed while the terminal was being asked at start, given
// to the key queue as keys.
void typedkeys();
void termkey(int ch);
// Draws the screen model when it changed since the last draw (and the text
// is visible); the terminal is up to date afterwards.
void termdraw();
// Moves every key the terminal has ready into the key queue; never waits.
void termpoll();
// Sleeps until the terminal has input, a signal arrives, or ms pass (ms < 0:
// no timeout).
void termwait(int ms);

// Teaches ncurses the sequences its terminfo entry lacks. A sequence that is
// already a key, or that clashes with a longer one, is left as it is: its
// code is in the keymap table anyway.
void teachkeys() {
    for (int i = 0; i < keyseqcount; ++i) {
        if (key_defined(keyseqtable[i].seq) != 0) continue;
        define_key(keyseqtable[i].seq, keyseqbase() + i);
    }
}

void pollnow() {
    termdraw();
    termpoll();
}

// The key queue's backend while ncurses owns the terminal.
const keysource termkeys = {pollnow, termwait, nullptr};

// Whatever waits, the text screen is brought up to date first, and while
// the terminal's keys are the program's, what was typed is read as it
// arrives: a key waits in the queue as on a PC, whose keyboard was read as
// it was typed, and ncurses' escape delay counts from when its bytes came,
// not from when the program next looked (an Esc and a letter typed 100 ms
// apart during the voltmeter's conversions are two keys, not Alt+letter).
void drawhook() {
    termdraw();
    if (getkeysource() == &termkeys) termpoll();
}

// The descriptor a long delay watches so that the hook above runs as soon
// as something is typed.
int typedinput() { return active && getkeysource() == &termkeys ? STDIN_FILENO : -1; }

}  // namespace

bool termactive() { return active; }
bool termtextshown() { return textshown; }
unsigned termresizecount() { return resizes; }

bool termstart(std::string* err) {
    if (active) return true;
    // The character type only: numbers are printed and read in the C locale
    // whatever the user's language, but braille cells need a UTF-8 terminal.
    termsetlocale();
    if (tcgetattr(STDIN_FILENO, &saved) == 0) {
        havesaved = true;
    } else {
        if (err) *err = std::string("cannot read the terminal settings: ") + std::strerror(errno);
        return false;
    }
    if (!termaddressable(err)) return false;
    // Before ncurses reads a key, so that the answer never becomes keys.
    termquery(STDIN_FILENO, STDOUT_FILENO);
    term = newterm(nullptr, stdout, stdin);
    if (term == nullptr) {
        if (err) *err = termcannotstart();
        return false;
    }
    set_term(term);
    active = true;
    // ncurses' SIGWINCH handler (installed by newterm) only leaves a note for
    // its next read; a resize that lands just before the key wait sleeps
    // must wake it as well.
    if (!wakeonsignal(SIGWINCH, err)) {
        termstop();
        return false;
    }

    static bool registered = false;
    if (!registered) {
        registered = true;
        if (std::atexit(atexitstop) != 0) {
            termstop();
            if (err) *err = "cannot register the terminal's clean-up";
            return false;
        }
        oldterminate = std::set_terminate(onterminate);
    }
    // cbreak rather than raw: Ctrl+C and Ctrl+\ stay signals, so the user can
    // always get out and the terminal is still restored on the way.
    cbreak();
    noecho();
    nonl();  // Enter comes as '\r', as on a PC
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(escdelayms);
    // One look for the text screen throughout, the terminal's own colours:
    // colour is started here with them as pair 0, so the scope's picture
    // later starting its own colours leaves the text as it was.
    if (has_colors() && start_color() == OK) use_default_colors();
    termhold(saved);
    teachkeys();
    typedkeys();
    textshown = true;
    dirty = true;
    termdraw();
    setkeysource(&termkeys);
    addwaithook(drawhook);
    setwaitinput(typedinput);
    return true;
}

void termstop() {
    if (!active) return;
    active = false;
    // endwin leaves the alternate screen, and the text screen would vanish
    // with it: the last one is printed again where the shell goes on (the
    // menu above the prompt after F10). A terminal without an alternate
    // screen still shows it.
    const char* ca = tigetstr("smcup");
    bool reprint =
        textshown && ca != nullptr && ca != reinterpret_cast<const char*>(-1) && ca[0] != 0;
    if (getkeysource() == &termkeys) setkeysource(nullptr);
    removewaithook(drawhook);
    setwaitinput(nullptr);
    releasewake(SIGWINCH);
    curs_set(1);
    endwin();
    if (term != nullptr) {
        delscreen(term);
        term = nullptr;
    }
    // endwin already gives back echo and line mode; the saved settings cover
    // a terminal description that forgets part of it. A terminal that has
    // gone (hung up, its window closed) takes nothing, and nothing more is
    // said about it or printed to it.
    bool gone = false;
    if (havesaved && tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved) != 0) {
        gone = errno == EIO || errno == ENXIO || errno == ENOTTY || errno == EBADF;
        if (!gone)
            std::fprintf(stderr, "vellox: cannot restore the terminal settings: %s\n",
                         std::strerror(errno));
    }
    if (reprint && !gone) printtext();
    termunhold();
}

void termtextvisible(bool on) {
    if (on == textshown) return;
    textshown = on;
    if (on && active) {
        // Whatever the graphics presenter left is wiped off the terminal.
        clearok(curscr, TRUE);
        dirty = true;
        termdraw();
    }
}

namespace {

void termdraw() {
    if (!active || !textshown) return;
    uint64_t gen = scrgeneration();
    if (!dirty && gen == drawngen) return;
    int rows = LINES;
    int cols = COLS;
    bool small = rows < scrrows || cols < scrcols;
    int showrows = scrrows;
    if (small) showrows = rows - 1 < scrrows ? rows - 1 : scrrows;
    if (showrows < 0) showrows = 0;
    int showcols = cols < scrcols ? cols : scrcols;
    erase();
    for (int r = 0; r < showrows; ++r) {
        const char* line = scrline(r);
        move(r, 0);
        for (int c = 0; c < showcols; ++c) {
            unsigned char ch = static_cast<unsigned char>(line[c]);
            addch(ch >= 0x20 && ch < 0x7f ? ch : ' ');
        }
    }
    if (small && rows > 0) {
        attron(A_REVERSE);
        mvaddnstr(rows - 1, 0, notice, cols);
        attroff(A_REVERSE);
    }
    int cr = scrcursorrow();
    int cc = scrcursorcol();
    if (cr < showrows && cc < showcols) {
        move(cr, cc);
        curs_set(1);
    } else {
        curs_set(0);
    }
    refresh();
    drawngen = gen;
    dirty = false;
}

void termkey(int ch) {
    if (ch == KEY_RESIZE) {
        ++resizes;
        dirty = true;
        termdraw();
        return;
    }
    int v = keymapcode(ch);
    if (v != 0) keypush(v);
}

void typedkeys() {
    const unsigned char* typed = nullptr;
    int n = termtypeahead(&typed);
    for (int i = 0; i < n;) {
        // The longest run of bytes that ncurses knows as a key, else the
        // byte alone: what keypad decoding would have made of them.
        int code = 0, len = 1;
        char seq[17];
        for (int k = 1; k < int(sizeof seq) && i + k <= n && typed[i + k - 1] != 0; ++k) {
            std::memcpy(seq, typed + i, size_t(k));
            seq[k] = 0;
            int c = key_defined(seq);
            if (c > 0) {
                code = c;
                len = k;
            }
        }
        termkey(code > 0 ? code : typed[i]);
        i += len;
    }
}

// After an Esc while the terminal's answers to the query at start are still
// out: an answer is read whole and dropped; anything else is taken as the
// keys it is. The answer comes in one write, so its bytes are there at
// once; the wait for the next one is only the escape delay.
bool droplateanswer() {
    answerscan s{};
    int got[64];
    int n = 0;
    answerscanbyte(&s, 0x1b);
    got[n++] = 0x1b;
    wtimeout(stdscr, escdelayms);
    int r = answerbusy;
    while (r == answerbusy && n < 64) {
        int ch = wgetch(stdscr);
        if (ch == ERR) break;
        got[n++] = ch;
        r = answerscanbyte(&s, ch);
    }
    nodelay(stdscr, TRUE);
    if (r == answerda) {
        termlateanswerdropped();
        return true;
    }
    // The window size answer comes before the attributes one.
    if (r == answersize) return true;
    for (int i = 0; i < n; ++i) termkey(got[i]);
    return false;
}

void termpoll() {
    if (!active) return;
    // A terminal that has gone (its window closed, the link dropped) with
    // SIGHUP ignored reads as nothing, for ever: end as a hang-up would.
    pollfd p = {STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        recordsignal(SIGHUP);
        return;
    }
    // Bounded so that a flood of input cannot keep the caller here.
    for (int i = 0; i < 256; ++i) {
        int ch = wgetch(stdscr);
        if (ch == ERR) break;
        if (ch == 0x1b && termlateanswerdue()) {
            droplateanswer();
            continue;
        }
        termkey(ch);
    }
}

void termwait(int ms) {
    if (!active) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms < 0 || ms > 20 ? 20 : ms));
        return;
    }
    // ms < 0: no timeout at all, until input, a signal or a resize; and a
    // window's display connection beside the terminal (its keys).
    pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
    nfds_t n = 1;
    const int sigfd = signalwakefd();
    if (sigfd >= 0) fds[n++].fd = sigfd;
    if (const int wake = wakeinput(); wake >= 0) fds[n++].fd = wake;
    int r = poll(fds, n, ms);
    if (r < 0) {
        // A signal (a resize or one of ours) ends the wait early; anything
        // else must not turn the wait into a busy loop.
        if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    if (r == 0) return;
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        // The terminal went away without a SIGHUP (a dropped link): end the
        // way a hangup would, rather than spin on a dead descriptor.
        recordsignal(SIGHUP);
    }
    if (sigfd >= 0 && (fds[1].revents & POLLIN)) {
        char buf[64];
        // The pipe is non-blocking: read until it is empty.
        while (read(fds[1].fd, buf, sizeof buf) > 0) {
        }
    }
}

// A fresh start has no terminal console.
[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "terminal", termstop);

}  // namespace

}  // namespace vx
