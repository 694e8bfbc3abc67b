// The frame as a sixel picture: the colour numbers go to libsixel as they
// are, with the 16 colours as its palette, so nothing is quantised or
// dithered and every pixel keeps its colour.
#include <sixel.h>

#include <cstring>
#include <vector>

#include "platform/graphics/graph.h"
#include "platform/graphics/present.h"

namespace vx {

namespace {

int collect(char* data, int size, void* priv) {
    static_cast<std::string*>(priv)->append(data, size_t(size));
    return 0;
}

// The scaled frame; kept between pictures so that a sweep allocates
// nothing once the scale is settled.
std::vector<uint8_t> scaled;

}  // namespace

int sixelscale(int pxw, int pxh, int cellh) {
    int sx = pxw / graphwidth;
    int sy = (pxh - (cellh > 0 ? cellh : 0)) / graphheight;
    int s = sx < sy ? sx : sy;
    return s < 1 ? 1 : s;
}

bool sixelencode(const uint8_t* frame, int scale, std::string* out, std::string* err) {
    if (scale < 1) scale = 1;
    const int w = graphwidth * scale, h = graphheight * scale;
    const uint8_t* pixels = frame;
    if (scale > 1) {
        scaled.resize(size_t(w) * size_t(h));
        for (int y = 0; y < graphheight; ++y) {
            uint8_t* row = &scaled[size_t(y) * scale * size_t(w)];
            const uint8_t* src = frame + size_t(y) * graphwidth;
            for (int x = 0; x < graphwidth; ++x) std::memset(row + x * scale, src[x] & 15, size_t(scale));
            for (int r = 1; r < scale; ++r) std::memcpy(row + size_t(r) * w, row, size_t(w));
        }
        pixels = scaled.data();
    }
    unsigned char palette[16 * 3];
    std::memcpy(palette, vgapalette, sizeof palette);
    sixel_output_t* output = nullptr;
    sixel_dither_t* dither = nullptr;
    SIXELSTATUS st = sixel_output_new(&output, collect, out, nullptr);
    if (SIXEL_SUCCEEDED(st)) st = sixel_dither_new(&dither, 16, nullptr);
    if (SIXEL_SUCCEEDED(st)) {
        sixel_dither_set_palette(dither, palette);
        sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
        st = sixel_encode(const_cast<unsigned char*>(pixels), w, h, 8, dither, output);
    }
    if (dither != nullptr) sixel_dither_unref(dither);
    if (output != nullptr) sixel_output_unref(output);
    if (SIXEL_FAILED(st)) {
        if (err != nullptr) *err = std::string("sixel encoder: ") + sixel_helper_format_error(st);
        return false;
    }
    return true;
}

}  // namespace vx
