// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scope's frame as a picture of terminal cells: Unicode braille, 2 x 4
// dots a cell, in the 16 colours, with the surface's kept texts printed as
// characters; and the presenter that draws it into the terminal.
#include <cstdint>

#include "platform/graphics/present.h"

namespace vx {

// The presenter row "terminal".
extern const presenter braillepresenter;

// One terminal cell of the picture: its eight braille dots (bit values of
// the Unicode braille block, U+2800 + dots) and the colour number that most
// of its lit pixels have (0 when none is lit).
struct braillecell {
    uint8_t dots;
    uint8_t color;
};

// The picture never uses more than half the frame's resolution.
constexpr int braillemaxcols = 320 / 2;
constexpr int braillemaxrows = 240 / 4;

// Maps the whole frame onto cols x rows cells (1..braillemaxcols,
// 1..braillemaxrows), row by row into out. Each dot stands for a region of
// the frame and is lit when any pixel in it is not 0, so single-pixel
// dots and one-pixel grid lines never fall between samples. With the
// surface's pixel kinds (graphkinds), the pixels of kept texts are left out,
// since the presenter prints those texts as characters, and a cell that
// holds dots takes the colour most of its dots have: a trace crossing the
// grid shows in its own colour; a cell with an overlay's marks (pixmark) and
// no dot takes theirs, so a cursor shows in its colour across the grid.
// Without kinds (nullptr) every pixel counts alike.
void braillemap(const uint8_t* frame, int cols, int rows, braillecell* out,
                const uint8_t* kinds = nullptr);

// One cell of the terminal picture as it is written: a character (a Unicode
// code point) in a colour number, always on black.
struct termcell {
    uint32_t ch;
    uint8_t color;
};

// The terminal picture of cols x rows cells: the braille cells of frame
// (with kinds, as braillemap takes them), or without a UTF-8 terminal a
// character by how many dots are lit, and over them every text of the frame
// as shown (graphshowntextat: the surface's kept texts and an overlay's),
// oldest first, printed as characters in its colour from
// the cell that holds the middle of its first character, one cell a
// character, cut at the picture's edge. Bytes other than printable ASCII
// show as '?'.
void termpicture(const uint8_t* frame, const uint8_t* kinds, int cols, int rows, bool utf8,
                 termcell* out);

// The rows the strip (frame.h) takes below the picture in a terminal of
// lines rows, when it asks for strip rows: all of them when the picture
// keeps at least brailleleastrows above them, else none, so that an 80 x 25
// terminal keeps the whole of its picture.
constexpr int brailleleastrows = 25;
int braillestrip(int lines, int strip);

}  // namespace vx
