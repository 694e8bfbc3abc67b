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
// Sleeps until the terminal has input, a signal arrives, or ms pass.
void termwait(int ms);
// Counts the resizes seen so far. While the text is invisible the graphics
// presenter compares it with its last value and redraws itself.
unsigned termresizes();
// Whether the text model is being drawn (see termtextvisible).
bool termtextshown();

}  // namespace vx
