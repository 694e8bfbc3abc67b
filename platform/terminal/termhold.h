// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Inside the terminal backend: what the program changes about the terminal
// beyond ncurses' own modes while it holds it, and the crash step that gives
// the terminal back from a fault's signal handler.
#include <termios.h>

#include <string>

namespace vx {

// "cannot start the terminal (TERM=...)", the word escaped as every
// message shows a user's word: the start of every such message.
std::string termcannotstart();

// False with err when the terminal named by TERM cannot move its cursor
// (TERM=dumb, a hard-copy or unknown terminal): the menu would run together
// on one line. Looks at the description only; nothing reaches the terminal.
bool termaddressable(std::string* err);

// Taken once ncurses has set its modes: output flow control off (Ctrl+S
// would freeze the program, F10 and SIGTERM with it, until Ctrl+Q), standard
// error set aside in a temporary file so that what libraries print does not
// land on the text screen, and the crash step armed with the settings
// saved at start and the strings that undo ncurses' modes, the alternate
// screen left last.
void termhold(const termios& saved);

// Given back after endwin: the crash step disarmed, standard error back on
// its old file and what was written to it meanwhile printed there.
void termunhold();

}  // namespace vx
