// SPDX-License-Identifier: GPL-3.0-or-later
// The cursors of the live screen: two in time, two in level, and their
// readouts from the samples of the sweep shown.
#include <cstdlib>

#include "live/live.h"
#include "platform/process/fresh.h"

namespace vx {

namespace {

// The last column a sweep's own samples fill (column 639 shows the ring's
// next position, which the capture did not write).
constexpr int lastcolumn = 638;

// Where the cursors start: the time ones a quarter of the way in from each
// side, the level ones two divisions above and below 0 V.
constexpr livecursors startcursors = {false, cursort1, {160, 480}, {127 + 64, 127 - 64}, 0, false};

}  // namespace

livecursors livecur = startcursors;

namespace {

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

bool timecursor(int c) { return c == cursort1 || c == cursort2; }

// The channel the level cursors stand on: channel 2 only while it is shown.
int levelchannel() { return livecur.vch == 1 && liveshown.channels == 2 ? 1 : 0; }

double volts(int raw) { return double(raw - 127) * double(liveshown.fullscale) / 128.0; }

}  // namespace

int cursorcolumn(int ch, int col) {
    if (!liveshown.valid || ch < 0 || ch >= liveshown.channels) return -1;
    col = clamp(col, 0, lastcolumn);
    if (liveshown.channels == 1) return col;
    // Two channels: channel 1 in the even columns, channel 2 in the odd ones,
    // one sample period later. Each channel's value at a time is its latest
    // sample then; before channel 2's first one, that first one.
    if (ch == 0) return col & ~1;
    if (col == 0) return 1;
    return (col & 1) != 0 ? col : col - 1;
}

int cursory(int raw) { return (levelchannel() == 1 ? 478 : 286) - raw; }

int cursorraw(int y) { return clamp((levelchannel() == 1 ? 478 : 286) - y, 0, 255); }

void cursorreadout(livereadout* out) {
    *out = livereadout{};
    if (!liveshown.valid) return;
    out->valid = true;
    const double step = liveshown.period * 1e-6;
    out->t1 = (livecur.t[0] - liveshown.trigcolumn) * step;
    out->t2 = (livecur.t[1] - liveshown.trigcolumn) * step;
    out->dt = out->t2 - out->t1;
    out->inverse = out->dt != 0 ? 1.0 / (out->dt < 0 ? -out->dt : out->dt) : 0;
    for (int ch = 0; ch < liveshown.channels; ++ch) {
        const int c1 = cursorcolumn(ch, livecur.t[0]), c2 = cursorcolumn(ch, livecur.t[1]);
        out->has[ch] = true;
        out->raw1[ch] = liveshown.samples[c1];
        out->raw2[ch] = liveshown.samples[c2];
        out->at1[ch] = volts(out->raw1[ch]);
        out->at2[ch] = volts(out->raw2[ch]);
    }
    out->v1 = volts(livecur.v[0]);
    out->v2 = volts(livecur.v[1]);
    out->dv = out->v2 - out->v1;
}

void cursormove(int steps) {
    const int c = livecur.selected;
    if (timecursor(c))
        livecur.t[c - cursort1] = clamp(livecur.t[c - cursort1] + steps, 0, lastcolumn);
    else livecur.v[c - cursorv1] = clamp(livecur.v[c - cursorv1] + steps, 0, 255);
}

void cursorto(int x, int y, bool nearest) {
    if (nearest) {
        // The cursor nearest the point, in pixels across its line.
        const int d[cursorcount] = {std::abs(x - livecur.t[0]), std::abs(x - livecur.t[1]),
                                    std::abs(y - cursory(livecur.v[0])),
                                    std::abs(y - cursory(livecur.v[1]))};
        int best = cursort1;
        for (int c = cursort1 + 1; c < cursorcount; ++c)
            if (d[c] < d[best]) best = c;
        livecur.selected = best;
    }
    const int c = livecur.selected;
    if (timecursor(c)) livecur.t[c - cursort1] = clamp(x, 0, lastcolumn);
    else livecur.v[c - cursorv1] = cursorraw(y);
}

void cursorhome(bool end) {
    const int c = livecur.selected;
    if (timecursor(c)) livecur.t[c - cursort1] = end ? lastcolumn : 0;
    else livecur.v[c - cursorv1] = end ? 255 : 0;
}

void cursorsreset() { livecur = startcursors; }

namespace {

[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "cursors", cursorsreset);

}  // namespace

}  // namespace vx
