// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The presenter table put together: every device's row, in the order an
// unset VELLOX_DISPLAY tries them.

namespace vx {

// Adds the rows: a desktop window first; with no display server the
// terminal, in sixel graphics when it said it shows them, else in braille.
// Adding them again changes nothing.
void presentersetup();

}  // namespace vx
