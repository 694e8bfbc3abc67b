// SPDX-License-Identifier: GPL-3.0-or-later
// Measuring a sweep: levels from the histogram, crossings of the mid level
// with hysteresis, and every value of measure/measure.h from them. Positions
// are worked in a channel's own samples and turned into the sweep's time
// (columns) only where channels are compared.
#include "measure/measure.h"

#include <cmath>

namespace vx {

namespace {

constexpr int most = measuremaxcolumns;

struct crossing {
    double at;  // position in the channel's samples (interpolated)
    int j;      // the sample before the mid level was passed
    bool up;
};

// One channel's samples and what was found in them.
struct trace {
    int s[most];
    int m;  // samples
    crossing x[most];
    int nx;
    double top, base, amp, mid;  // counts
    bool regular;                // the crossings repeat with one period (or too few to tell)
    double period;               // in samples; 0 when no whole cycle
    int last;                    // the last crossing in the first one's direction
};

measurevalue none() { return measurevalue{0, false, false}; }
measurevalue value(double v, bool over) { return measurevalue{v, true, over}; }

// ---- levels ------------------------------------------------------------------

// The level of one third of the span (upper or lower). Its most common
// value, with the values within a 40th of the span of it (at least one
// count either side, so that a little noise on a level stays in), is a
// level when it holds at least half of the third's samples; the level is
// then their mean. Otherwise the extreme itself.
bool inthird(int v, int lo, int hi, bool upper) {
    int span = hi - lo;
    return v >= lo && v <= hi && (upper ? 3 * (v - lo) >= 2 * span : 3 * (v - lo) <= span);
}

double level(const int* hist, int lo, int hi, bool upper) {
    int span = hi - lo;
    int from = upper ? hi : lo, step = upper ? -1 : 1;
    int total = 0, mode = from;
    for (int v = from; inthird(v, lo, hi, upper); v += step) {
        total += hist[v];
        if (hist[v] > hist[mode]) mode = v;  // ties stay nearer the extreme
    }
    int w = span / 40 > 1 ? span / 40 : 1;
    long near = 0, sum = 0;
    for (int v = mode - w; v <= mode + w; ++v) {
        if (!inthird(v, lo, hi, upper)) continue;
        near += hist[v];
        sum += static_cast<long>(hist[v]) * v;
    }
    return 2 * near >= total ? static_cast<double>(sum) / static_cast<double>(near) : from;
}

// ---- crossings ---------------------------------------------------------------

// The crossings of the mid level with hysteresis h: the state changes only
// once a sample is beyond mid +- h, and the crossing is placed at the last
// passing of mid itself before that sample.
void findcrossings(trace* t, double h) {
    int state = 0;  // -1 below the band, 1 above, 0 not known yet
    int last = 0;   // the last sample on the side of the state
    t->nx = 0;
    for (int i = 0; i < t->m; ++i) {
        int side = t->s[i] > t->mid + h ? 1 : t->s[i] < t->mid - h ? -1 : 0;
        if (side == 0) continue;
        if (state != 0 && side != state) {
            // Between last and i every sample lies within the band: find the
            // last pair that passes mid.
            int j = i - 1;
            if (side > 0) {
                while (j > last && t->s[j] > t->mid) --j;
            } else {
                while (j > last && t->s[j] < t->mid) --j;
            }
            double a = t->s[j], b = t->s[j + 1];
            t->x[t->nx++] = crossing{j + (t->mid - a) / (b - a), j, side > 0};
        }
        state = side;
        last = i;
    }
}

// The period from the first crossing to the last one in its direction, in
// samples, and whether every cycle agrees with it. 0 without a whole cycle.
void findperiod(trace* t) {
    t->period = 0;
    t->regular = true;
    t->last = 0;
    if (t->nx < 3) return;
    // The crossings alternate in direction.
    int last = t->nx - 1;
    if (t->x[last].up != t->x[0].up) --last;
    double period = (t->x[last].at - t->x[0].at) / (last / 2);
    double tol = std::fmax(0.1 * period, 1.5);
    for (int i = 2; i < t->nx; ++i)
        if (std::fabs(t->x[i].at - t->x[i - 2].at - period) > tol) t->regular = false;
    if (t->regular) {
        t->period = period;
        t->last = last;
    }
}

// One edge's 10 % to 90 % time (or 90 % to 10 %) around crossing k, in
// samples; false when the edge runs out of the sweep or into the crossing
// before or after it.
bool edgetime(const trace* t, int k, double* out) {
    const crossing& c = t->x[k];
    int from = k > 0 ? t->x[k - 1].j + 1 : 0;
    int to = k + 1 < t->nx ? t->x[k + 1].j : t->m - 1;
    double lo = t->base + 0.1 * t->amp, hi = t->base + 0.9 * t->amp;
    // The near level (the one the edge leaves) before the crossing, the far
    // one after it.
    double near = c.up ? lo : hi, far = c.up ? hi : lo;
    int sign = c.up ? 1 : -1;
    int a = c.j;
    while (a >= from && sign * (t->s[a] - near) > 0) --a;
    if (a < from) return false;
    int b = c.j + 1;
    while (b <= to && sign * (t->s[b] - far) < 0) ++b;
    if (b > to) return false;
    double ta = a + (near - t->s[a]) / (t->s[a + 1] - t->s[a]);
    double tb = (b - 1) + (far - t->s[b - 1]) / (t->s[b] - t->s[b - 1]);
    *out = tb - ta;
    return true;
}

// ---- one channel -----------------------------------------------------------------

// The extremes and the levels from the histogram of the samples: maximum,
// minimum, peak-to-peak, top, base, amplitude, overshoot and preshoot, and
// the mid level the crossings are found at. Returns whether a sample lies
// at 0 or 255 (the sweep left the range).
bool channellevels(trace* t, double volt, channelmeasure* out) {
    int hist[256] = {};
    int lo = 255, hi = 0;
    for (int i = 0; i < t->m; ++i) {
        int s = t->s[i];
        ++hist[s];
        if (s < lo) lo = s;
        if (s > hi) hi = s;
    }
    bool over = hist[0] > 0 || hist[255] > 0;
    out->v[mmax] = value((hi - 127) * volt, hi == 0 || hi == 255);
    out->v[mmin] = value((lo - 127) * volt, lo == 0 || lo == 255);
    out->v[mpp] = value((hi - lo) * volt, over);
    t->top = level(hist, lo, hi, true);
    t->base = level(hist, lo, hi, false);
    t->amp = t->top - t->base;
    t->mid = (t->top + t->base) / 2;
    out->v[mtop] = value((t->top - 127) * volt, over);
    out->v[mbase] = value((t->base - 127) * volt, over);
    out->v[mamp] = value(t->amp * volt, over);
    if (t->amp > 0) {
        out->v[movershoot] = value((hi - t->top) / t->amp * 100, over);
        out->v[mpreshoot] = value((t->base - lo) / t->amp * 100, over);
    }
    return over;
}

// The timing from the crossings of the mid level (dt seconds a sample):
// period and frequency over the whole cycles, then, when every cycle agrees
// with the period, the widths and the duty cycle from every pulse in the
// sweep and rise and fall from every edge wholly inside it. An irregular
// signal gets none of them.
void channeltiming(trace* t, double dt, bool over, channelmeasure* out) {
    findcrossings(t, std::fmax(2.0, 0.1 * t->amp));
    findperiod(t);
    if (t->period > 0) {
        out->wholecycles = t->last / 2;
        out->v[mperiod] = value(t->period * dt, false);
        out->v[mfreq] = value(1 / (t->period * dt), false);
    }
    if (!t->regular) return;
    double width[2] = {0, 0}, edge[2] = {0, 0};
    int widths[2] = {0, 0}, edges[2] = {0, 0};
    for (int k = 0; k < t->nx; ++k) {
        int d = t->x[k].up ? 0 : 1;
        if (k + 1 < t->nx) {
            width[d] += t->x[k + 1].at - t->x[k].at;
            ++widths[d];
        }
        double e = 0;
        if (edgetime(t, k, &e)) {
            edge[d] += e;
            ++edges[d];
        }
    }
    if (widths[0]) out->v[mpositivewidth] = value(width[0] / widths[0] * dt, over);
    if (widths[1]) out->v[mnegativewidth] = value(width[1] / widths[1] * dt, over);
    if (widths[0] && t->period > 0)
        out->v[mduty] = value(width[0] / widths[0] / t->period * 100, over);
    if (edges[0]) out->v[mrise] = value(edge[0] / edges[0] * dt, over);
    if (edges[1]) out->v[mfall] = value(edge[1] / edges[1] * dt, over);
}

// Mean, RMS and AC RMS over the samples of the whole cycles (from the first
// crossing to the last in its direction) when the timing found a period,
// else over the whole sweep.
void channelaverages(const trace* t, double volt, bool over, channelmeasure* out) {
    int from = 0, to = t->m;
    if (t->period > 0) {
        from = static_cast<int>(std::ceil(t->x[0].at));
        to = static_cast<int>(std::ceil(t->x[t->last].at));
        out->cycles = true;
    }
    double sum = 0, squares = 0;
    for (int i = from; i < to; ++i) sum += t->s[i];
    double mean = sum / (to - from);
    for (int i = from; i < to; ++i) squares += (t->s[i] - mean) * (t->s[i] - mean);
    double var = squares / (to - from);
    double meanv = (mean - 127) * volt;
    out->v[mmean] = value(meanv, over);
    out->v[macrms] = value(std::sqrt(var) * volt, over);
    out->v[mrms] = value(std::sqrt(meanv * meanv + var * volt * volt), over);
}

// Every value of one channel (dt seconds a sample, fullscale the volts of
// the range); t holds its samples, and keeps its crossings and period for
// the delay between the channels.
void measurechannel(trace* t, double dt, double fullscale, channelmeasure* out) {
    for (auto& v : out->v) v = none();
    out->cycles = false;
    out->over = false;
    out->samples = t->m;
    out->wholecycles = 0;
    t->nx = 0;
    t->period = 0;
    t->regular = true;
    t->last = 0;
    if (t->m < 1) return;
    const double volt = fullscale / 128;
    out->over = channellevels(t, volt, out);
    channeltiming(t, dt, out->over, out);
    channelaverages(t, volt, out->over, out);
}

// ---- two channels --------------------------------------------------------------------

// Delay from channel 1 to channel 2 in columns: each rising crossing of
// channel 1 paired with the rising crossing of channel 2 nearest to it
// shifted by the first pair's delay, so that every pair is the same edge
// whichever side of half a period the delay lies; pairs that the sweep's
// end cut from their edge (more than half a period off) are left out.
bool finddelay(const trace* a, const trace* b, double* out) {
    if (a->period <= 0 || b->period <= 0) return false;
    double pa = a->period * 2, pb = b->period * 2;  // in columns
    if (std::fabs(pa - pb) > 0.03 * pa) return false;
    double first = 0, sum = 0;
    int pairs = 0;
    for (int i = 0; i < a->nx; ++i) {
        if (!a->x[i].up) continue;
        double ta = a->x[i].at * 2;
        double want = ta + (pairs ? first : 0), best = 0;
        bool found = false;
        for (int k = 0; k < b->nx; ++k) {
            if (!b->x[k].up) continue;
            double tb = b->x[k].at * 2 + 1;
            if (!found || std::fabs(tb - want) < std::fabs(best - want)) best = tb;
            found = true;
        }
        if (!found) return false;
        double d = best - ta;
        if (pairs == 0) first = d;
        else if (std::fabs(d - first) > pa / 2) continue;
        sum += d;
        ++pairs;
    }
    if (pairs == 0) return false;
    double d = sum / pairs;
    d -= pa * std::floor(d / pa + 0.5);  // into -pa/2 .. pa/2
    *out = d;
    return true;
}

}  // namespace

void measuresweep(const uint8_t* samples, int n, int channels, double periodus, double fullscale,
                  sweepmeasure* out) {
    *out = sweepmeasure{};
    for (auto& c : out->ch)
        for (auto& v : c.v) v = none();
    out->delay = out->phase = none();
    if (!samples || n < 1 || (channels != 1 && channels != 2) || !(periodus > 0) ||
        !(fullscale > 0) || !std::isfinite(periodus) || !std::isfinite(fullscale))
        return;
    if (n > most) n = most;
    out->channels = channels;
    out->period = periodus * 1e-6;
    out->fullscale = fullscale;

    trace t[2];
    for (int c = 0; c < channels; ++c) {
        t[c].m = 0;
        for (int x = c; x < n; x += channels) t[c].s[t[c].m++] = samples[x];
        measurechannel(&t[c], out->period * channels, fullscale, &out->ch[c]);
    }
    if (channels == 2) {
        double d = 0;
        if (finddelay(&t[0], &t[1], &d)) {
            bool over = out->ch[0].over || out->ch[1].over;
            out->delay = value(d * out->period, over);
            out->phase = value(d / (t[0].period * 2) * 360, over);
        }
    }
}

measurevalue measureget(const sweepmeasure* m, int ch, int which) {
    if (which == mdelay) return m->channels == 2 ? m->delay : none();
    if (which == mphase) return m->channels == 2 ? m->phase : none();
    if (which < 0 || which >= mchannelvalues || ch < 0 || ch >= m->channels) return none();
    return m->ch[ch].v[which];
}

}  // namespace vx
