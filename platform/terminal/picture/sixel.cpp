// The frame as a sixel picture: the colour numbers go to libsixel as they
// are, with the 16 colours as its palette, so nothing is quantised or
// dithered and every pixel keeps its colour.
#include "platform/terminal/picture/sixel.h"

#include <sixel.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/graphics/frame.h"
#include "platform/process/arena.h"

namespace vx {

namespace {

// libsixel's objects and the working memory of every encoding come from
// this arena rather than the heap, so that a sweep's picture allocates
// nothing: the encoder, its palette and its output are made once and kept
// at the arena's start; what one picture needs lies above them and is
// given back whole when the next picture begins.
arenabuffer<256 * 1024> memory;

void* arenamalloc(size_t n) { return memory.alloc(n); }
void* arenacalloc(size_t n, size_t size) { return memory.calloc(n, size); }
void* arenarealloc(void* p, size_t n) { return memory.realloc(p, n); }
void arenafree(void* p) { memory.free(p); }

sixel_allocator_t* allocator = nullptr;
sixel_dither_t* dither = nullptr;
sixel_output_t* output = nullptr;
std::string* target = nullptr;
unsigned char palette[16 * 3];

int collect(char* data, int size, void* /*target instead*/) {
    target->append(data, size_t(size));
    return 0;
}

SIXELSTATUS makeencoder() {
    SIXELSTATUS st =
        sixel_allocator_new(&allocator, arenamalloc, arenacalloc, arenarealloc, arenafree);
    if (SIXEL_SUCCEEDED(st)) st = sixel_output_new(&output, collect, nullptr, allocator);
    if (SIXEL_SUCCEEDED(st)) st = sixel_dither_new(&dither, 16, allocator);
    if (SIXEL_FAILED(st)) return st;
    std::memcpy(palette, vgapalette, sizeof palette);
    sixel_dither_set_palette(dither, palette);
    sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
    memory.keep();
    return st;
}

// The scaled frame; kept between pictures so that a sweep allocates
// nothing once the scale is settled.
std::vector<uint8_t> scaled;

}  // namespace

int sixelscale(int pxw, int pxh, int cellh) {
    int sx = pxw / graphwidth;
    int sy = (pxh - (cellh > 0 ? cellh : 0)) / graphheight;
    int s = sx < sy ? sx : sy;
    if (s > sixelmaxscale) s = sixelmaxscale;
    return s < 1 ? 1 : s;
}

int sixelstrip(int scale, int cellh, int rows, int want, int* nlines) {
    *nlines = 0;
    if (cellh <= 0 || rows <= 0 || scale < 1) return 0;
    const int first = (graphheight * scale + cellh - 1) / cellh;
    const int room = rows - 1 - first;
    *nlines = want < room ? want : room > 0 ? room : 0;
    return first;
}

bool sixelfits(int pxw, int pxh, int cellh) {
    if (pxw <= 0 || pxh <= 0) return true;
    return pxw >= graphwidth && pxh - (cellh > 0 ? cellh : 0) >= graphheight;
}

std::string sixelrefusal(const sixelterm& t, bool automatic) {
    if (!automatic) return "";
    if (!t.sixel)
        return t.answered ? "the terminal does not report sixel graphics"
                          : "the terminal did not answer the attributes query";
    if (!sixelfits(t.pxw, t.pxh, t.cellh)) {
        return "the picture (" + std::to_string(graphwidth) + " x " + std::to_string(graphheight) +
               " and a text row) is larger than the terminal (" + std::to_string(t.pxw) + " x " +
               std::to_string(t.pxh) + " pixels)";
    }
    return "";
}

bool sixelencode(const uint8_t* frame, int scale, std::string* out, std::string* err) {
    if (scale < 1) scale = 1;
    const int w = graphwidth * scale, h = graphheight * scale;
    const uint8_t* pixels = frame;
    if (scale > 1) {
        scaled.resize(size_t(w) * size_t(h));
        for (int y = 0; y < graphheight; ++y) {
            uint8_t* row = &scaled[size_t(y) * size_t(scale) * size_t(w)];
            const uint8_t* src = frame + size_t(y) * graphwidth;
            for (int x = 0; x < graphwidth; ++x)
                std::memset(row + size_t(x) * size_t(scale), src[x] & 15, size_t(scale));
            for (int r = 1; r < scale; ++r)
                std::memcpy(row + size_t(r) * size_t(w), row, size_t(w));
        }
        pixels = scaled.data();
    }
    SIXELSTATUS st = SIXEL_OK;
    if (dither == nullptr) st = makeencoder();
    if (SIXEL_SUCCEEDED(st)) {
        memory.rewind();
        target = out;
        st = sixel_encode(const_cast<unsigned char*>(pixels), w, h, 8, dither, output);
        target = nullptr;
    }
    if (SIXEL_FAILED(st)) {
        if (err != nullptr) *err = std::string("sixel encoder: ") + sixel_helper_format_error(st);
        return false;
    }
    return true;
}

}  // namespace vx
