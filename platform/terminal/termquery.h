// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the terminal told about itself at start: asked once for its device
// attributes (whether it shows sixel graphics) and, when the kernel does
// not know, its size in pixels.

namespace vx {

// Asks the terminal on out, answering on in (both a terminal, not yet taken
// by ncurses), and waits at most 100 ms for the answer.
void termquery(int in, int out);

// True when the terminal's answer to the device attributes query at start
// named sixel graphics (attribute 4).
bool termshowssixel();
// True when it answered at all, in time.
bool termanswered();
// Pixels of one text cell, from the pixel size the terminal gave at start
// with the cells it had then; 0 x 0 when unknown.
void termcellpixels(int* w, int* h);

// The keys typed before the answer came, as bytes, for the key reader;
// given once.
int termtypeahead(const unsigned char** bytes);
// True while an answer that did not come in time may still arrive; the
// key reader drops it, and calls termlateanswerdropped when it did.
bool termlateanswerdue();
void termlateanswerdropped();

// Reads the terminal's answers byte by byte: control sequences ESC [ ...
// with an optional '?' and numbers split by ';'.
constexpr int answermaxparams = 16;
// A window size in pixels beyond this, either way, is beyond any real
// screen: such an answer is taken as none.
constexpr int answermaxpixels = 16384;
struct answerscan {
    int state = 0;
    bool priv = false;
    int nparams = 0;
    int cur = -1;
    int params[answermaxparams] = {};
    bool gotda = false;    // a device attributes answer was read
    bool sixel = false;    // ... and it named sixel graphics
    int pxw = 0, pxh = 0;  // the window size in pixels, when it was told
                           // (and no larger than answermaxpixels)
};
// What a byte did: not part of a sequence; inside one; ended a device
// attributes answer; ended a window size answer; ended some other sequence
// (or broke one off). A value above 255 (an ncurses key code) breaks a
// sequence off.
enum : int { answernone, answerbusy, answerda, answersize, answerother };
int answerscanbyte(answerscan* s, int ch);

}  // namespace vx
