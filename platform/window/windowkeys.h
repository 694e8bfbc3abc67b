// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keys typed in an SDL window, as the values a PC keyboard BIOS gives (scan
// code * 256 + character code), so that the window's keys reach the console
// exactly as the terminal's do.

namespace vx {

// The BIOS value of a key pressed in the window, from its SDL key code and
// modifier state; 0 when the key gives no value of its own (plain printable
// characters arrive as text, see windowtextbios).
int windowkeybios(int sym, unsigned mod);
// The BIOS value of a typed printable ASCII character (US layout scan
// code * 256 + character), 0 for anything else.
int windowtextbios(int ch);

}  // namespace vx
