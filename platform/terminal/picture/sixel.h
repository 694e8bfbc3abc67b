#pragma once
// The scope's frame as a sixel picture (libsixel), and the presenter that
// writes it to a terminal that shows sixel graphics.
#include <cstdint>
#include <string>

#include "platform/graphics/present.h"

namespace vx {

// The presenter row "sixel".
extern const presenter sixelpresenter;

// The largest whole factor at which the frame fits in pxw x pxh pixels
// with one text row of cellh pixels left below it (a picture that reached
// the last row would scroll the screen); at least 1.
int sixelscale(int pxw, int pxh, int cellh);
// Where the strip's lines (frame.h) go below a sixel picture at scale, in a
// terminal of rows text rows cellh pixels high: from the first row the
// picture leaves free (returned, 0-based), as many of want lines as fit
// there with the last row still free, as sixelscale leaves it; 0 lines
// (nlines) when the cell size is not known.
int sixelstrip(int scale, int cellh, int rows, int want, int* nlines);
// Encodes the frame (graphheight rows of graphwidth colour numbers), each
// pixel scale x scale, as one sixel picture in the 16 colours, and appends
// it to out. False with err when the encoder failed.
bool sixelencode(const uint8_t* frame, int scale, std::string* out, std::string* err);

}  // namespace vx
