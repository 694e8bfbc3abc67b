// SPDX-License-Identifier: GPL-3.0-or-later
// Measuring a sweep: levels where the signal dwells, crossings of the mid
// level with hysteresis, and every value of measure/measure.h from them.
// Positions are worked in a channel's own samples and turned into the
// sweep's time (columns) only where channels are compared.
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
    bool risebound;              // a rising edge faster than the sampling
    double wander;  // samples the rising crossings stray from a regular cycle (highest less lowest)
};

measurevalue none() { return measurevalue{0, false, false, false}; }
measurevalue value(double v, bool over) { return measurevalue{v, true, over, false}; }
measurevalue bounded(double v, bool over) { return measurevalue{v, true, over, true}; }

// Volts of a number of counts: fullscale / 128 a count, worked in whole
// millivolts when the full scale is a whole number of them (the ranges'
// 2.4, 6 and 12 V), so that a count's value is the double nearest its
// decimal value: 53 counts of 2.4 V are 0.99375 V, not 0.9937500000000001.
struct scale {
    double volt;  // a count, V
    double mv;    // the full scale in whole millivolts, or 0
};

scale scaleof(double fullscale) {
    const double mv = std::round(fullscale * 1000);
    const bool whole = mv > 0 && mv < 1e9 && std::fabs(fullscale * 1000 - mv) < 1e-6;
    return scale{fullscale / 128, whole ? mv : 0};
}

double volts(const scale& k, double counts) {
    return k.mv > 0 ? counts * k.mv / 128000 : counts * k.volt;
}

// ---- levels ------------------------------------------------------------------

// The level of one third of the span (upper or lower): the band of its
// most common value and the values within a 40th of the span of it (whole
// counts; the value alone below a span of 40), and the band's dwell, its
// samples in runs of at least measuredwellrun consecutive samples inside
// it. A level when the dwell holds at least half of the third's samples;
// the level is then the dwell's mean. Otherwise the extreme itself: a
// sine's crest, the few values of a signal locked to the sample clock and
// a sine of a few steps never stay in one band long enough.
bool inthird(int v, int lo, int hi, bool upper) {
    int span = hi - lo;
    return v >= lo && v <= hi && (upper ? 3 * (v - lo) >= 2 * span : 3 * (v - lo) <= span);
}

double level(const trace* t, const int* hist, int lo, int hi, bool upper) {
    int from = upper ? hi : lo, step = upper ? -1 : 1;
    int total = 0, mode = from;
    for (int v = from; inthird(v, lo, hi, upper); v += step) {
        total += hist[v];
        if (hist[v] > hist[mode]) mode = v;  // ties stay nearer the extreme
    }
    const int w = (hi - lo) / 40;
    auto inband = [&](int v) {
        return v >= mode - w && v <= mode + w && inthird(v, lo, hi, upper);
    };
    long dwell = 0, sum = 0;
    int run = 0;
    long runsum = 0;
    for (int i = 0; i <= t->m; ++i) {
        if (i < t->m && inband(t->s[i])) {
            ++run;
            runsum += t->s[i];
            continue;
        }
        if (run >= measuredwellrun) {
            dwell += run;
            sum += runsum;
        }
        run = 0;
        runsum = 0;
    }
    return dwell > 0 && 2 * dwell >= total ? static_cast<double>(sum) / static_cast<double>(dwell)
                                           : from;
}

// ---- crossings ---------------------------------------------------------------

// Where between samples j and j + 1 (0 .. 1) the signal passes the mid
// level: on the cubic through the samples j - 1 .. j + 2, which follows an
// edge that bends between its samples (a sine of a few samples a cycle,
// whose straight line between two samples misses its crossing by up to 4
// degrees), and is the straight line itself on a ramp. A jump between two
// flat levels, where the cubic and the line agree, and the sweep's ends
// take the straight line: half-way on the jump, exactly.
double crossingat(const trace* t, int j) {
    const double a = t->s[j], b = t->s[j + 1], mid = t->mid;
    const double line = (mid - a) / (b - a);
    if (j < 1 || j + 2 >= t->m) return line;
    const double p0 = t->s[j - 1], p3 = t->s[j + 2];
    if (p0 == a && p3 == b) return line;
    // The cubic a + c1 u + c2 u^2 + c3 u^3 through u = -1, 0, 1, 2, less
    // the mid level, turned to rise through 0 on 0 .. 1.
    const double c1 = (-2 * p0 - 3 * a + 6 * b - p3) / 6, c2 = (p0 - 2 * a + b) / 2,
                 c3 = (-p0 + 3 * a - 3 * b + p3) / 6;
    const double sign = b > a ? 1 : -1;
    // Newton's steps from the line's crossing, kept inside the bracket
    // (halving it where a step would leave it).
    double lo = 0, hi = 1, u = line;
    for (int k = 0; k < 8; ++k) {
        const double g = sign * (a - mid + u * (c1 + u * (c2 + u * c3)));
        if (g == 0) return u;
        if (g < 0) lo = u;
        else hi = u;
        const double slope = sign * (c1 + u * (2 * c2 + 3 * u * c3));
        double next = slope > 0 ? u - g / slope : (lo + hi) / 2;
        if (!(next > lo && next < hi)) next = (lo + hi) / 2;
        if (std::fabs(next - u) < 1e-9) return next;
        u = next;
    }
    return u;
}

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
            t->x[t->nx++] = crossing{j + crossingat(t, j), j, side > 0};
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
// samples, and its span: from the last sample short of the level the edge
// leaves to the first one past the level it reaches, in sample intervals
// (the edge took less than that). False when the edge runs out of the
// sweep or into the crossing before or after it.
bool edgetime(const trace* t, int k, double* out, int* span) {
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
    *span = b - a;
    return true;
}

// How far the rising crossings stray from a regular cycle: each one's
// distance from the line through the first and the last, highest less
// lowest, in samples (0 with fewer than three).
double wanderof(const trace* t) {
    int first = -1, last = -1, n = 0;
    for (int k = 0; k < t->nx; ++k) {
        if (!t->x[k].up) continue;
        if (first < 0) first = k;
        last = k;
        ++n;
    }
    if (n < 3) return 0;
    const double a = t->x[first].at, T = (t->x[last].at - a) / (n - 1);
    double lo = 0, hi = 0;
    for (int k = first, i = 0; k <= last; ++k) {
        if (!t->x[k].up) continue;
        const double r = t->x[k].at - (a + i++ * T);
        lo = std::fmin(lo, r);
        hi = std::fmax(hi, r);
    }
    return hi - lo;
}

// ---- one channel -----------------------------------------------------------------

// The extremes and the levels: maximum, minimum, peak-to-peak, top, base,
// amplitude, overshoot and preshoot, and the mid level the crossings are
// found at. Returns whether a sample lies at 0 or 255 (the sweep left the
// range).
bool channellevels(trace* t, const scale& k, channelmeasure* out) {
    int hist[256] = {};
    int lo = 255, hi = 0;
    for (int i = 0; i < t->m; ++i) {
        int s = t->s[i];
        ++hist[s];
        if (s < lo) lo = s;
        if (s > hi) hi = s;
    }
    bool over = hist[0] > 0 || hist[255] > 0;
    out->v[mmax] = value(volts(k, hi - 127), hi == 0 || hi == 255);
    out->v[mmin] = value(volts(k, lo - 127), lo == 0 || lo == 255);
    out->v[mpp] = value(volts(k, hi - lo), over);
    t->top = level(t, hist, lo, hi, true);
    t->base = level(t, hist, lo, hi, false);
    t->amp = t->top - t->base;
    t->mid = (t->top + t->base) / 2;
    out->v[mtop] = value(volts(k, t->top - 127), over);
    out->v[mbase] = value(volts(k, t->base - 127), over);
    out->v[mamp] = value(volts(k, t->amp), over);
    if (t->amp > 0) {
        out->v[movershoot] = value((hi - t->top) / t->amp * 100, over);
        out->v[mpreshoot] = value((t->base - lo) / t->amp * 100, over);
    }
    return over;
}

// The timing from the crossings of the mid level (dt seconds a sample):
// period and frequency over the whole cycles, then, when every cycle agrees
// with the period, the widths and the duty cycle from every pulse in the
// sweep and rise and fall from every edge wholly inside it (a bound when
// any edge is faster than the sampling shows). An irregular signal gets
// none of them.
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
    int widths[2] = {0, 0}, edges[2] = {0, 0}, widest[2] = {0, 0};
    bool fast[2] = {false, false};
    for (int k = 0; k < t->nx; ++k) {
        int d = t->x[k].up ? 0 : 1;
        if (k + 1 < t->nx) {
            width[d] += t->x[k + 1].at - t->x[k].at;
            ++widths[d];
        }
        double e = 0;
        int span = 0;
        if (edgetime(t, k, &e, &span)) {
            edge[d] += e;
            ++edges[d];
            if (span <= 2) fast[d] = true;
            if (span > widest[d]) widest[d] = span;
        }
    }
    if (widths[0]) out->v[mpositivewidth] = value(width[0] / widths[0] * dt, over);
    if (widths[1]) out->v[mnegativewidth] = value(width[1] / widths[1] * dt, over);
    if (widths[0] && t->period > 0)
        out->v[mduty] = value(width[0] / widths[0] / t->period * 100, over);
    for (int d = 0; d < 2; ++d) {
        if (!edges[d]) continue;
        out->v[mrise + d] =
            fast[d] ? bounded(widest[d] * dt, over) : value(edge[d] / edges[d] * dt, over);
    }
    t->risebound = fast[0];
    t->wander = wanderof(t);
}

// Mean, RMS and AC RMS over the samples of the whole cycles (from the first
// crossing to the last in its direction) when the timing found a period,
// else over the whole sweep.
void channelaverages(const trace* t, const scale& k, bool over, channelmeasure* out) {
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
    double sd = std::sqrt(squares / (to - from));
    double meanv = volts(k, mean - 127), sdv = volts(k, sd);
    out->v[mmean] = value(meanv, over);
    out->v[macrms] = value(sdv, over);
    out->v[mrms] = value(std::sqrt(meanv * meanv + sdv * sdv), over);
}

// Every value of one channel (dt seconds a sample, k the volts of a count);
// t holds its samples, and keeps its crossings and period for the delay
// between the channels.
void measurechannel(trace* t, double dt, const scale& k, channelmeasure* out) {
    for (auto& v : out->v) v = none();
    out->cycles = false;
    out->over = false;
    out->samples = t->m;
    out->wholecycles = 0;
    t->nx = 0;
    t->period = 0;
    t->regular = true;
    t->last = 0;
    t->risebound = false;
    t->wander = 0;
    if (t->m < 1) return;
    out->over = channellevels(t, k, out);
    channeltiming(t, dt, out->over, out);
    channelaverages(t, k, out->over, out);
}

// ---- two channels --------------------------------------------------------------------

// The delay from channel 1 to channel 2 in columns over the crossings in
// one direction: each crossing of channel 1 paired with the crossing of
// channel 2 in that direction nearest to it shifted by the first pair's
// delay, so that every pair is the same edge whichever side of half a
// period the delay lies; pairs that the sweep's end cut from their edge
// (more than half a period off) are left out. The mean, and the spread of
// the pairs' delays (highest less lowest); false without a pair.
bool edgedelay(const trace* a, const trace* b, bool up, double* mean, double* spread) {
    const double pa = a->period * 2;
    double first = 0, sum = 0, lo = 0, hi = 0;
    int pairs = 0;
    for (int i = 0; i < a->nx; ++i) {
        if (a->x[i].up != up) continue;
        double ta = a->x[i].at * 2;
        double want = ta + (pairs ? first : 0), best = 0;
        bool found = false;
        for (int k = 0; k < b->nx; ++k) {
            if (b->x[k].up != up) continue;
            double tb = b->x[k].at * 2 + 1;
            if (!found || std::fabs(tb - want) < std::fabs(best - want)) best = tb;
            found = true;
        }
        if (!found) return false;
        double d = best - ta;
        if (pairs == 0) first = lo = hi = d;
        else if (std::fabs(d - first) > pa / 2) continue;
        sum += d;
        lo = std::fmin(lo, d);
        hi = std::fmax(hi, d);
        ++pairs;
    }
    if (pairs == 0) return false;
    *mean = sum / pairs;
    *spread = hi - lo;
    return true;
}

// The delay from channel 1 to channel 2 in columns, from their rising
// crossings. None when the periods differ by more than 3 % or the rising
// pairs' delays spread by more than measurestandstill degrees beyond what
// the channels' own crossings wander (at least a sample interval, two
// columns, for an edge faster than the sampling, whose crossing lies
// anywhere between its two samples): the inputs drift against each other.
// When the falling crossings give a delay within a sample interval of it,
// the two channels' pulses are alike and the falling edges are the same
// delay: the mean of the two is taken, in which the error of a mid level
// that the extremes of a few samples a cycle put off the middle cancels
// (it moves a rising crossing one way and a falling one the other).
bool finddelay(const trace* a, const trace* b, double* out) {
    if (a->period <= 0 || b->period <= 0) return false;
    const double pa = a->period * 2, pb = b->period * 2;  // in columns
    if (std::fabs(pa - pb) > 0.03 * pa) return false;
    double d = 0, spread = 0;
    if (!edgedelay(a, b, true, &d, &spread)) return false;
    const double wa = std::fmax(a->wander, a->risebound ? 1.0 : 0.0);
    const double wb = std::fmax(b->wander, b->risebound ? 1.0 : 0.0);
    if (spread > measurestandstill / 360 * pa + 2 * (wa + wb)) return false;
    double fall = 0, fallspread = 0;
    if (edgedelay(a, b, false, &fall, &fallspread)) {
        double e = fall - d;
        e -= pa * std::floor(e / pa + 0.5);
        if (std::fabs(e) <= 2 * (1 + 1e-9)) d += e / 2;
    }
    d -= pa * std::ceil(d / pa - 0.5);  // into (-pa/2, pa/2]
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
    // Seconds from microseconds by one division, so that a sample interval
    // is the double nearest its decimal value (100 us: 0.0001).
    out->period = periodus / 1e6;
    out->fullscale = fullscale;

    const scale k = scaleof(fullscale);
    trace t[2];
    for (int c = 0; c < channels; ++c) {
        t[c].m = 0;
        for (int x = c; x < n; x += channels) t[c].s[t[c].m++] = samples[x];
        measurechannel(&t[c], periodus * channels / 1e6, k, &out->ch[c]);
    }
    if (channels == 2) {
        double d = 0;
        if (finddelay(&t[0], &t[1], &d)) {
            bool over = out->ch[0].over || out->ch[1].over;
            out->delay = value(d * out->period, over);
            out->phase = value(d / (t[0].period * 2) * 360, over);
            // Half a sample interval of a channel (one column) either way
            // for each channel whose rising edge the sampling does not
            // resolve.
            out->resolution = ((t[0].risebound ? 1 : 0) + (t[1].risebound ? 1 : 0)) * out->period;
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
