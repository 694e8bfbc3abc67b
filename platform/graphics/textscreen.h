// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 80 x 25 text screen drawn into a 640 x 480 picture in the 8 x 16 font:
// the one text renderer, for the window console and the text screen's
// pictures alike, and for the strip of measurements below the window's
// picture.
#include <cstdint>

#include "platform/console/screen.h"
#include "platform/graphics/font.h"
#include "platform/graphics/graph.h"

namespace vx {

// The 640 x 400 of the text stand in the middle of the 640 x 480 picture,
// as on a VGA monitor that showed text mode with black bands: one text
// pixel is one frame pixel, so the window's whole-number scale keeps every
// glyph sharp, where stretching 400 rows to 480 would double every fifth row.
constexpr int texttop = (graphheight - scrrows * textfontheight) / 2;
// Light grey on black, the PC's text colours.
constexpr uint8_t textcolor = 7;
// The cursor: an underline over the bottom two rows of its cell.
constexpr int cursortop = textfontheight - 2;

// Draws rows (scrrows lines of scrcols characters each) into frame
// (graphheight rows of graphwidth colour numbers), with the cursor at
// (row, col) when cursor is true.
void drawtext(uint8_t* frame, const char* const* rows, int row, int col, bool cursor);
// One cell (row, col) of such a picture, with or without the cursor: what
// a blink changes. Outside the screen it draws nothing.
void drawcell(uint8_t* frame, int row, int col, char ch, bool cursor);
// The same from the screen model.
void drawscreen(uint8_t* frame, bool cursor);

// The strip (frame.h) as the window shows it below the frame: one text row
// of 16 pixels a line, graphstripreserved() of them, each line from the left
// edge in the text colour on black, the rest of its row black.
constexpr int stripmaxheight = graphstripmaxlines * textfontheight;
int stripheight();  // graphstripreserved() * textfontheight
// Draws it into pixels: stripheight() rows of graphwidth colour numbers.
void drawstrip(uint8_t* pixels);

// A screen's bar above the frame and everything below it (the strip, then
// a screen's foot), laid out the same way: the rows each place keeps, 16
// pixels a row.
constexpr int barmaxheight = graphbarmaxlines * textfontheight;
constexpr int belowmaxheight = (graphstripmaxlines + graphfootmaxlines) * textfontheight;
int barheight();                  // graphrowsreserved(bar) * textfontheight
int belowheight();                // stripheight() and graphrowsreserved(foot) rows more
void drawbar(uint8_t* pixels);    // barheight() rows of graphwidth
void drawbelow(uint8_t* pixels);  // belowheight() rows of graphwidth

}  // namespace vx
