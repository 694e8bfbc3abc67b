// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Terminal keys to the values of a PC keyboard BIOS (scan code * 256 +
// character code). A plain table, so it is checked without a terminal.
#include "platform/console/keys.h"

namespace vx {

// An ncurses key code (KEY_F(n), KEY_UP, ...) or one of the codes that
// terminal.cpp gives the sequences below; 0 for a key with no PC value.
int keymapcode(int cursescode);

// The ncurses code of a key by name, so that tests can name keys without
// including ncurses: "F1".."F63", "UP", "DOWN", "LEFT", "RIGHT", "HOME",
// "END", "PPAGE", "NPAGE", "IC", "DC", "BACKSPACE", "ENTER", "BTAB",
// "RESIZE", and Shift with the cursor keys "SR", "SF", "SLEFT", "SRIGHT".
// -1 for an unknown name.
int cursescode(const char* name);

// Escape sequences that many terminals send but their terminfo entries often
// lack; the terminal backend teaches the missing ones to ncurses with
// define_key under the code keyseqbase + index.
struct keyseq {
    const char* seq;
    int pc;
};
extern const keyseq keyseqtable[];
extern const int keyseqcount;
// The first ncurses code used for keyseqtable (above every code ncurses defines).
int keyseqbase();

// The PC value of an escape sequence in the table, or 0.
int keymapseq(const char* seq);

}  // namespace vx
