// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads a PNG back for the tests with libpng: the header as the file states
// it, the palette, and the samples with no transformation but the unpacking
// of depths below 8, so that a palette picture's indices stay indices.
#include <png.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vxtest {

struct picture {
    int width = 0, height = 0;
    int type = -1;  // PNG_COLOR_TYPE_..., as the file has it
    int depth = 0;  // bits per sample, as the file has it
    std::vector<png_color> palette;
    size_t rowbytes = 0;
    std::vector<uint8_t> data;  // height rows of rowbytes each
    // The first byte of pixel (x, y): for a palette picture, its index.
    int at(int x, int y) const { return data[size_t(y) * rowbytes + size_t(x)]; }
};

// False when the file is missing or not a readable PNG, with the reason in
// *err if given; *pic then holds what was read of the header.
bool readpng(const std::string& path, picture* pic, std::string* err = nullptr);

}  // namespace vxtest
