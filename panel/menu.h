// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main menu: the program's entry and its only loop at top level.

namespace vx {

// Builds the decode table, reads the configuration file, then runs the menu
// until F10. Never returns.
[[noreturn]] void main();

// One pass of the menu loop: clear, draw the menu, wait for one key, act on
// it.
void menupass();

}  // namespace vx
