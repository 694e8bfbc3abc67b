// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/pngread.h"

#include <csetjmp>
#include <cstdio>

namespace vxtest {

namespace {

bool failed(std::string* err, const std::string& why) {
    if (err != nullptr) *err = why;
    return false;
}

}  // namespace

bool readpng(const std::string& path, picture* pic, std::string* err) {
    *pic = picture{};
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return failed(err, "cannot open " + path);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::fclose(f);
        return failed(err, "libpng could not start");
    }
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return failed(err, "not a readable PNG: " + path);
    }
    png_init_io(png, f);
    png_read_info(png, info);
    pic->width = int(png_get_image_width(png, info));
    pic->height = int(png_get_image_height(png, info));
    pic->type = png_get_color_type(png, info);
    pic->depth = png_get_bit_depth(png, info);
    png_colorp pal = nullptr;
    int npal = 0;
    if (png_get_PLTE(png, info, &pal, &npal) != 0) pic->palette.assign(pal, pal + npal);
    if (pic->depth < 8) png_set_packing(png);
    png_read_update_info(png, info);
    // Sized by libpng's own count, so that any colour type fits.
    pic->rowbytes = png_get_rowbytes(png, info);
    pic->data.assign(pic->rowbytes * size_t(pic->height), 0);
    rows.resize(size_t(pic->height));
    for (int y = 0; y < pic->height; ++y)
        rows[size_t(y)] = pic->data.data() + size_t(y) * pic->rowbytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

}  // namespace vxtest
