// The text screen drawn with the 8 x 16 font into a 640 x 480 picture.
#include "platform/graphics/textscreen.h"

#include <cstring>

namespace vx {

void drawcell(uint8_t* frame, int row, int col, char ch, bool cursor) {
    if (row < 0 || row >= scrrows || col < 0 || col >= scrcols) return;
    const uint8_t* g = textglyph(static_cast<unsigned char>(ch));
    uint8_t* cell = frame + size_t(texttop + row * textfontheight) * graphwidth + col * fontwidth;
    for (int y = 0; y < textfontheight; ++y, cell += graphwidth) {
        const uint8_t bits = cursor && y >= cursortop ? 0xFF : g != nullptr ? g[y] : 0;
        for (int x = 0; x < fontwidth; ++x) cell[x] = bits & (0x80 >> x) ? textcolor : 0;
    }
}

void drawtext(uint8_t* frame, const char* const* rows, int row, int col, bool cursor) {
    std::memset(frame, 0, size_t(graphwidth) * graphheight);
    for (int r = 0; r < scrrows; ++r)
        for (int c = 0; c < scrcols; ++c)
            if (rows[r][c] != ' ') drawcell(frame, r, c, rows[r][c], false);
    if (cursor && row >= 0 && row < scrrows && col >= 0 && col < scrcols)
        drawcell(frame, row, col, rows[row][col], true);
}

void drawscreen(uint8_t* frame, bool cursor) {
    const char* rows[scrrows];
    for (int r = 0; r < scrrows; ++r) rows[r] = scrline(r);
    drawtext(frame, rows, scrrow(), scrcol(), cursor);
}

}  // namespace vx
