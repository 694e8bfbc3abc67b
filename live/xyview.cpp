// SPDX-License-Identifier: GPL-3.0-or-later
// The XY view: channel 2 against channel 1, each sample of channel 1 with
// channel 2's value at the same instant (analyse.h, channelpairs), in a
// square of the plot area where both channels have the same volts a
// division; dots, or lines from each pair to the next; with persistence
// the sweeps before stay, dimmer.
#include <cstdio>

#include "analyse/analyse.h"
#include "live/live.h"
#include "platform/graphics/graph.h"
#include "platform/process/fresh.h"
#include "settings/settings.h"

namespace vx {

bool livexylines = false;

namespace {

// The square: 448 pixels a side (256 counts, 8 divisions of 56), in the
// middle of the plot area's width, below its top.
constexpr xysquare square = {96, plottop + 1, 448};

double a[pairmax], b[pairmax];

void open() { timeopen(); }

void plot() {
    layernew();
    if (!liveshown.valid || liveshown.channels != 2) return;
    const int n = channelpairs(liveshown.samples, 639, a, b);
    int px = 0, py = 0;
    for (int k = 0; k < n; ++k) {
        int x = 0, y = 0;
        xypixel(&square, a[k], b[k], &x, &y);
        if (livexylines && k > 0) layerline(px, py, x, y, ch1color);
        else layerdot(x, y, ch1color);
        px = x;
        py = y;
    }
}

void marks() {
    layerbegin();
    layerfill(plottop, plotbottom);
    layergrid(square.left, square.top, square.left + square.size - 1, square.top + square.size - 1,
              8, 8);
    layertrail();
    layershow();
    if (liveshown.channels != 2)
        overlaytext(square.left + 16, square.top + 16, "XY needs two channels (2)", 15);
}

int foot(char (*lines)[81], int most) {
    if (most < 1) return 0;
    const double vdiv = double(liveshown.fullscale > 0 ? liveshown.fullscale : 6.0f) / 4.0;
    std::snprintf(lines[0], 81, "XY  CH1 across, CH2 up, %.3g V/div each  %s  persistence %s", vdiv,
                  livexylines ? "lines" : "dots", persistword());
    return 1;
}

void resetxyview() { livexylines = false; }

[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "xyview", resetxyview);

}  // namespace

const liveview livexy = {"XY", open, timedraw, marks, plot, foot};

}  // namespace vx
