// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// PNG pictures of colour numbers, written with libpng as 4-bit palette
// images whose index is the colour number (the standard 16 colours). Every
// file goes through a temporary file beside it, renamed over the target, so
// that a reader sees the old picture or the new one, never half of one; a
// file already at the target is replaced only when it is a PNG picture.
#include <cstdint>
#include <string>

#include "platform/files/safefile.h"

namespace vx {

// A PNG picture, by its signature: what a picture's target may hold.
extern const safekind pngkind;

// Writes width x height colour numbers (row by row, low 4 bits used). The
// target is checked first (safereplaceable with pngkind). On failure the old
// file stays and err says what went wrong, naming the file.
bool pngwrite(const char* path, const uint8_t* pixels, int width, int height, std::string* err);

}  // namespace vx
