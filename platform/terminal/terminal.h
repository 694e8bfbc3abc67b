// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The terminal console (ncurses): the terminal taken at start and given back
// on the way out. While it is in use the screen model is drawn there and its
// keys go to the key queue.
#include <string>

namespace vx {

// Takes the terminal: ncurses in cbreak mode, no echo, keypad keys, a short
// escape delay, the missing key sequences taught. False with err when the
// terminal cannot be started.
bool termstart(std::string* err);
// Gives the terminal back as it was (echo, line mode, cursor). Safe to call
// more than once and from an atexit or terminate path.
void termstop();
// True while ncurses owns the terminal.
bool termactive();

}  // namespace vx
