#pragma once
// The terminal backend of the console (ncurses). Other platform code that
// draws into the terminal (the graphics presenter) coordinates through here.

namespace vx {

// True while ncurses owns the terminal.
bool termactive();

// Off while something else (the scope picture) fills the terminal: printing
// still goes to the screen model but is not drawn. On again redraws the
// text screen whole.
void termtextvisible(bool on);

}  // namespace vx

// ---- the console backend's side (platform files only) ----------------------
#include <string>

namespace vx {

// Takes the terminal: ncurses in raw mode, no echo, keypad keys, a short
// escape delay, the missing key sequences taught. False with err when the
// terminal cannot be started.
bool termstart(std::string* err);
// Gives the terminal back as it was (echo, line mode, cursor). Safe to call
// more than once and from an atexit or terminate path.
void termstop();
// Draws the screen model when it changed since the last draw (and the text is
// visible); the terminal is up to date afterwards.
void termdraw();
// Moves every key the terminal has ready into the key queue; never waits.
void termpoll();
// Sleeps until the terminal has input, a signal arrives, or ms pass (ms < 0:
// no timeout).
void termwait(int ms);
// Counts the resizes seen so far. While the text is invisible the graphics
// presenter compares it with its last value and redraws itself.
unsigned termresizes();
// Whether the text model is being drawn (see termtextvisible).
bool termtextshown();

}  // namespace vx

// ---- what the terminal told about itself at start (termquery.cpp) ---------
#include <cstddef>

namespace vx {

// True when the terminal's answer to the device attributes query at start
// named sixel graphics (attribute 4).
bool termsixel();
// True when it answered at all, in time.
bool termanswered();
// The terminal's size now: cells, and pixels (0 x 0 when neither the kernel
// nor the terminal's answer at start tells). False when unknown.
bool termsize(int* cols, int* rows, int* pxw, int* pxh);
// Sends what changed on ncurses' screen in one write to the terminal,
// rather than the many small writes ncurses makes of a refresh (one for
// every run of changed cells): the graphics presenter's pictures.
void termrefresh();
// Writes bytes straight to the terminal, after what ncurses has buffered,
// in one go. False when the terminal is not in use or the write failed.
bool termrawwrite(const char* data, size_t n);

// Asks the terminal on out, answering on in (both a terminal, not yet taken
// by ncurses), and waits at most 100 ms for the answer.
void termquery(int in, int out);
// The keys typed before the answer came, as bytes, for the key reader;
// given once.
int termtypeahead(const unsigned char** bytes);
// True while an answer that did not come in time may still arrive; the
// key reader drops it, and calls termlateanswerseen when it did.
bool termlateanswer();
void termlateanswerseen();

// Reads the terminal's answers byte by byte: control sequences ESC [ ...
// with an optional '?' and numbers split by ';'.
constexpr int answermaxparams = 16;
struct answerscan {
    int state = 0;
    bool priv = false;
    int nparams = 0;
    int cur = -1;
    int params[answermaxparams] = {};
    bool gotda = false;    // a device attributes answer was read
    bool sixel = false;    // ... and it named sixel graphics
    int pxw = 0, pxh = 0;  // the window size in pixels, when it was told
};
// What a byte did: not part of a sequence; inside one; ended a device
// attributes answer; ended a window size answer; ended some other sequence
// (or broke one off). A
// value above 255 (an ncurses key code) breaks a sequence off.
enum { answernone, answerbusy, answerda, answersize, answerother };
int answerfeed(answerscan* s, int ch);

}  // namespace vx
