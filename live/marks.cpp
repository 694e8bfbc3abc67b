// SPDX-License-Identifier: GPL-3.0-or-later
// The live screen's overlay, laid over a copy of the frame: the markers a
// bench scope has at the picture's edges (the trigger level at the right, the
// trigger position at the top, each channel's 0 V at the left), the cursors,
// and a box of text over the picture (the keys, the statistics' table).
#include <cstdio>

#include "display/scope.h"
#include "live/live.h"
#include "platform/graphics/graph.h"
#include "platform/process/fresh.h"
#include "settings/settings.h"

namespace vx {

int livebox = boxnone;

namespace {

// The plot area of the frame, below the title and the status line.
constexpr int plottop = 30, plotbottom = 479, plotright = 639;
// A box's lines, far enough apart that a terminal picture of 80 x 25 (20
// rows of cells for the picture) gives each its own row of cells.
constexpr int boxline = 24;

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// A marker: a small triangle pointing into the picture from its edge.
void markright(int y, int color) {
    for (int d = -4; d <= 4; ++d)
        overlayhline(plotright - 8 + 2 * (d < 0 ? -d : d), plotright, y + d, color);
}
void markleft(int y, int color) {
    for (int d = -4; d <= 4; ++d) overlayhline(0, 8 - 2 * (d < 0 ? -d : d), y + d, color);
}
void marktop(int x, int color) {
    for (int d = 0; d <= 4; ++d) overlayhline(x - (4 - d), x + (4 - d), plottop + d, color);
}

void markers() {
    // 0 V of each channel shown: channel 1 at 286 - 127, channel 2 below it.
    markleft(286 - 127, ch1color);
    if (liveshown.channels == 2 || (!liveshown.valid && channels != 0))
        markleft(478 - 127, ch2color);
    if (livemode == livefree) return;
    // The trigger: its level as the sample value the search compares with,
    // on channel 1's scale; its position, the column the trigger sample
    // takes (pre - 1 samples into the sweep).
    const float range = voltrange > 0 ? voltrange : 6.0f;
    const int raw = clamp(int(double(triglevel) / double(range) * 127.0 + 127.0), 0, 255);
    markright(286 - raw, ch1color);
    int16_t before = 0, after = 0;
    trigcounts(trigpos, &before, &after);
    marktop(clamp(638 - after, 0, plotright), ch1color);
}

void cursors() {
    const int color = cursorcolor();
    char label[8];
    for (int i = 0; i < 2; ++i) {
        const int x = livecur.t[i];
        overlayvline(x, plottop, plotbottom, color);
        std::snprintf(label, sizeof label, livecur.selected == cursort1 + i ? "[t%d]" : "t%d",
                      i + 1);
        overlaytext(x + 3 < 600 ? x + 3 : x - 3 - 8 * 4, plottop + 8, label, color);
    }
    for (int i = 0; i < 2; ++i) {
        const int y = clamp(cursory(livecur.v[i]), plottop, plotbottom);
        overlayhline(0, plotright, y, color);
        std::snprintf(label, sizeof label, livecur.selected == cursorv1 + i ? "[V%d]" : "V%d",
                      i + 1);
        overlaytext(12, y - 10 >= plottop ? y - 10 : y + 3, label, color);
    }
}

// A box of lines over the picture: black under them, framed in the
// cursors' colour, the lines in white.
void box(const char* const* lines, int n) {
    const int left = 64, right = 575, top = plottop + 12;
    const int bottom = top + n * boxline + 4;
    overlaybox(left, top, right, bottom, 0);
    const int color = cursorcolor();
    overlayhline(left, right, top, color);
    overlayhline(left, right, bottom, color);
    overlayvline(left, top, bottom, color);
    overlayvline(right, top, bottom, color);
    for (int i = 0; i < n; ++i) overlaytext(left + 16, top + 12 + i * boxline, lines[i], 15);
}

void helpbox() {
    constexpr int most = 20;
    static char text[most][72];
    const char* lines[most];
    int n = 0;
    std::snprintf(text[n], sizeof text[n], "%s", "Keys of the live scope (? or Esc closes)");
    lines[n] = text[n];
    ++n;
    for (int i = 0; i < livekeyrowcount() && n < most; ++i, ++n) {
        const livekeyrow* r = livekeyrowat(i);
        std::snprintf(text[n], sizeof text[n], "%-11s %s", r->keys, r->does);
        lines[n] = text[n];
    }
    box(lines, n);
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
    markers();
    if (livecur.on) cursors();
    if (livebox == boxhelp) helpbox();
}

namespace {

void resetmarks() { livebox = boxnone; }

[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "marks", resetmarks);

}  // namespace

}  // namespace vx
