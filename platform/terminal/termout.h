// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The terminal's screen as the pictures drawn into it (platform/terminal/
// picture) use it: hiding the text screen while a picture fills the
// terminal, its size, and sending output in one piece.
#include <cstddef>

namespace vx {

// Off while something else (the scope picture) fills the terminal: printing
// still goes to the screen model but is not drawn. On again redraws the
// text screen whole.
void termtextvisible(bool on);
// Whether the text model is being drawn (see termtextvisible).
bool termtextshown();
// Counts the resizes seen so far. While the text is invisible a picture
// compares it with its last value and redraws itself.
unsigned termresizecount();

// The terminal's size now: cells, and pixels (0 x 0 when neither the kernel
// nor the terminal's answer at start tells). False when unknown.
bool termsize(int* cols, int* rows, int* pxw, int* pxh);
// Sends what changed on ncurses' screen in one write to the terminal,
// rather than the many small writes ncurses makes of a refresh (one for
// every run of changed cells): the pictures' output. A resize that came
// meanwhile is handed to ncurses afterwards, so none is lost.
void termrefresh();
// Writes bytes straight to the terminal, after what ncurses has buffered,
// in one go. False when the terminal is not in use or the write failed.
bool termrawwrite(const char* data, size_t n);

}  // namespace vx
