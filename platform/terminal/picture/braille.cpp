// SPDX-License-Identifier: GPL-3.0-or-later
// The frame as terminal cells: Unicode braille (2 x 4 dots a cell) in the
// 16 colours, with the texts the surface keeps printed as characters.
#include "platform/terminal/picture/braille.h"

#include <cstring>

#include "platform/graphics/font.h"
#include "platform/graphics/frame.h"

namespace vx {

// ---- the mapping -----------------------------------------------------------

void braillemap(const uint8_t* frame, int cols, int rows, braillecell* out, const uint8_t* kinds) {
    if (cols < 1) cols = 1;
    if (rows < 1) rows = 1;
    if (cols > braillemaxcols) cols = braillemaxcols;
    if (rows > braillemaxrows) rows = braillemaxrows;
    const int dotsw = cols * 2, dotsh = rows * 4;
    // The dot column of every frame column and the dot row of every frame
    // row: dot u covers columns u * 640 / dotsw up to (u + 1) * 640 / dotsw.
    // With at most half resolution every dot covers at least one pixel.
    int16_t xdot[graphwidth], ydot[graphheight];
    for (int u = 0; u < dotsw; ++u)
        for (int x = u * graphwidth / dotsw; x < (u + 1) * graphwidth / dotsw; ++x)
            xdot[x] = int16_t(u);
    for (int v = 0; v < dotsh; ++v)
        for (int y = v * graphheight / dotsh; y < (v + 1) * graphheight / dotsh; ++y)
            ydot[y] = int16_t(v);
    // Braille dot bits by (column, row) within the cell.
    static const uint8_t bit[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};
    // The frame is mostly background: it is read eight pixels at a time and
    // only the lit ones are looked at one by one.
    static_assert(graphwidth % 8 == 0);
    // Lit pixels and lit dot pixels by colour; one cell may cover the whole
    // frame, so the counts are wide.
    uint32_t count[braillemaxcols][16];
    uint32_t dotcount[braillemaxcols][16];
    uint32_t markcount[braillemaxcols][16];
    uint8_t dots[braillemaxcols];
    int y = 0;
    for (int cr = 0; cr < rows; ++cr) {
        std::memset(count, 0, sizeof(count[0]) * size_t(cols));
        std::memset(dotcount, 0, sizeof(dotcount[0]) * size_t(cols));
        std::memset(markcount, 0, sizeof(markcount[0]) * size_t(cols));
        std::memset(dots, 0, size_t(cols));
        int yend = (cr + 1) * 4 * graphheight / dotsh;
        for (; y < yend; ++y) {
            int dv = ydot[y] - cr * 4;
            const uint8_t* row = frame + size_t(y) * graphwidth;
            const uint8_t* kind = kinds ? kinds + size_t(y) * graphwidth : nullptr;
            for (int x = 0; x < graphwidth; x += 8) {
                uint64_t word;
                std::memcpy(&word, row + x, 8);
                if ((word & 0x0F0F0F0F0F0F0F0Full) == 0) continue;
                for (int b = 0; b < 8; ++b) {
                    int c = row[x + b] & 15;
                    if (c == 0) continue;
                    uint8_t k = kind ? kind[x + b] : uint8_t(pixplain);
                    if (k == pixtext) continue;
                    int u = xdot[x + b];
                    dots[u >> 1] |= bit[u & 1][dv];
                    ++count[u >> 1][c];
                    if (k == pixdot) ++dotcount[u >> 1][c];
                    else if (k == pixmark) ++markcount[u >> 1][c];
                }
            }
        }
        for (int cc = 0; cc < cols; ++cc) {
            // The colour most dots have, or with no dot the colour most of
            // an overlay's marks have, else the colour most lit pixels have;
            // a tie goes to the higher number.
            const uint32_t* n = count[cc];
            bool dotted = false;
            for (int c = 1; c < 16; ++c)
                if (dotcount[cc][c] > 0) {
                    n = dotcount[cc];
                    dotted = true;
                    break;
                }
            for (int c = 1; c < 16 && !dotted; ++c)
                if (markcount[cc][c] > 0) {
                    n = markcount[cc];
                    break;
                }
            uint8_t best = 0;
            for (int c = 1; c < 16; ++c)
                if (n[c] > 0 && n[c] >= n[best]) best = uint8_t(c);
            out[cr * cols + cc] = {dots[cc], best};
        }
    }
}

// ---- the picture with its texts ---------------------------------------------

namespace {

// Without a UTF-8 locale braille cannot be shown: a cell is drawn by how
// many of its dots are lit instead.
uint32_t cellchar(uint8_t dots, bool utf8) {
    if (dots == 0) return ' ';
    if (utf8) return 0x2800u + dots;
    int n = __builtin_popcount(dots);
    return n <= 2 ? '.' : n <= 5 ? ':' : '#';
}

}  // namespace

void termpicture(const uint8_t* frame, const uint8_t* kinds, int cols, int rows, bool utf8,
                 termcell* out) {
    if (cols < 1) cols = 1;
    if (rows < 1) rows = 1;
    if (cols > braillemaxcols) cols = braillemaxcols;
    if (rows > braillemaxrows) rows = braillemaxrows;
    static braillecell cells[braillemaxrows * braillemaxcols];
    braillemap(frame, cols, rows, cells, kinds);
    for (int i = 0; i < cols * rows; ++i) out[i] = {cellchar(cells[i].dots, utf8), cells[i].color};
    for (int i = 0; i < graphshowntextcount(); ++i) {
        const graphtext* t = graphshowntextat(i);
        // The cell under the middle of the first character; the frame's
        // coordinates are never negative there but for a character cut by
        // the left edge, which falls into cell 0.
        int64_t r = (int64_t(t->y) + fontheight / 2) * rows / graphheight;
        int64_t c0 = (int64_t(t->x) + fontwidth / 2) * cols / graphwidth;
        if (r < 0 || r >= rows) continue;
        for (int k = 0; t->text[k] != 0; ++k) {
            int64_t c = c0 + k;
            if (c < 0) continue;
            if (c >= cols) break;
            unsigned char ch = static_cast<unsigned char>(t->text[k]);
            out[r * cols + c] = {ch >= 0x20 && ch < 0x7F ? uint32_t(ch) : uint32_t('?'),
                                 uint8_t(t->color & 15)};
        }
    }
}

int braillestrip(int lines, int strip) {
    return strip > 0 && lines - strip >= brailleleastrows ? strip : 0;
}

}  // namespace vx
