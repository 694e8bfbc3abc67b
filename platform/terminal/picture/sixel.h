// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scope's frame as a sixel picture, and the presenter that writes it to
// a terminal that shows sixel graphics.
#include <cstdint>
#include <string>

#include "platform/graphics/present.h"

namespace vx {

// The presenter row "sixel".
extern const presenter sixelpresenter;

// The largest scale a real screen has room for (2560 x 1920): a terminal
// that reports more never gets a picture of gigabytes.
constexpr int sixelmaxscale = 4;
// The largest whole factor at which the frame fits in pxw x pxh pixels
// with one text row of cellh pixels left below it (a picture that reached
// the last row would scroll the screen); at least 1, at most sixelmaxscale.
int sixelscale(int pxw, int pxh, int cellh);
// Where the strip's lines (frame.h) go below a sixel picture at scale that
// begins top text rows down, in a terminal of rows text rows cellh pixels
// high: from the first row the picture leaves free (returned, 0-based), as
// many of want lines as fit there with the last row still free, as
// sixelscale leaves it; 0 lines (nlines) when the cell size is not known.
int sixelstrip(int scale, int cellh, int rows, int want, int* nlines, int top = 0);
// Whether the frame at scale 1 fits in pxw x pxh pixels with one text row
// of cellh pixels left below it. A size not known (0) is taken to fit.
bool sixelfits(int pxw, int pxh, int cellh);

// The terminal as the choice of the sixel picture sees it: whether its
// answer at start named sixel graphics, whether it answered at all, and its
// area in pixels with the height of one text row (0 when unknown).
struct sixelterm {
    bool sixel, answered;
    int pxw, pxh, cellh;
};
// Why the sixel picture is not the one for that terminal, or "" when it
// is. Left to the automatic choice (automatic true), sixel is taken only
// where the terminal named it and the picture fits at scale 1; asked for
// by name it is always taken.
std::string sixelrefusal(const sixelterm& t, bool automatic);

// Said once after the terminal is given back when a picture was drawn in a
// terminal too small for it (sixel asked for by name); nullptr otherwise.
const char* sixelnote();

// Encodes the frame (graphheight rows of graphwidth colour numbers), each
// pixel scale x scale, as one sixel picture in the 16 colours, and appends
// it to out. Allocates nothing once out has the room; false with err for a
// scale above 16.
bool sixelencode(const uint8_t* frame, int scale, std::string* out, std::string* err);

}  // namespace vx
