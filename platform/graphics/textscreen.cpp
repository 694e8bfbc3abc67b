// SPDX-License-Identifier: GPL-3.0-or-later
// The text screen drawn with the 8 x 16 font into a 640 x 480 picture, and
// the strip's lines in the same font.
#include "platform/graphics/textscreen.h"

#include <cstring>

#include "platform/graphics/frame.h"

namespace vx {

namespace {

// One character cell of 8 x 16 pixels whose top-left pixel is at, in a
// picture graphwidth wide.
void drawglyph(uint8_t* at, char ch, bool cursor) {
    const uint8_t* g = textglyph(static_cast<unsigned char>(ch));
    for (int y = 0; y < textfontheight; ++y, at += graphwidth) {
        const uint8_t bits = cursor && y >= cursortop ? 0xFF : g != nullptr ? g[y] : 0;
        for (int x = 0; x < fontwidth; ++x) at[x] = bits & (0x80 >> x) ? textcolor : 0;
    }
}

}  // namespace

void drawcell(uint8_t* frame, int row, int col, char ch, bool cursor) {
    if (row < 0 || row >= scrrows || col < 0 || col >= scrcols) return;
    drawglyph(frame + size_t(texttop + row * textfontheight) * graphwidth + col * fontwidth, ch,
              cursor);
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
    drawtext(frame, rows, scrcursorrow(), scrcursorcol(), cursor);
}

namespace {

// The rows a place keeps, its lines from the left edge, into pixels.
void drawrows(rowplace where, uint8_t* pixels) {
    const int rows = graphrowsreserved(where);
    std::memset(pixels, 0, size_t(rows) * textfontheight * graphwidth);
    static_assert(graphstripmaxcols * fontwidth <= graphwidth);
    for (int r = 0; r < rows; ++r) {
        const char* line = graphrowline(where, r);
        uint8_t* at = pixels + size_t(r) * textfontheight * graphwidth;
        for (int c = 0; line[c] != 0 && c < graphstripmaxcols; ++c, at += fontwidth)
            if (line[c] != ' ') drawglyph(at, line[c], false);
    }
}

}  // namespace

int stripheight() { return graphstripreserved() * textfontheight; }

void drawstrip(uint8_t* pixels) { drawrows(rowplace::strip, pixels); }

int barheight() { return graphrowsreserved(rowplace::bar) * textfontheight; }

int belowheight() { return stripheight() + graphrowsreserved(rowplace::foot) * textfontheight; }

void drawbar(uint8_t* pixels) { drawrows(rowplace::bar, pixels); }

void drawbelow(uint8_t* pixels) {
    drawrows(rowplace::strip, pixels);
    drawrows(rowplace::foot, pixels + size_t(stripheight()) * graphwidth);
}

}  // namespace vx
