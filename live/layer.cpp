// SPDX-License-Identifier: GPL-3.0-or-later
// The layer of pixels the views lay over the frame (the overlay's, graph.h)
// and the persistence of the pixels they plotted: each sweep's pixels
// stamped with the time it was shown, older ones drawn dimmer, forgotten
// past the span chosen.
#include "analyse/analyse.h"
#include "live/live.h"
#include "platform/graphics/graph.h"
#include "platform/process/clock.h"
#include "platform/process/fresh.h"
#include "settings/settings.h"

namespace vx {

int livepersist = 0;

namespace {

// The spans of the persistence, ms: off, 0.5 s, 2 s, for ever (0).
constexpr uint32_t spans[livepersistcount] = {0, 500, 2000, 0};
const char* const words[livepersistcount] = {"off", "0.5 s", "2 s", "infinite"};

persistence kept;
uint8_t layer[graphheight][graphwidth];
uint32_t newest = 0;  // the stamp of the sweep plotted last
uint64_t start = 0;   // the clock's ms at the first stamp, so stamps start at 1
bool started = false;

uint32_t nowms() {
    const uint64_t ms = nowus() / 1000;
    if (!started) {
        start = ms;
        started = true;
    }
    return uint32_t(ms - start + 1);
}

// A colour's dimmer self: a bright colour its dark one, a dark one grey.
int dim(int c) {
    if (c >= 9) return c - 8;
    if (c == 8 || c == 7) return 8;
    return c == 0 ? 0 : 8;
}

bool usedcolor(int c) {
    return c == ch1color || c == ch2color || c == gridcolor || c == cursorcolor();
}

}  // namespace

const char* persistword() { return words[livepersist % livepersistcount]; }

void layernew() {
    if (livepersist == 0) persistclear(&kept);
    newest = nowms();
}

void layerdot(int x, int y, int color) { persistdot(&kept, x, y, newest, color); }

void layerline(int x0, int y0, int x1, int y1, int color) {
    persistline(&kept, x0, y0, x1, y1, newest, color);
}

void layerforget() {
    persistclear(&kept);
    newest = 0;
}

void layerbegin() {
    for (auto& row : layer)
        for (uint8_t& b : row) b = 0;
}

void layerfill(int top, int bottom) {
    for (int y = top < 0 ? 0 : top; y <= bottom && y < graphheight; ++y)
        for (uint8_t& b : layer[y]) b = overlaylit;  // colour 0, black
}

void layergrid(int left, int top, int right, int bottom, int nx, int ny) {
    const auto mark = [](int x, int y) {
        if (x >= 0 && x < graphwidth && y >= 0 && y < graphheight)
            layer[y][x] = uint8_t(overlaylit | (gridcolor & 15));
    };
    // Dotted lines at each division, as F7's grid, and its frame whole.
    for (int i = 0; i <= nx; ++i) {
        const int x = left + (right - left) * i / nx;
        for (int y = top; y <= bottom; y += (i == 0 || i == nx) ? 1 : 4) mark(x, y);
    }
    for (int j = 0; j <= ny; ++j) {
        const int y = top + (bottom - top) * j / ny;
        for (int x = left; x <= right; x += (j == 0 || j == ny) ? 1 : 4) mark(x, y);
    }
}

void layerpixel(int x, int y, int color, bool dot) {
    if (x < 0 || x >= graphwidth || y < 0 || y >= graphheight) return;
    layer[y][x] = uint8_t(overlaylit | (dot ? overlaydot : 0) | (color & 15));
}

void layerunder(int x, int y, int color) {
    if (x < 0 || x >= graphwidth || y < 0 || y >= graphheight || layer[y][x] != 0) return;
    if (getpixel(x, y) == 0) layer[y][x] = uint8_t(overlaylit | overlaydot | (color & 15));
}

void layertrail() {
    // Each grade's colours: the newest sweep in the trace's own colour, the
    // recent ones dimmer, the older ones grey; all dots of a trace.
    static uint8_t look[4][16];
    for (int c = 0; c < 16; ++c) {
        look[persistnone][c] = 0;
        look[persistnewest][c] = uint8_t(overlaylit | overlaydot | c);
        look[persistrecent][c] = uint8_t(overlaylit | overlaydot | dim(c));
        look[persistolder][c] = uint8_t(overlaylit | overlaydot | 8);
    }
    if (newest == 0) return;
    persistshade(&kept, newest, nowms(), spans[livepersist % livepersistcount], look, &layer[0][0]);
}

void layershow() { overlaylayer(&layer[0][0]); }

int refcolor() {
    // Grey, dark or light, whichever no trace nor the grid has.
    static const int greys[] = {8, 7};
    for (int c : greys)
        if (!usedcolor(c)) return c;
    return 8;
}

int mathcolor() {
    static const int choices[] = {13, 14, 11, 12, 10, 9, 5, 6, 3};
    for (int c : choices)
        if (!usedcolor(c) && c != refcolor()) return c;
    return 13;
}

namespace {

void resetlayer() {
    livepersist = 0;
    persistclear(&kept);
    layerbegin();
    newest = 0;
    start = 0;
    started = false;
}

[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "layer", resetlayer);

}  // namespace

}  // namespace vx
