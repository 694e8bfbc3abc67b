#pragma once
// The key queue that kbhit, getch and bioskey read, whatever the keys come
// from: the terminal, the graphics window, or a test's script.

namespace vx {

// Adds a key by its BIOS value (scan code * 256 + character code).
void keypush(int biosvalue);

}  // namespace vx
