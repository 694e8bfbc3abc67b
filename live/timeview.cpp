// SPDX-License-Identifier: GPL-3.0-or-later
// The time view: the sweep shown as F7 draws it (the title, the status line,
// the grid, a dot a sample), and over it the markers a bench scope has at
// the picture's edges (the trigger level at the right, the trigger position
// at the top, each channel's 0 V at the left) and the cursors.
#include <cstdio>

#include "display/scope.h"
#include "live/live.h"
#include "platform/graphics/graph.h"
#include "platform/process/fresh.h"
#include "settings/settings.h"

namespace vx {

namespace {

// The plot area of the frame, below the title and the status line.
constexpr int plottop = 30, plotbottom = 479, plotright = 639;

// What the frame's status line was drawn with, so that it is drawn again
// when the sweep shown was taken with other settings.
int drawnperiod = -1, drawnmode = -1;
float drawnrange = -1;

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

void open() {
    scopeopen();
    drawnperiod = drawnmode = -1;
    drawnrange = -1;
}

// The sweep in buf, the one shown: the status line again when it was taken
// with other settings than the last, the plot area cleared, the dots.
void draw() {
    if (period != drawnperiod || voltrange != drawnrange || smode != drawnmode) {
        scopestatus();
        drawnperiod = period;
        drawnrange = voltrange;
        drawnmode = smode;
    }
    scopetrace(true);
}

void marks() {
    markers();
    if (livecur.on) cursors();
}

void resettimeview() {
    drawnperiod = drawnmode = -1;
    drawnrange = -1;
}

[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "timeview", resettimeview);

}  // namespace

const liveview livetime = {"time", open, draw, marks};
const liveview* liveshowing = &livetime;

}  // namespace vx
