// The text screen drawn with the 8 x 16 font into the window's picture.
#include "platform/graphics/windowtext.h"

#include <cstring>

namespace vx {

void drawtext(uint8_t* frame, const char* const* rows, int row, int col, bool cursor) {
    std::memset(frame, 0, size_t(graphwidth) * graphheight);
    for (int r = 0; r < scrrows; ++r) {
        for (int c = 0; c < scrcols; ++c) {
            const uint8_t* g = textglyph(static_cast<unsigned char>(rows[r][c]));
            if (g == nullptr) continue;
            uint8_t* cell = frame + size_t(texttop + r * textfontheight) * graphwidth + c * fontwidth;
            for (int y = 0; y < textfontheight; ++y, cell += graphwidth)
                for (int x = 0; x < fontwidth; ++x)
                    if (g[y] & (0x80 >> x)) cell[x] = textcolor;
        }
    }
    if (cursor && row >= 0 && row < scrrows && col >= 0 && col < scrcols) {
        uint8_t* cell = frame + size_t(texttop + row * textfontheight + cursortop) * graphwidth +
                        col * fontwidth;
        for (int y = cursortop; y < textfontheight; ++y, cell += graphwidth)
            std::memset(cell, textcolor, fontwidth);
    }
}

void drawscreen(uint8_t* frame, bool cursor) {
    const char* rows[scrrows];
    for (int r = 0; r < scrrows; ++r) rows[r] = scrline(r);
    drawtext(frame, rows, scrrow(), scrcol(), cursor);
}

}  // namespace vx
