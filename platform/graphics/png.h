#pragma once
// PNG pictures of colour numbers, written with libpng as 4-bit palette
// images whose index is the colour number (the standard 16 colours). Every
// file goes through a temporary file beside it, renamed over the target, so
// that a reader sees the old picture or the new one, never half of one.
#include <cstdint>
#include <string>

namespace vx {

// Writes width x height colour numbers (row by row, low 4 bits used). On
// failure the old file stays and err says what went wrong, naming the file.
bool pngwrite(const char* path, const uint8_t* pixels, int width, int height, std::string* err);

}  // namespace vx
