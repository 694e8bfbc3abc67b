#pragma once
// PNG pictures of the graphics frame and of the text screen, written with
// libpng as 4-bit palette images whose index is the colour number (the
// standard 16 colours first). Every file is written to a temporary file in
// the same directory and renamed over the target, so that a reader sees the
// old picture or the new one, never half of one; on failure the old file
// stays and err says what went wrong, naming the file.
#include <cstdint>
#include <string>

namespace vx {

// Writes width x height colour numbers (row by row, low 4 bits used).
bool pngwrite(const char* path, const uint8_t* pixels, int width, int height, std::string* err);

// Whether path may be the target of the automatic snapshots: it is either
// absent or a regular file that may be written (not a device, FIFO, socket,
// symlink or directory, which a rename would replace), and its directory
// exists and may be written. False with err saying why, naming the path.
bool snapshottarget(const char* path, std::string* err);

// The graphics frame as it stands, 640 x 480.
bool snapshotwrite(const char* path, std::string* err);

// The 80 x 25 text screen model (screenrow) as 640 x 400: the graphics font
// with each row doubled into 8 x 16 cells, light grey on black.
bool textsnapshot(const char* path, std::string* err);

}  // namespace vx
