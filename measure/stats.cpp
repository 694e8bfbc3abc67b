// SPDX-License-Identifier: GPL-3.0-or-later
// Statistics of the values over sweeps: each value's newest, lowest,
// highest, mean and spread, kept in the caller's accumulators.
#include <cmath>

#include "measure/measure.h"

namespace vx {

namespace {

void clear(valuestats* t) {
    *t = valuestats{measurevalue{0, false, false, false}, 0, 0, 0, 0, 0, 0, 0, false};
}

// One sweep's value: a measurement counted (Welford's running mean and sum
// of squares, which stay exact enough over any number of sweeps), a bound
// counted apart.
void add(valuestats* t, const measurevalue& v) {
    t->last = v;
    if (!v.ok || !std::isfinite(v.v)) return;
    if (v.bound) {
        t->bound = t->bounds++ ? std::fmax(t->bound, v.v) : v.v;
        return;
    }
    const int n = ++t->count;
    if (n == 1) {
        t->min = t->max = t->mean = v.v;
        t->m2 = 0;
    } else {
        t->min = std::fmin(t->min, v.v);
        t->max = std::fmax(t->max, v.v);
        const double d = v.v - t->mean;
        t->mean += d / n;
        t->m2 += d * (v.v - t->mean);
    }
    t->over = t->over || v.over;
}

}  // namespace

void visitstatsclear(visitstats* s) {
    s->sweeps = 0;
    s->channels = 0;
    s->period = s->fullscale = s->resolution = 0;
    for (auto& c : s->ch)
        for (auto& t : c) clear(&t);
    clear(&s->delay);
    clear(&s->phase);
}

void visitstatsadd(visitstats* s, const sweepmeasure* m) {
    if (m->channels < 1 || m->channels > 2) return;
    ++s->sweeps;
    s->channels = m->channels;
    s->period = m->period;
    s->fullscale = m->fullscale;
    s->resolution = m->resolution;
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < mchannelvalues; ++k) add(&s->ch[c][k], measureget(m, c, k));
    add(&s->delay, measureget(m, 0, mdelay));
    add(&s->phase, measureget(m, 0, mphase));
}

const valuestats* visitstatsof(const visitstats* s, int ch, int which) {
    if (which == mdelay) return &s->delay;
    if (which == mphase) return &s->phase;
    if (which < 0 || which >= mchannelvalues || ch < 0 || ch > 1) return nullptr;
    return &s->ch[ch][which];
}

double valuestatssigma(const valuestats* t) {
    return t->count > 1 ? std::sqrt(std::fmax(t->m2, 0.0) / t->count) : 0;
}

}  // namespace vx
