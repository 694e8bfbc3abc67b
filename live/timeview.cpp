// SPDX-License-Identifier: GPL-3.0-or-later
// The time view: the sweep shown as F7 draws it (the title, the status line,
// the grid, a dot a sample), and over it the markers a bench scope has at
// the picture's edges (the trigger level at the right, the trigger position
// at the top, each channel's 0 V at the left) and the cursors; in the layer
// beneath those, REF under the traces, the persistence of the sweeps
// before, and the math trace.
#include <cstdio>

#include "display/scope.h"
#include "live/live.h"
#include "platform/graphics/graph.h"
#include "platform/process/fresh.h"
#include "settings/settings.h"

namespace vx {

namespace {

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

// A count's row in the time picture, as F7 draws it (channel 1 above,
// channel 2 below), or squeezed into the upper half of the plot area.
int rowof(int ch, int raw, bool half) {
    const int y = (ch == 1 ? 478 : 286) - raw;
    return half ? plottop + (y - plottop) / 2 : y;
}

}  // namespace

void timeplot(bool half) {
    if (!liveshown.valid) return;
    const bool two = liveshown.channels == 2;
    for (int i = 0; i < 640; ++i) {
        const int ch = two && (i & 1) ? 1 : 0;
        layerdot(i, rowof(ch, liveshown.samples[i], half), ch == 1 ? ch2color : ch1color);
    }
}

void timeopen() {
    scopeopen();
    drawnperiod = drawnmode = -1;
    drawnrange = -1;
}

// The sweep in buf, the one shown: the status line again when it was taken
// with other settings than the last, the plot area cleared, the dots.
void timedraw() {
    if (period != drawnperiod || voltrange != drawnrange || smode != drawnmode) {
        scopestatus();
        drawnperiod = period;
        drawnrange = voltrange;
        drawnmode = smode;
    }
    scopetrace(true);
}

void timemarks() {
    markers();
    timecursors();
}

void timecursors() {
    if (livecur.on) cursors();
}

namespace {

// REF under the traces, the sweeps kept, the math trace: in the layer, which
// is shown only when one of them is there, so that the time view alone is
// the frame as F7 draws it.
void marks() {
    const bool ref = liverefshown && liveref.valid;
    const uint8_t* counts = nullptr;
    const int points = mathpoints(&counts);
    if (ref || livepersist != 0 || points > 0) {
        layerbegin();
        if (livepersist != 0) layertrail();
        for (int k = 0; k < points; ++k)
            layerpixel(2 * k + 2, rowof(0, counts[k], false), mathcolor(), true);
        if (ref) {
            const bool two = liveref.channels == 2;
            for (int i = 0; i < 640; ++i)
                layerunder(i, rowof(two && (i & 1) ? 1 : 0, liveref.samples[i], false), refcolor());
        }
        layershow();
    }
    timemarks();
}

void plot() {
    if (livepersist == 0) return;
    layernew();
    timeplot(false);
}

// The math trace's values, when there is one.
int foot(char (*lines)[81], int most) { return most > 0 && mathline(lines[0], 81) > 0 ? 1 : 0; }

void resettimeview() {
    liveshowing = &livetime;
    drawnperiod = drawnmode = -1;
    drawnrange = -1;
}

[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "timeview", resettimeview);

}  // namespace

const liveview livetime = {"time", timeopen, timedraw, marks, plot, foot};
const liveview* liveshowing = &livetime;

}  // namespace vx
