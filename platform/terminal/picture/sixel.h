#pragma once
// The scope's frame as a sixel picture, and the presenter that writes it to
// a terminal that shows sixel graphics.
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
// Encodes the frame (graphheight rows of graphwidth colour numbers), each
// pixel scale x scale, as one sixel picture in the 16 colours, and appends
// it to out. Allocates nothing once out has the room; false with err for a
// scale above 16.
bool sixelencode(const uint8_t* frame, int scale, std::string* out, std::string* err);

}  // namespace vx
