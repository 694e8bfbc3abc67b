// SPDX-License-Identifier: GPL-3.0-or-later
// The live screen's text rows beside the frame: the status bar above it (the
// run state, the trigger's mode and the sweep's, the time and volts a
// division, the trigger, the range, the counts and the unit's status byte,
// then a line of news), and the foot below the strip (the cursors' readouts,
// then the hints or the period being typed).
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "analyse/analyse.h"
#include "live/live.h"
#include "measure/measure.h"
#include "platform/graphics/graph.h"
#include "platform/process/fresh.h"
#include "settings/settings.h"

namespace vx {

char livenews[96];

namespace {

constexpr int width = graphstripmaxcols + 1;
char barline[graphbarmaxlines][width];
char footline[graphfootmaxlines][width];

// A line into out, cut at its size (the rows beside the frame are cut at
// their width anyway): the length it has.
int put(char* out, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
int put(char* out, size_t size, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(out, size, fmt, ap);
    va_end(ap);
    return int(std::strlen(out));
}

// A value as the strip shows one: three significant digits, an SI prefix.
const char* shown(double v, int unit, bool plus, char* out, size_t size) {
    const measurevalue m{v, true, false};
    measureformat(&m, unit, plus, false, out, size);
    return out;
}

const char* runword() {
    if (!liverunning) return "STOP";
    if (livemode == livesingle) return "SINGLE";
    if (livewaiting) return "WAIT";
    return "RUN";
}

const char* modeword() {
    switch (livemode) {
    case liveauto: return "AUTO";
    case livenormal: return "NORMAL";
    case livesingle: return "SINGLE";
    default: return "FREE";
    }
}

// How the sweep shown was taken: on its trigger, or swept free (AUTO's
// timeout, or no trigger asked for).
const char* sweepword() {
    if (!liveshown.valid) return "-";
    if (liveshown.triggered) return "TRIG'D";
    return livemode == livefree ? "FREE" : "AUTO";
}

void bar() {
    if (liveviewing()) {
        recordedbar(barline[0], width);
        put(barline[1], width, "%s%s%s  persistence %s", liveshowing->name,
            livemath != mathoff ? "  math " : "", livemath != mathoff ? mathname(livemath) : "",
            persistword());
        if (livenews[0] != 0) {
            const size_t n = std::strlen(barline[1]);
            put(barline[1] + n, width - n, "  %s", livenews);
        }
        return;
    }
    char tdiv[16], vdiv[16], level[16];
    shown(period * 40e-6, useconds, false, tdiv, sizeof tdiv);
    shown(voltrange / 4.0, uvolts, false, vdiv, sizeof vdiv);
    shown(triglevel, uvolts, true, level, sizeof level);
    put(barline[0], width, "%-6s %-6s %-6s %s/div  %s/div  %s %s %d/8  %g V range", runword(),
        modeword(), sweepword(), tdiv, vdiv, level, trigslope != 0 ? "rise" : "fall", trigpos,
        double(voltrange));
    char counts[64];
    int n = put(counts, sizeof counts, "sweeps %ld  %.2f/s", livetaken, liverate());
    if (livelost > 0) n += put(counts + n, sizeof counts - size_t(n), "  lost %ld", livelost);
    if (livenoanswer > 0)
        n += put(counts + n, sizeof counts - size_t(n), "  no answer %ld", livenoanswer);
    if (livestatus >= 0) put(counts + n, sizeof counts - size_t(n), "  unit %02x", livestatus);
    put(barline[1], width, "%s%s%s", counts, livenews[0] != 0 ? "  " : "", livenews);
}

// The cursors' readouts, two lines.
void readouts(int* n) {
    livereadout r;
    cursorreadout(&r);
    if (!r.valid) {
        put(footline[(*n)++], width, "%s", "cursors: no sweep yet");
        return;
    }
    char t1[16], t2[16], dt[16], inv[16], v1[16], v2[16], dv[16];
    shown(r.t1, useconds, true, t1, sizeof t1);
    shown(r.t2, useconds, true, t2, sizeof t2);
    shown(r.dt, useconds, true, dt, sizeof dt);
    if (r.inverse > 0) shown(r.inverse, uhertz, false, inv, sizeof inv);
    else put(inv, sizeof inv, "--");
    shown(r.v1, uvolts, true, v1, sizeof v1);
    shown(r.v2, uvolts, true, v2, sizeof v2);
    shown(r.dv, uvolts, true, dv, sizeof dv);
    put(footline[(*n)++], width, "t1 %s  t2 %s  dt %s  1/dt %s  V1 %s  V2 %s", t1, t2, dt, inv, v1,
        v2);
    char at[2][48];
    for (int ch = 0; ch < 2; ++ch) {
        at[ch][0] = 0;
        if (!r.has[ch]) continue;
        char a[16], b[16];
        put(at[ch], sizeof at[ch], "  CH%d %s / %s", ch + 1,
            shown(r.at1[ch], uvolts, true, a, sizeof a),
            shown(r.at2[ch], uvolts, true, b, sizeof b));
    }
    const int vch = livecur.vch == 1 && liveshown.channels == 2 ? 2 : 1;
    put(footline[(*n)++], width, "at t1/t2:%s%s  dV %s (CH%d)%s", at[0], at[1], dv, vch,
        livecur.gate ? "  gated" : "");
}

void foot() {
    // The view's readouts (the spectrum's peaks and its cursors in Hz and
    // dB, the math trace's values), or the time cursors' in their place.
    int n = liveshowing->foot(footline, graphfootmaxlines - 1);
    if (livecur.on && liveshowing != &livespectrum) {
        n = 0;
        readouts(&n);
    }
    if (livetyping)
        put(footline[n++], width, "period in us (20 to 267): %s_   Enter sets it, Esc leaves it",
            livetyped);
    else
        put(footline[n++], width, "%s",
            liveviewing()
                ? "? help  PgUp PgDn [ ] sweep  Home End first/last  f spectrum  x XY  q quit"
                : "? help  Space run/stop  Left Right time  Up Down level  m mode  a autoset q "
                  "quit");
    const char* lines[graphfootmaxlines];
    for (int i = 0; i < n; ++i) lines[i] = footline[i];
    graphfootset(lines, n);
}

}  // namespace

void livesay(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(livenews, sizeof livenews, fmt, ap);
    va_end(ap);
}

void bardraw() {
    bar();
    const char* lines[graphbarmaxlines] = {barline[0], barline[1]};
    graphbarset(lines, graphbarmaxlines);
    foot();
}

namespace {

void resetbar() { livenews[0] = 0; }

[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "bar", resetbar);

}  // namespace

}  // namespace vx
