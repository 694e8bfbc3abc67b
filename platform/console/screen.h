// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 80 x 25 screen model that the console prints into. Nothing here draws
// or reads a terminal; a console backend shows the model.
#include <cstdint>

namespace vx {

constexpr int scrcols = 80;
constexpr int scrrows = 25;

// Blank screen, cursor at the top left.
void scrclear();
// Writes one byte at the cursor with the console's meaning of "\n", "\r",
// "\t" and "\b"; other control bytes are dropped.
void scrput(char c);
void scrwrite(const char* text, int len);
// Moves the cursor back one cell (to column 79 of the row above from column
// 0) and blanks that cell: the echo of Backspace in a typed line.
void scrrubout();
// The 80 characters of row r (not NUL-terminated), r in 0..24.
const char* scrline(int r);
int scrcursorrow();
int scrcursorcol();
// Bumped on every change, so a backend redraws only when something changed.
uint64_t scrgeneration();

}  // namespace vx
