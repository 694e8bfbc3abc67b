// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The process's one SDL window, which shows a 640 x 480
// picture of colour numbers, and below it the strip's text rows while the
// strip is on (stripheight()), and a screen's bar above it and foot below
// the strip (textscreen.h: barheight(), belowheight(): the rows kept when
// the window opens, and the window's size follows them when a screen keeps
// others), at the largest whole scale that fits, centred on black. Over the
// frame it gives the mouse to a screen that takes it (graph.h). The scope's presenter (when the
// console is the terminal) and the window console both show their pictures
// through it.
#include <cstdint>
#include <string>

namespace vx {

// True when the environment names a display server (DISPLAY, WAYLAND_DISPLAY
// or an SDL_VIDEODRIVER of the user's choice).
bool windowreachable();

// Starts SDL's video on a display server that answers. SDL's own fallbacks
// without a display (its offscreen and dummy drivers) are refused unless
// SDL_VIDEODRIVER names them: they would show nothing anywhere. False with
// err naming the display when no server answers.
bool windowvideo(std::string* err);
// Opens the window (video started first); true at once when it is open.
bool windowopen(std::string* err);
bool windowisopen();
void windowclose();
// True once the display server went away under the window (its connection
// broke): the window shows nothing more, takes no more events, and no new
// one opens.
bool windowserverlost();
// "the display server went away (DISPLAY=...)", for the messages.
std::string windowlostwhy();
// The X11 window id, 0 without a window or on another display system.
unsigned long windowxid();
// The descriptor of the window's connection to its X server (readable when
// an event comes), -1 without a window, after the server went away, or on
// another display system.
int windowconnection();

// Shows the picture: frame (graphheight rows of graphwidth colour numbers),
// above it the bar's rows from above (barheight() rows of graphwidth), and
// below it the strip's and the foot's from below (belowheight() rows);
// nullptr: black. Only what changed since the last picture, or all of it
// when the window was exposed, resized or asked to by windowrepaint.
void windowpaint(const uint8_t* frame, const uint8_t* above, const uint8_t* below);
// The same when nothing outside the part of x, y and w x h pixels of the
// frame can have changed since the last picture (a cursor's blink): only
// the tiles it touches are looked at.
void windowpaintpart(const uint8_t* frame, const uint8_t* above, const uint8_t* below, int x, int y,
                     int w, int h);
void windowrepaint();
// True when the whole picture must be shown again (exposed or resized).
bool windowstale();

// Handles the window's events: keys go to keypush; closing the window runs
// the close action (nullptr: Esc is pushed, so the scope closes).
void windowevents();
void windowonclose(void (*action)());
// On: Ctrl+C typed in the window is SIGINT, as in a terminal; off: a key.
void windowctrlc(bool signal);
// Sleeps until the window has an event or ms pass.
void windowwait(int ms);

// The whole-number scale and the picture's place for a window of w x h
// pixels: the largest scale at which a picture 640 wide and height high (the
// frame, and the strip's rows when they are shown) fits (at least 1),
// centred.
struct windowfit {
    int scale, x, y;
};
windowfit fitframe(int w, int h, int height);

}  // namespace vx
