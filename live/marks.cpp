// SPDX-License-Identifier: GPL-3.0-or-later
// The live screen's overlay, laid over a copy of the frame: the view's marks
// (its markers and cursors), then a box of text over the picture (the keys,
// the statistics' table), and the cursors' colour.
#include <cstdio>

#include "live/live.h"
#include "measure/measure.h"
#include "platform/graphics/graph.h"
#include "platform/process/fresh.h"
#include "settings/settings.h"

namespace vx {

int livebox = boxnone;

namespace {

// The plot area of the frame, below the title and the status line.
constexpr int plottop = 30, plotright = 639;
// A box's lines, far enough apart that a terminal picture of 80 x 25 (20
// rows of cells for the picture) gives each its own row of cells.
constexpr int boxline = 24;

// A box of lines over the picture: black under them, framed in the
// cursors' colour, the lines in white; the table's, of 80 characters, the
// whole width of the picture, framed above and below.
void box(const char* const* lines, int n, bool wide) {
    const int left = wide ? 0 : 64, right = wide ? plotright : 575, top = plottop + 12;
    const int bottom = top + n * boxline + 4;
    overlaybox(left, top, right, bottom, 0);
    const int color = cursorcolor();
    overlayhline(left, right, top, color);
    overlayhline(left, right, bottom, color);
    if (!wide) {
        overlayvline(left, top, bottom, color);
        overlayvline(right, top, bottom, color);
    }
    for (int i = 0; i < n; ++i)
        overlaytext(wide ? 0 : left + 16, top + 12 + i * boxline, lines[i], 15);
}

void helpbox() {
    constexpr int most = 20;
    static char text[most][72];
    const char* lines[most];
    int n = 0;
    const unsigned here = liveviewing() ? viewon : liveon;
    std::snprintf(text[n], sizeof text[n], "Keys of %s, page %d/%d (? next, Esc closes)",
                  liveviewing() ? "vellox view" : "the live scope", livehelppage + 1, helppages());
    lines[n] = text[n];
    ++n;
    int row = 0;
    for (int i = 0; i < livekeyrowcount() && n < most; ++i) {
        const livekeyrow* r = livekeyrowat(i);
        if ((r->where & here) == 0) continue;
        if (row++ / livehelprows != livehelppage) continue;
        std::snprintf(text[n], sizeof text[n], "%-13s %s", r->keys, r->does);
        lines[n] = text[n];
        ++n;
    }
    box(lines, n, false);
}

// REF's measurements, as the strip's lines of every value.
void refbox() {
    const sweepmeasure* m = refmeasurements();
    if (m == nullptr) return;
    static measurechoice every;
    static bool chosen = false;
    if (!chosen) chosen = measurechoose("all", &every, nullptr);
    constexpr int most = livetablerows + 1;
    static char text[most][measurestripwidth + 1];
    const char* lines[most];
    int n = 0;
    std::snprintf(text[n], sizeof text[n], "REF: sweep %ld, %d channel%s (I or Esc closes)",
                  liveref.number, liveref.channels, liveref.channels == 2 ? "s" : "");
    lines[n] = text[n];
    ++n;
    const int count = measurestripcount(m, &every);
    for (int i = 0; i < count && n < most; ++i, ++n) {
        measurestripline(m, &every, i, text[n], sizeof text[n]);
        lines[n] = text[n];
    }
    box(lines, n, true);
}

void tablebox() {
    const char* lines[livetablerows + 1];
    const int n = tableof(livetablepage, lines);
    box(lines, n, true);
}

}  // namespace

int cursorcolor() {
    // Bright colours first, each only when no trace nor the grid has it.
    static const int choices[] = {10, 11, 12, 9, 15, 3, 2, 5, 6, 1, 4, 8, 13, 14, 7};
    for (int c : choices)
        if (c != ch1color && c != ch2color && c != gridcolor) return c;
    return 15;
}

void marksdraw() {
    overlayclear();
    liveshowing->marks();
    if (livebox == boxhelp) helpbox();
    if (livebox == boxtable) tablebox();
    if (livebox == boxref) refbox();
}

namespace {

void resetmarks() { livebox = boxnone; }

[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "marks", resetmarks);

}  // namespace

}  // namespace vx
