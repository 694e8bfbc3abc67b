// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing surface: the 640 x 480 frame, how each pixel was last drawn,
// the texts it keeps, the drawing calls that change them, and the strip's
// lines beside the frame. Only memory: presenting is present.cpp's.
#include "platform/graphics/graph.h"

#include <climits>
#include <cstring>
#include <utility>

#include "platform/graphics/display.h"
#include "platform/graphics/font.h"
#include "platform/graphics/frame.h"
#include "platform/graphics/surface.h"
#include "platform/process/fresh.h"

namespace vx {

const uint8_t vgapalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

namespace {

uint8_t frame[graphheight][graphwidth];
uint8_t kinds[graphheight][graphwidth];
uint64_t generation = 1;

graphtext texts[graphtextslots];
int ntexts = 0;

// The strip's lines, each NUL-terminated.
char strip[graphstripmaxlines][graphstripmaxcols + 1];
int striplines = 0;

int drawcolor = 15;
int writemode = 0;
int fillpattern = 1;
int fillcolor = 15;

inline void touch() { ++generation; }

// ---- kept texts -------------------------------------------------------------

// Whether text t's box (its characters, 8 x 8 each) meets the rectangle.
bool textmeets(const graphtext& t, int left, int top, int right, int bottom) {
    int64_t w = int64_t(std::strlen(t.text)) * fontwidth;
    return int64_t(t.x) <= right && int64_t(t.x) + w - 1 >= left && t.y <= bottom &&
           t.y + fontheight - 1 >= top;
}

// Forgets text i; what is left of its pixels becomes plain pixels again.
void forgettext(int i) {
    const graphtext& t = texts[i];
    int64_t w = int64_t(std::strlen(t.text)) * fontwidth;
    for (int64_t y = t.y; y < int64_t(t.y) + fontheight; ++y) {
        if (y < 0 || y >= graphheight) continue;
        for (int64_t x = t.x; x < int64_t(t.x) + w; ++x)
            if (x >= 0 && x < graphwidth && kinds[y][x] == pixtext) kinds[y][x] = pixplain;
    }
    for (int j = i; j + 1 < ntexts; ++j) texts[j] = texts[j + 1];
    --ntexts;
}

void forgetcovered(int left, int top, int right, int bottom) {
    for (int i = ntexts - 1; i >= 0; --i)
        if (textmeets(texts[i], left, top, right, bottom)) forgettext(i);
}

void forgetall() {
    ntexts = 0;
    std::memset(kinds, pixplain, sizeof kinds);
}

inline void plot(int64_t x, int64_t y, int color, uint8_t kind) {
    if (x < 0 || x >= graphwidth || y < 0 || y >= graphheight) return;
    frame[y][x] = uint8_t(color & 15);
    kinds[y][x] = kind;
}

}  // namespace

void graphblank() {
    std::memset(frame, 0, sizeof frame);
    forgetall();
    std::memset(strip, 0, sizeof strip);
    striplines = 0;
    graphrowsblank();
    overlayblank();
    mouseblank();
    touch();
    drawcolor = 15;
    writemode = 0;
    fillpattern = 1;
    fillcolor = 15;
}

// ---- drawing ---------------------------------------------------------------

void setcolor(int color) { drawcolor = color & 15; }

void setwritemode(int mode) { writemode = mode == 1 ? 1 : 0; }

void cleardevice() {
    std::memset(frame, 0, sizeof frame);
    forgetall();
    touch();
}

void setfillstyle(int pattern, int color) {
    fillpattern = pattern;
    fillcolor = color & 15;
}

int textwidth(const char* text) {
    if (text == nullptr) return 0;
    size_t n = std::strlen(text);
    if (n > size_t(INT_MAX / fontwidth)) return INT_MAX;
    return int(n) * fontwidth;
}

int textheight(const char* /*every text is one font high*/) { return fontheight; }

void bar(int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    int x0 = left < 0 ? 0 : left;
    int y0 = top < 0 ? 0 : top;
    int x1 = right >= graphwidth ? graphwidth - 1 : right;
    int y1 = bottom >= graphheight ? graphheight - 1 : bottom;
    touch();
    if (x0 > x1 || y0 > y1) return;
    forgetcovered(x0, y0, x1, y1);
    uint8_t c = fillpattern == 0 ? 0 : uint8_t(fillcolor);
    for (int y = y0; y <= y1; ++y) {
        std::memset(&frame[y][x0], c, size_t(x1 - x0 + 1));
        std::memset(&kinds[y][x0], pixplain, size_t(x1 - x0 + 1));
    }
}

void outtextxy(int x, int y, const char* text) {
    touch();
    if (text == nullptr) return;
    // The part that shows: from the first character not wholly left of the
    // frame to the last that starts in it. A text wholly outside is drawn
    // as nothing and not kept.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    int64_t cx = x;
    while (*p != 0 && cx + fontwidth <= 0) {
        ++p;
        cx += fontwidth;
    }
    int n = 0;
    while (p[n] != 0 && cx + int64_t(n) * fontwidth < graphwidth) ++n;
    if (n == 0 || int64_t(y) + fontheight <= 0 || y >= graphheight) return;
    // An older text drawn over is no longer readable as itself.
    int left = int(cx);
    forgetcovered(left, y, left + n * fontwidth - 1, y + fontheight - 1);
    if (ntexts == graphtextslots) forgettext(0);
    graphtext& t = texts[ntexts++];
    t.x = left;
    t.y = y;
    t.color = drawcolor;
    std::memcpy(t.text, p, size_t(n));
    t.text[n] = 0;
    for (int k = 0; k < n; ++k, cx += fontwidth) {
        const uint8_t* rows = fontglyph(p[k]);
        if (rows == nullptr) continue;
        for (int r = 0; r < fontheight; ++r) {
            int64_t py = int64_t(y) + r;
            if (py < 0 || py >= graphheight || rows[r] == 0) continue;
            for (int c = 0; c < fontwidth; ++c)
                if (rows[r] & (0x80 >> c)) plot(cx + c, py, drawcolor, pixtext);
        }
    }
}

// Bresenham's line, worked so that it can be clipped exactly: with n steps
// along the major axis and d along the minor one, step t lies at minor
// offset floor((2 t d + n) / 2n), the nearest pixel with halves rounded away
// from the start. Only the steps whose major coordinate lies in the frame
// are walked, so a line between far-off points costs no more than one
// across the frame, and every sum is done in 64 bits (128 for the first
// product) so that no coordinate can overflow.
void line(int x1, int y1, int x2, int y2) {
    touch();
    int64_t ax = x1, ay = y1, bx = x2, by = y2;
    int64_t dx = bx - ax, dy = by - ay;
    bool steep = (dy < 0 ? -dy : dy) > (dx < 0 ? -dx : dx);
    // Walk from the end with the smaller major coordinate, so that a line
    // and its reverse cover the same pixels.
    if ((steep && ay > by) || (!steep && ax > bx)) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    int64_t maj0 = steep ? ay : ax, maj1 = steep ? by : bx;
    int64_t min0 = steep ? ax : ay, min1 = steep ? bx : by;
    int64_t limit = steep ? graphheight : graphwidth;
    int64_t n = maj1 - maj0;  // >= 0
    int64_t d = min1 - min0;
    int64_t s = d < 0 ? -1 : 1;
    if (d < 0) d = -d;
    int64_t tfirst = maj0 < 0 ? -maj0 : 0;
    int64_t tlast = maj1 >= limit ? limit - 1 - maj0 : n;
    if (tfirst > tlast) return;
    int64_t q = 0, r = 0;  // minor offset and remainder at step t
    if (n > 0) {
        __int128 num = __int128(2) * tfirst * d + n;
        q = int64_t(num / (2 * n));
        r = int64_t(num % (2 * n));
    }
    for (int64_t t = tfirst; t <= tlast; ++t) {
        int64_t maj = maj0 + t, mnr = min0 + s * q;
        int64_t px = steep ? mnr : maj, py = steep ? maj : mnr;
        if (px >= 0 && px < graphwidth && py >= 0 && py < graphheight) {
            if (writemode == 1) frame[py][px] = uint8_t((frame[py][px] ^ drawcolor) & 15);
            else frame[py][px] = uint8_t(drawcolor);
            kinds[py][px] = pixplain;
        }
        r += 2 * d;
        if (r >= 2 * n) {
            r -= 2 * n;
            ++q;
        }
    }
}

void putpixel(int x, int y, int color) {
    plot(x, y, color, pixdot);
    touch();
}

// ---- the frame as it is read ----------------------------------------------

int getpixel(int x, int y) {
    if (x < 0 || x >= graphwidth || y < 0 || y >= graphheight) return -1;
    return frame[y][x];
}

const uint8_t* graphframe() { return &frame[0][0]; }

const uint8_t* graphkinds() { return &kinds[0][0]; }

int graphtextcount() { return ntexts; }

const graphtext* graphtextat(int i) { return i >= 0 && i < ntexts ? &texts[i] : nullptr; }

uint64_t graphgeneration() { return generation; }

void graphtouch() { touch(); }

// ---- the strip ---------------------------------------------------------------

void graphstripset(const char* const* lines, int n) {
    if (lines == nullptr || n < 0) n = 0;
    if (n > graphstripmaxlines) n = graphstripmaxlines;
    for (int i = 0; i < n; ++i) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(lines[i]);
        int k = 0;
        for (; p != nullptr && p[k] != 0 && k < graphstripmaxcols; ++k)
            strip[i][k] = p[k] >= 0x20 && p[k] < 0x7F ? char(p[k]) : '?';
        strip[i][k] = 0;
    }
    for (int i = n; i < graphstripmaxlines; ++i) strip[i][0] = 0;
    striplines = n;
    touch();
}

int graphstripreserved() { return striprows(); }

int graphstriplinecount() { return striplines < striprows() ? striplines : striprows(); }

const char* graphstripline(int i) { return i >= 0 && i < graphstriplinecount() ? strip[i] : ""; }

namespace {

[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "graph", graphblank);

}  // namespace

}  // namespace vx
