// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The default graphics font: 8 x 8 pixel characters for printable ASCII
// (0x20 to 0x7E), drawn for this program. Row 0 is the top row; bit 7 of a
// row byte is the leftmost pixel. Capitals and digits stand in rows 0 to 6,
// descenders use row 7, and column 7 stays blank as the gap between
// characters.
#include <cstdint>

namespace vx {

constexpr int fontwidth = 8;
constexpr int fontheight = 8;
constexpr int fontfirst = 0x20;
constexpr int fontlast = 0x7E;

// The eight row bytes of character ch, or nullptr when ch is not printable
// ASCII (such characters are drawn as blank cells).
const uint8_t* fontglyph(int ch);

// The text screen's font (the window console and the text pictures): the
// same characters 8 x 16, derived from the 8 x 8 art when the program is
// compiled: row 0 blank, rows 1 to 14 the 8 x 8 rows 0 to 6 twice each,
// row 15 the descender row once. The sixteen row bytes of character ch, or
// nullptr as above.
constexpr int textfontheight = 16;
const uint8_t* textglyph(int ch);

}  // namespace vx
