// SPDX-License-Identifier: GPL-3.0-or-later
// The measurements of a sweep: signals of the simulated unit (virtual clock)
// swept by the scope screen and measured from its display copy, each value
// checked against what the signal's definition gives, within a tolerance
// worked out from the 8-bit steps and the sampling; then the text forms.
#include "measure/measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>

#include "display/scope.h"
#include "display/sweep.h"
#include "link/setup.h"
#include "platform/graphics/graph.h"
#include "platform/unit/port.h"
#include "platform/unit/sim.h"
#include "settings/settings.h"
#include "tests/support/fresh.h"
#include "tests/support/scripted.h"

namespace {

using vx::simwave;
constexpr double pi = std::numbers::pi;
constexpr int columns = 639;  // what the scope hands on of a sweep

vx::measurechoice chosen(const char* list) {
    vx::measurechoice c{};
    EXPECT_TRUE(vx::measurechoose(list, &c, nullptr)) << list;
    return c;
}
// The strip as it always was, and every value.
const vx::measurechoice standard = chosen("1"), everything = chosen("all");

// ---- the signals ---------------------------------------------------------------

struct sig {
    simwave wave;
    double cycles;  // cycles in the 639 columns of a sweep: sets the frequency
    double peak;
    double offset;  // dc: the level
    double duty;    // square: the share of each cycle at the top
    double phase;   // degrees ahead
};

sig dc(double v) { return {simwave::dc, 0, 0, v, 0.5, 0}; }
sig noise(double peak, double offset) { return {simwave::noise, 0, peak, offset, 0.5, 0}; }

double hzof(const sig& s, int periodus) { return s.cycles / (columns * periodus * 1e-6); }

std::string simword(const sig& s, int periodus) {
    char w[200];
    switch (s.wave) {
    case simwave::dc: std::snprintf(w, sizeof w, "dc:%.17g", s.offset); break;
    case simwave::noise: std::snprintf(w, sizeof w, "noise:1:%.17g:%.17g", s.peak, s.offset); break;
    default: {
        const char* name = s.wave == simwave::sine       ? "sine"
                           : s.wave == simwave::square   ? "square"
                           : s.wave == simwave::triangle ? "triangle"
                                                         : "saw";
        int n = std::snprintf(w, sizeof w, "%s:%.17g:%.17g:%.17g:%.17gdeg", name, hzof(s, periodus),
                              s.peak, s.offset, s.phase);
        if (s.wave == simwave::square)
            std::snprintf(w + n, sizeof w - size_t(n), ":%.17g%%", s.duty * 100);
    }
    }
    return w;
}

// ---- what each signal's definition gives ------------------------------------------

// A signal of the simulated unit as its definition gives it, before it is
// sampled (p its peak, o its offset, d a square's duty, a cycle's shape in
// shares of its period T):
//   dc        o
//   noise     uniform in o - p .. o + p
//   sine      o + p sin(2 pi t / T)
//   triangle  o - p at the start of a cycle, o + p half-way
//   saw       o - p rising to o + p over the cycle, then back at once
//   square    o + p for the first d of the cycle, o - p for the rest
struct defined {
    bool periodic = false;
    double crest = 0, trough = 0;   // V, the highest and the lowest input
    double mean = 0, acrms = 0;     // V, over whole cycles (noise: what it tends to)
    double high = 0;                // share of a cycle above the mid level: the duty cycle
    double rise = 0, fall = 0;      // 10 % to 90 % of crest - trough and back; 0: a jump
    double risesat = 0;             // where a cycle rises through its mid level, before the phase
    double slope = 0, slope10 = 0;  // at the mid level and at 10 % / 90 %, in (crest - trough) / T
};

defined definition(const sig& s) {
    const double p = s.peak, o = s.offset;
    if (s.wave == simwave::dc) return {.crest = o, .trough = o, .mean = o};
    defined d{.periodic = true, .crest = o + p, .trough = o - p, .mean = o, .high = 0.5};
    switch (s.wave) {
    case simwave::noise:
        d.periodic = false;
        d.acrms = p / std::sqrt(3.0);
        break;
    case simwave::sine:
        // 10 % to 90 % is -0.8 p to 0.8 p, where the slope is cos(asin(0.8))
        // = 0.6 of the slope at the mid level.
        d.acrms = p / std::sqrt(2.0);
        d.rise = d.fall = std::asin(0.8) / pi;
        d.slope = pi;
        d.slope10 = 0.6 * pi;
        break;
    case simwave::triangle:
        d.acrms = p / std::sqrt(3.0);
        d.rise = d.fall = 0.4;
        d.risesat = 0.25;
        d.slope = d.slope10 = 2;
        break;
    case simwave::saw:
        d.acrms = p / std::sqrt(3.0);
        d.rise = 0.8;
        d.risesat = 0.5;
        d.slope = d.slope10 = 1;
        break;
    case simwave::square:
        d.mean = o + p * (2 * s.duty - 1);
        d.acrms = 2 * p * std::sqrt(s.duty * (1 - s.duty));
        d.high = s.duty;
        break;
    default: break;
    }
    return d;
}

// ---- what the sampling leaves of it ---------------------------------------------

enum { any, must, absent };  // not checked, measured near v, not measured

struct want {
    int how = any;
    double v = 0, tol = 0;
    bool bound = false;  // v is an upper bound (measurevalue::bound)
};

want near(double v, double tol) { return {must, v, tol}; }
// An edge faster than the sampling: less than `span` sample intervals.
want below(double span) { return {must, span, 1e-12, true}; }

struct expected {
    want v[vx::mchannelvalues];
    bool over = false;  // a sample at a rail
    bool maxover = false, minover = false;
    int cycles = -1;  // 1 mean over whole cycles, 0 over the sweep, -1 not checked
    // Periodic and measurable: the period, a rising mid crossing (modulo
    // the period) and how far a measured crossing of either direction may
    // be from where it should be.
    double T = 0, rising = 0, crossingtol = 0;
};

// One channel of a sweep: a sample every dt seconds, m of them, each the
// input rounded to the nearest count of step volts and clamped to 0..255.
struct sampling {
    double step, dt;
    int m;
    double T, n;    // the period and the samples a cycle; 0 when not periodic
    double cycles;  // in the sweep
    // Whole cycles the averages and the period are taken over at least:
    // from the first crossing (within a cycle of the start) to the last one
    // in its direction (within a cycle of the end).
    int k;
    double sagtop, sagbase;  // how far the highest and lowest sample may miss crest and trough
};

double count(const sampling& a, double v) {
    return std::clamp(127 + std::round(v / a.step), 0.0, 255.0);
}
double volts(const sampling& a, double c) { return (c - 127) * a.step; }

// The extremes and the levels. A square's samples lie on its two levels;
// the other waves have none, so top and base are the extremes. Rounding
// puts every sample within half a step of the input, and the sample nearest
// a crest misses it by the wave's change over half a sample interval (a
// sine's p (1 - cos(pi / n)), a triangle's corner 2 p / n) or over one (a
// saw's ends, 2 p / n); the largest of m uniform noise samples lies within
// 18 / m of the noise's width of its edge but once in 10^4 (the seed is
// fixed). A clipped extreme lies on its rail.
void expectlevels(const sig& s, const defined& d, sampling* a, expected* e) {
    const double top = count(*a, d.crest), base = count(*a, d.trough);
    e->maxover = top == 0 || top == 255;
    e->minover = base == 0 || base == 255;
    e->over = top == 255 || base == 0;
    double sag = 0;
    switch (s.wave) {
    case simwave::sine: sag = s.peak * (1 - std::cos(pi / a->n)); break;
    case simwave::triangle:
    case simwave::saw: sag = 2 * s.peak / a->n; break;
    case simwave::noise: sag = 18 * s.peak / a->m; break;
    default: break;
    }
    a->sagtop = e->maxover ? 0 : sag;
    a->sagbase = e->minover ? 0 : sag;
    e->v[vx::mmax] = e->v[vx::mtop] = near(volts(*a, top), a->sagtop + a->step / 2);
    e->v[vx::mmin] = e->v[vx::mbase] = near(volts(*a, base), a->sagbase + a->step / 2);
    e->v[vx::mpp] = e->v[vx::mamp] =
        near(volts(*a, top) - volts(*a, base), a->sagtop + a->sagbase + a->step);
    if (s.wave == simwave::dc) {
        e->v[vx::movershoot].how = e->v[vx::mpreshoot].how = absent;  // no amplitude
    } else {
        e->v[vx::movershoot] = e->v[vx::mpreshoot] = near(0, 1e-9);  // top is the maximum
    }
}

// Mean, AC RMS and RMS = the length of (mean, AC RMS). Rounding moves each
// by half a step. Over k whole cycles of n samples, a sample more or less
// at either end of the window, and each jump of the wave in it (a square's
// two a cycle, a saw's one), which the samples place within one, move the
// mean by the swing crest - trough over the window's k n samples at most,
// and the variance by the swing squared over them (the AC RMS by that over
// twice the AC RMS). Noise: four standard deviations of the estimates from
// m uniform samples (kurtosis 1.8: the variance's estimate varies by 0.8 /
// m).
void expectaverages(const sig& s, const defined& d, const sampling& a, expected* e) {
    double meantol = a.step / 2, stdtol = a.step / 2;
    if (d.periodic) {
        const double jumps = (d.rise == 0) + (d.fall == 0), swing = d.crest - d.trough;
        const double share = (2 + jumps * a.k) / (a.k * a.n);
        meantol += swing * share;
        stdtol += swing * swing * share / (2 * d.acrms);
        e->cycles = 1;
    } else {
        if (s.wave == simwave::noise) {
            meantol += 4 * d.acrms / std::sqrt(a.m);
            stdtol += 2 * d.acrms * std::sqrt(0.8 / a.m);
        }
        e->cycles = 0;
    }
    e->v[vx::mmean] = near(d.mean, meantol);
    e->v[vx::macrms] = near(d.acrms, stdtol);
    e->v[vx::mrms] = near(std::hypot(d.mean, d.acrms), meantol + stdtol);
}

// The timing. A crossing of the mid level on a jump lies between the two
// samples around it: half a sample interval off at most; on a ramp the
// samples' rounding moves it by half a step over the slope, and the mid
// level, off by half a step and half the extremes' sags, by that over the
// slope again. The period is taken between crossings in one direction,
// where the mid level's error cancels: what is left at either end, half a
// step over the slope (half a sample interval where either edge is a jump),
// is spread over k cycles.
// Rise and fall: a jump lies between two samples, so all that is known of
// it is that it took less than one sample interval: that bound; on a ramp
// each of the 10 % and 90 % levels is off by an extreme's sag and half a
// step, the samples by half a step, and a sine bends between two samples
// by (2 pi f)^2 p dt^2 / 8, which over its slope at 10 % is 2 pi f dt^2 /
// 4.8.
void expecttiming(const sig& s, const defined& d, const sampling& a, expected* e) {
    const double T = a.T, swing = d.crest - d.trough;
    const double slope = d.slope * swing / T, slope10 = d.slope10 * swing / T;  // V/s
    auto crossing = [&](bool jump) {
        return jump ? a.dt / 2 : (a.step + (a.sagtop + a.sagbase) / 2) / slope;
    };
    const double erise = crossing(d.rise == 0), efall = crossing(d.fall == 0);
    const double terr = (d.rise == 0 || d.fall == 0 ? a.dt : a.step / slope) / a.k;
    const double pw = d.high * T;
    e->v[vx::mperiod] = near(T, terr);
    e->v[vx::mfreq] = near(1 / T, terr / (T * (T - terr)));
    e->v[vx::mpositivewidth] = near(pw, erise + efall);
    e->v[vx::mnegativewidth] = near(T - pw, erise + efall);
    e->v[vx::mduty] = near(d.high * 100, ((erise + efall) / T + d.high * terr / T) * 100);
    const double bend = s.wave == simwave::sine ? 2 * pi / T * a.dt * a.dt / 4.8 : 0;
    const double ramp = 2 * (std::max(a.sagtop, a.sagbase) + a.step) / slope10 + 2 * bend;
    e->v[vx::mrise] = d.rise == 0 ? below(a.dt) : near(d.rise * T, ramp);
    e->v[vx::mfall] = d.fall == 0 ? below(a.dt) : near(d.fall * T, ramp);
    e->T = T;
    e->rising = std::fmod((d.risesat - s.phase / 360) * T + 10 * T, T);
    e->crossingtol = std::max(erise, efall);
}

// One channel's values from its signal: f hertz, on a range of fullscale
// volts, a sample every dt seconds, m samples in the sweep.
expected expect(const sig& s, double f, double fullscale, double dt, int m) {
    const defined d = definition(s);
    sampling a{fullscale / 128, dt, m, 0, 0, 0, 0, 0, 0};
    if (d.periodic) {
        a.T = 1 / f;
        a.n = a.T / dt;
        a.cycles = (m - 1) * dt / a.T;
        a.k = static_cast<int>(std::ceil(a.cycles - 2));
    }
    expected e;
    expectlevels(s, d, &a, &e);
    if (!d.periodic) {
        expectaverages(s, d, a, &e);
        for (int k = vx::mperiod; k <= vx::mfall; ++k) e.v[k].how = absent;
    } else if (a.cycles < 1) {
        // No whole cycle: no period, and the sweep may hold neither crest.
        for (auto& w : e.v) w.how = any;
        e.v[vx::mperiod].how = e.v[vx::mfreq].how = e.v[vx::mduty].how = absent;
        e.cycles = 0;
    } else if (a.k >= 1) {
        expectaverages(s, d, a, &e);
        expecttiming(s, d, a, &e);
    }
    // Otherwise too few cycles to bound the averages and the timing: only
    // the levels are checked.
    return e;
}

// ---- sweeping -------------------------------------------------------------------------

constexpr int anykey = 0x3920;  // space
constexpr int xkey = 0x2D78;    // 'x'

class Measure : public ::testing::Test {
protected:
    void SetUp() override { vxtest::fresh(); }
    void TearDown() override {
        vx::resetgraph();
        vx::setportdev(nullptr);
    }

    // One free-running sweep of the scope screen, measured as the scope
    // hands it on (639 columns).
    void sweep(const std::string& words, int periodus, int channels, vx::sweepmeasure* out) {
        vxtest::fresh();
        std::string err;
        ASSERT_TRUE(vx::simconfigure(("clock=virtual " + words).c_str(), &err)) << err;
        vx::period = static_cast<int16_t>(periodus);
        vx::channels = static_cast<int16_t>(channels - 1);
        vx::smode = 0;
        vx::pushkeys({anykey, xkey});  // configvellox's key, then the one that leaves
        ASSERT_EQ(vx::scope(), 0);
        vx::measuresweep(vx::buf, columns, channels, vx::period, vx::fullscale(vx::sweeprange),
                         out);
    }
};

std::string shown(const vx::sweepmeasure* m, int ch, int which) {
    char b[40];
    vx::measureshow(m, ch, which, false, b, sizeof b);
    return b;
}

void checkchannel(const vx::sweepmeasure* m, int ch, const expected& e) {
    const vx::channelmeasure& c = m->ch[ch];
    EXPECT_EQ(c.over, e.over);
    if (e.cycles >= 0) {
        EXPECT_EQ(c.cycles, e.cycles == 1);
    }
    for (int k = 0; k < vx::mchannelvalues; ++k) {
        const vx::measurevalue& v = c.v[k];
        const want& w = e.v[k];
        SCOPED_TRACE(vx::measurename(k));
        if (w.how == absent) {
            EXPECT_FALSE(v.ok) << v.v;
            EXPECT_EQ(shown(m, ch, k), "--");
            continue;
        }
        if (w.how == any || !v.ok) {
            EXPECT_TRUE(w.how == any || v.ok);
            continue;
        }
        // Over range marks every value but the period and the frequency;
        // the extremes only when they lie on a rail.
        bool over = k == vx::mmax   ? e.maxover
                    : k == vx::mmin ? e.minover
                                    : e.over && k != vx::mperiod && k != vx::mfreq;
        EXPECT_EQ(v.over, over);
        EXPECT_EQ(v.bound, w.bound);
        // A clipped input's averages and shape are the clipping's, not the
        // signal's: only its extremes, its levels and its period are checked.
        if (e.over && k > vx::mamp && k != vx::mperiod && k != vx::mfreq) continue;
        EXPECT_NEAR(v.v, w.v, w.tol);
    }
}

// ---- the table ---------------------------------------------------------------------------

struct row {
    const char* what;
    const char* range;
    double fullscale;
    sig ch1, ch2;
};

constexpr simwave sine = simwave::sine, square = simwave::square, triangle = simwave::triangle,
                  saw = simwave::saw;

// Every row is swept at 20, 100 and 267 us, with one channel and with two.
const row signals[] = {
    {"sine, and a quarter-duty square 90 degrees behind",
     "6",
     6,
     {sine, 3.7, 4, 0, 0.5, 0},
     {square, 3.7, 2.5, 0, 0.25, -90}},
    {"two equal sines: no delay", "12", 12, {sine, 5.3, 9, 1, 0.5, 0}, {sine, 5.3, 9, 1, 0.5, 0}},
    {"a 10 % square, and a triangle 120 degrees ahead",
     "2.4",
     2.4,
     {square, 6.2, 1, 0.5, 0.1, 0},
     {triangle, 6.2, 2, 0, 0.5, 120}},
    {"a saw, and a 75 % square 45 degrees ahead",
     "6",
     6,
     {saw, 4.6, 3, -1, 0.5, 0},
     {square, 4.6, 2, 1, 0.75, 45}},
    {"a triangle, and a sine of another frequency: no delay",
     "12",
     12,
     {triangle, 7.5, 8, -2, 0.5, 0},
     {sine, 4.1, 5, 0, 0.5, 30}},
    {"many cycles: a square and a sine",
     "6",
     6,
     {square, 25.3, 3, 0, 0.5, 0},
     {sine, 25.3, 4, 0.5, 0.5, -60}},
    {"less than a cycle", "12", 12, {sine, 0.7, 6, 0, 0.5, 0}, {square, 0.9, 6, 0, 0.5, 0}},
    {"dc, and noise", "6", 6, dc(1.7), noise(3, 0.5)},
    {"noise, and dc", "2.4", 2.4, noise(1.5, -0.3), dc(-1.1)},
    {"a sine and a square clipped",
     "2.4",
     2.4,
     {sine, 3.6, 4, 0, 0.5, 0},
     {square, 3.6, 1.5, 1.5, 0.5, 0}},
    {"dc beyond either end of the range", "6", 6, dc(9), dc(-9)},
};

TEST_F(Measure, SignalsOfTheSimulatedUnit) {
    for (const row& r : signals) {
        for (int periodus : {20, 100, 267}) {
            for (int channels : {1, 2}) {
                SCOPED_TRACE(std::string(r.what) + " at " + std::to_string(periodus) + " us, " +
                             std::to_string(channels) + " channel(s)");
                std::string words = std::string("range=") + r.range +
                                    " ch1=" + simword(r.ch1, periodus) +
                                    " ch2=" + simword(r.ch2, periodus);
                SCOPED_TRACE(words);
                vx::sweepmeasure m;
                sweep(words, periodus, channels, &m);
                ASSERT_EQ(m.channels, channels);
                ASSERT_EQ(m.fullscale, r.fullscale);
                const double dt = periodus * 1e-6 * channels;
                const int m1 = (columns + channels - 1) / channels, m2 = columns / 2;
                expected e1 = expect(r.ch1, hzof(r.ch1, periodus), r.fullscale, dt, m1);
                {
                    SCOPED_TRACE("channel 1");
                    checkchannel(&m, 0, e1);
                }
                if (channels == 1) {
                    EXPECT_EQ(vx::measurestripcount(&m, &standard), 1);
                    EXPECT_FALSE(m.delay.ok);
                    continue;
                }
                EXPECT_EQ(vx::measurestripcount(&m, &standard), 3);
                expected e2 = expect(r.ch2, hzof(r.ch2, periodus), r.fullscale, dt, m2);
                {
                    SCOPED_TRACE("channel 2");
                    checkchannel(&m, 1, e2);
                }
                // Delay: from channel 1's rising crossing to channel 2's,
                // into (-T/2, T/2]; defined when both are periodic alike.
                // Pulses alike take the falling crossings too, which are as
                // far apart: either direction's error bounds it.
                bool same = r.ch1.wave != simwave::dc && r.ch1.wave != simwave::noise &&
                            r.ch2.wave != simwave::dc && r.ch2.wave != simwave::noise &&
                            r.ch1.cycles == r.ch2.cycles;
                if (!same || r.ch1.cycles < 1) {
                    EXPECT_FALSE(m.delay.ok);
                    EXPECT_FALSE(m.phase.ok);
                    EXPECT_EQ(shown(&m, 0, vx::mdelay), "--");
                    EXPECT_EQ(shown(&m, 0, vx::mphase), "--");
                    continue;
                }
                if (e1.T == 0 || e2.T == 0) continue;  // too few cycles to be sure
                ASSERT_TRUE(m.delay.ok);
                ASSERT_TRUE(m.phase.ok);
                EXPECT_EQ(m.delay.over, e1.over || e2.over);
                if (e1.over || e2.over) continue;
                const double T = e1.T;
                double d = e2.rising - e1.rising;
                d -= T * std::floor(d / T + 0.5);
                const double dtol = e1.crossingtol + e2.crossingtol;
                EXPECT_NEAR(m.delay.v, d, dtol);
                EXPECT_NEAR(m.phase.v, d / T * 360,
                            dtol / T * 360 + std::fabs(d / T * 360) * e1.v[vx::mperiod].tol / T);
            }
        }
    }
}

// ---- signals the sampling leaves few samples of ------------------------------------

std::string sineword(double hz, double peak, double phase) {
    char w[120];
    std::snprintf(w, sizeof w, "sine:%.17g:%.17g:0:%.17gdeg", hz, peak, phase);
    return w;
}

// Sines locked to the sample clock (3 to 7 samples a cycle, on the lock
// and 0.1 % either side of it, as a crystal source sits) and sines of a few
// steps hold few distinct values, none of them a level: top and base are
// the extremes, so no overshoot, and the duty cycle is within a sample
// interval of 50 %. One channel, and two equal ones.
TEST_F(Measure, SinesHaveNoLevels) {
    struct sinecase {
        const char* what;
        double samples;  // a cycle of a channel; 0: steps of the 6 V range instead
        double steps;
    };
    const sinecase rows[] = {
        {"3 samples a cycle", 3, 0}, {"3.5 samples a cycle", 3.5, 0},
        {"4 samples a cycle", 4, 0}, {"5 samples a cycle", 5, 0},
        {"7 samples a cycle", 7, 0}, {"+-3 steps", 0, 3},
        {"+-4 steps", 0, 4},         {"+-5 steps", 0, 5},
        {"+-6 steps", 0, 6},         {"+-8 steps", 0, 8},
    };
    const double step = 6.0 / 128;
    for (const sinecase& r : rows)
        for (int channels : {1, 2})
            for (double off : {0.0, 1e-3, -1e-3})
                for (double phase : {0.0, 20.0, 45.0, 70.0}) {
                    const double dt = 100e-6 * channels;
                    // A few steps: 3.7 cycles of the sweep.
                    const double hz = r.samples > 0 ? (1 + off) / (r.samples * dt)
                                                    : (1 + off) * 3.7 / (columns * 100e-6);
                    const double peak = r.samples > 0 ? 4 : r.steps * step;
                    const std::string words = "range=6 ch1=" + sineword(hz, peak, phase) +
                                              " ch2=" + sineword(hz, peak, phase);
                    SCOPED_TRACE(std::string(r.what) + ", " + std::to_string(channels) +
                                 " channel(s): " + words);
                    vx::sweepmeasure m;
                    sweep(words, 100, channels, &m);
                    for (int ch = 0; ch < channels; ++ch) {
                        const auto& v = m.ch[ch].v;
                        EXPECT_EQ(v[vx::mtop].v, v[vx::mmax].v) << "channel " << ch + 1;
                        EXPECT_EQ(v[vx::mbase].v, v[vx::mmin].v) << "channel " << ch + 1;
                        EXPECT_EQ(v[vx::movershoot].v, 0) << "channel " << ch + 1;
                        EXPECT_EQ(v[vx::mpreshoot].v, 0) << "channel " << ch + 1;
                        ASSERT_TRUE(v[vx::mduty].ok) << "channel " << ch + 1;
                        EXPECT_NEAR(v[vx::mduty].v / 100 * (1 / hz), 0.5 / hz, dt)
                            << "channel " << ch + 1;
                    }
                }
}

// Two equal sines locked to the sample clock, at every phase against it: the
// phase between them is within 8 degrees at 4 to 8 samples a cycle of a
// channel, within 1 degree at 10 or more (4 V on the 6 V range: 85 counts,
// whose steps move a crossing by a third of a degree).
TEST_F(Measure, EqualSinesLockedToTheSampleClockAreInPhase) {
    struct lockcase {
        double samples;  // a cycle of a channel
        double within;   // degrees
    };
    const lockcase rows[] = {{4, 8},  {5, 8},  {6, 8},  {7, 8},  {8, 8},
                             {10, 1}, {11, 1}, {13, 1}, {16, 1}, {20, 1}};
    for (const lockcase& r : rows)
        for (double off : {0.0, 1e-3, -1e-3})
            for (double phase = 0; phase < 360; phase += 15) {
                const double hz = (1 + off) / (r.samples * 200e-6);
                const std::string words =
                    "range=6 ch1=" + sineword(hz, 4, phase) + " ch2=" + sineword(hz, 4, phase);
                SCOPED_TRACE(std::to_string(r.samples) + " samples a cycle: " + words);
                vx::sweepmeasure m;
                sweep(words, 100, 2, &m);
                ASSERT_TRUE(m.phase.ok);
                EXPECT_NEAR(m.phase.v, 0, r.within);
                // Past 7 samples a cycle the 10 % and 90 % levels of a
                // sine's edge are more than two sample intervals apart: the
                // edges are resolved, and the delay needs no resolution.
                if (r.samples > 7) {
                    EXPECT_EQ(m.resolution, 0);
                }
            }
}

// Inputs a little apart in frequency drift against each other through the
// sweep: however close their periods, the delays of their edges spread and
// there is no one phase. The same inputs at one frequency stand still.
TEST_F(Measure, PhaseOfInputsThatDriftIsNotMeasured) {
    struct driftcase {
        double hz1, hz2, phase;
        int periodus;
        bool measured;
    };
    const driftcase rows[] = {
        {500, 510, 0, 100, false},  {500, 510, 90, 100, false}, {500, 510, 180, 100, false},
        {500, 505, 45, 100, false}, {1000, 1025, 0, 20, false}, {50, 50.5, 30, 100, false},
        {500, 500, 45, 100, true},  {1000, 1000, 0, 20, true},  {50, 50, 30, 100, true},
    };
    for (const driftcase& r : rows) {
        const std::string words =
            "range=6 ch1=" + sineword(r.hz1, 4, 0) + " ch2=" + sineword(r.hz2, 4, -r.phase);
        SCOPED_TRACE(words + " at " + std::to_string(r.periodus) + " us");
        vx::sweepmeasure m;
        sweep(words, r.periodus, 2, &m);
        ASSERT_TRUE(m.ch[0].v[vx::mperiod].ok && m.ch[1].v[vx::mperiod].ok);
        EXPECT_EQ(m.phase.ok, r.measured);
        EXPECT_EQ(m.delay.ok, r.measured);
        if (r.measured) {
            EXPECT_NEAR(m.phase.v, r.phase, 1);
        } else {
            EXPECT_EQ(shown(&m, 0, vx::mphase), "--");
        }
    }
}

// Square edges jump between two samples: each channel's crossing is placed
// within its sample interval, so their delay is known to one sample
// interval of a channel either way, said with it; two equal squares show 0
// within it, and a rise or fall is a bound of one sample interval.
TEST_F(Measure, DelayOfJumpsIsKnownToASampleInterval) {
    struct jumpcase {
        double hz;
        int periodus;
        double behind;  // channel 2 behind channel 1, in sample intervals of a channel
        const char* delay;
        const char* rise;
    };
    const jumpcase rows[] = {
        {1000, 20, 0, "0.00 s +-40.0 us", "< 40.0 us"},
        {50, 100, 0, "0.00 s +-200 us", "< 200 us"},
        {333, 100, 0, "0.00 s +-200 us", "< 200 us"},
        {333, 100, 5, "", "< 200 us"},
    };
    for (const jumpcase& r : rows) {
        const double dt = 2.0 * r.periodus / 1e6;  // the decimal, as the values are
        const double lag = r.behind * dt * r.hz * 360;
        char w[200];
        std::snprintf(w, sizeof w, "range=6 ch1=square:%g:2 ch2=square:%g:2:0:%.17gdeg", r.hz, r.hz,
                      -lag);
        SCOPED_TRACE(w);
        vx::sweepmeasure m;
        sweep(w, r.periodus, 2, &m);
        ASSERT_TRUE(m.delay.ok);
        EXPECT_DOUBLE_EQ(m.resolution, dt);
        EXPECT_NEAR(m.delay.v, r.behind * dt, dt);
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_TRUE(m.ch[ch].v[vx::mrise].bound);
            EXPECT_EQ(m.ch[ch].v[vx::mrise].v, dt);
            EXPECT_EQ(shown(&m, ch, vx::mrise), r.rise);
            EXPECT_EQ(shown(&m, ch, vx::mfall), r.rise);
        }
        if (r.delay[0] != 0) {
            EXPECT_EQ(shown(&m, 0, vx::mdelay), r.delay);
        } else {
            EXPECT_NE(shown(&m, 0, vx::mdelay).find(" +-200 us"), std::string::npos);
        }
    }
}

// A sine near the sampling limit, 3.3 samples a cycle: its 10 % and 90 %
// levels lie one or two sample intervals apart, and its rise is less than
// that, not the 0.44 ms that a straight line between the samples gives.
TEST_F(Measure, RiseOfAnEdgeAtTheSamplingLimitIsABound) {
    const double hz = 1 / (3.3 * 267e-6);
    vx::sweepmeasure m;
    sweep("range=6 ch1=" + sineword(hz, 4, 0), 267, 1, &m);
    const double truth = std::asin(0.8) / pi / hz;
    for (int which : {vx::mrise, vx::mfall}) {
        const vx::measurevalue& v = m.ch[0].v[which];
        ASSERT_TRUE(v.ok);
        EXPECT_TRUE(v.bound);
        EXPECT_GT(v.v, truth);
        EXPECT_LE(v.v, 2 * 267e-6 + 1e-12);
        EXPECT_EQ(shown(&m, 0, which).rfind("< ", 0), 0u);
    }
}

// ---- made-up sweeps: the edges of the definitions ------------------------------------

// A sweep of one channel, sample by sample, on the 12 V range (a count is
// 93.75 mV) at 100 us a column.
struct madeup {
    const char* what;
    int n;             // columns
    int (*at)(int x);  // sample of column x
    double top, base;  // counts
    double leveltol;   // counts the levels may be off beyond a step
    double period;     // columns, 0: not measured
    double pwidth;     // columns, 0: not measured
    double rise;       // columns, 0: not measured
    double tol;        // columns, for the timing
    bool cycles;
    bool risebound = false;  // the rise is a bound (a jump: less than one column)
};

// Uniform whole counts within +-10, the same on every run (splitmix64).
int jitter(int x) {
    uint64_t h = static_cast<uint64_t>(x) + uint64_t{0x9E3779B97F4A7C15ull};
    h = (h ^ (h >> 30)) * uint64_t{0xBF58476D1CE4E5B9ull};
    h = (h ^ (h >> 27)) * uint64_t{0x94D049BB133111EBull};
    h ^= h >> 31;
    return static_cast<int>(h % 21) - 10;
}

// A trapezoid of 160 columns: 40 at 200, 40 down, 40 at 50, 40 up.
int trapezoid(int x) {
    int k = x % 160;
    if (k < 40) return 200;
    if (k < 80) return 200 - (k - 40) * 150 / 40;
    if (k < 120) return 50;
    return 50 + (k - 120) * 150 / 40;
}

const madeup made[] = {
    // Noise of +-10 counts on slow edges (3.75 counts a column) passes the
    // mid level back and forth (with 2 counts of hysteresis it would count
    // 10 crossings instead of 8); the hysteresis of a tenth of the
    // amplitude (15 counts) takes each edge once. So much noise hides the
    // levels: top and base are the extremes, within the noise of 200 and
    // 50. Each crossing, and each 10/90 % level, may move by the noise over
    // the slope, 2.7 columns: the period by two of those over its two or
    // more cycles, a width by two and the mid level's move, a rise time by
    // four.
    {"noise on slow edges", 639, [](int x) { return trapezoid(x) + jitter(x); }, 200, 50, 10, 160,
     80, 32, 11, true},
    // The 10/90 % levels of a clean ramp: 150 counts in 40 columns, 10 %
    // to 90 % in 32.
    {"clean trapezoid", 639, trapezoid, 200, 50, 0, 160, 80, 32, 0.05, true},
    // A pulse: its width, no period, no negative width; its rise a jump,
    // less than a column.
    {"one pulse", 639, [](int x) { return x >= 200 && x < 260 ? 180 : 60; }, 180, 60, 0, 0, 60, 1,
     0.5, false, true},
    // One rising step: a rise time, no width.
    {"one step", 639, [](int x) { return x < 300 ? 60 : 180; }, 180, 60, 0, 0, 0, 1, 0.01, false,
     true},
    // A rise cut by the sweep's start: it crosses the mid level (120) in
    // the sweep, its 10 % level (72) before it; its width still counts
    // from the crossing (4 columns in) to the fall (half-way from 299 to
    // 300).
    {"a rise cut by the start", 639,
     [](int x) { return x < 10    ? 80 + 10 * x
                        : x < 300 ? 180
                                  : 60; }, 180, 60, 0, 0, 295.5, 0, 0.5,
     false},
    // Overshoot: 20 counts above the top for 4 columns after each rising
    // edge; the top is the level, not the maximum.
    {"overshoot after each rise", 639,
     [](int x) {
         int k = x % 100;
         return k < 4 ? 220 : k < 50 ? 200 : 50;
     },
     200, 50, 0, 100, 50, 1, 0.5, true, true},
    // One count of flicker: a flat line, nothing timed.
    {"flicker of one count", 639, [](int x) { return 127 + (x % 3 == 0); }, 128, 127, 0, 0, 0, 0, 0,
     false},
    // A sweep longer than 1024 columns is measured on its first 1024: the
    // spike beyond them does not count.
    {"more than 1024 columns", 1500, [](int x) { return x == 1200 ? 250 : 100; }, 100, 100, 0, 0, 0,
     0, 0, false},
};

TEST(MeasureMadeUp, EdgesOfTheDefinitions) {
    static uint8_t s[1500];
    const double col = 100e-6, step = 12.0 / 128;
    for (const madeup& r : made) {
        SCOPED_TRACE(r.what);
        for (int x = 0; x < r.n; ++x) s[x] = static_cast<uint8_t>(r.at(x));
        vx::sweepmeasure m;
        vx::measuresweep(s, r.n, 1, 100, 12, &m);
        const vx::channelmeasure& c = m.ch[0];
        EXPECT_EQ(c.samples, std::min(r.n, vx::measuremaxcolumns));
        EXPECT_FALSE(c.over);
        EXPECT_NEAR(c.v[vx::mtop].v, (r.top - 127) * step, (1 + r.leveltol) * step);
        EXPECT_NEAR(c.v[vx::mbase].v, (r.base - 127) * step, (1 + r.leveltol) * step);
        EXPECT_EQ(c.cycles, r.cycles);
        auto timed = [&](int which, double cols) {
            SCOPED_TRACE(vx::measurename(which));
            EXPECT_EQ(c.v[which].ok, cols > 0);
            if (cols > 0 && c.v[which].ok) {
                EXPECT_NEAR(c.v[which].v, cols * col, r.tol * col);
            }
        };
        timed(vx::mperiod, r.period);
        timed(vx::mpositivewidth, r.pwidth);
        timed(vx::mrise, r.rise);
        EXPECT_EQ(c.v[vx::mrise].bound, r.risebound);
        EXPECT_EQ(c.v[vx::mfreq].ok, r.period > 0);
        EXPECT_EQ(c.v[vx::mduty].ok, r.period > 0);
        EXPECT_EQ(c.v[vx::mnegativewidth].ok, r.period > 0);
        if (r.top > r.base && r.leveltol == 0) {
            double max = 0;
            for (int x = 0; x < std::min(r.n, vx::measuremaxcolumns); ++x)
                max = std::max(max, 1.0 * s[x]);
            EXPECT_NEAR(c.v[vx::movershoot].v, (max - r.top) / (r.top - r.base) * 100, 1);
        }
    }
}

// Cycles of two lengths in turn, each high (200) for the first half of its
// samples and low (50) for the rest, sample j of a channel at s[j * stride]:
// the rising edges alternate between the two lengths apart, the falling
// edges are their mean apart.
void alternatecycles(uint8_t* s, int m, int stride, int shorter, int longer) {
    int start = 0, k = 0;
    for (int j = 0; j < m; ++j) {
        int len = k % 2 ? longer : shorter;
        if (j == start + len) {
            start = j;
            len = ++k % 2 ? longer : shorter;
        }
        s[j * stride] = static_cast<uint8_t>(j - start < len / 2 ? 200 : 50);
    }
}

// A signal is regular when no cycle differs from their mean by more than a
// tenth of it or by no more than one and a half sample intervals; otherwise
// it has no timing value at all, and no delay or phase with another channel.
TEST(MeasureMadeUp, CyclesOffTheirMeanGetNoTiming) {
    struct irregular {
        const char* what;
        int shorter, longer;  // samples of the cycles taken in turn
        bool timed;
    };
    const irregular rows[] = {
        {"cycles 20 % off their mean", 48, 72, false},
        {"cycles 12 % off their mean", 53, 67, false},
        {"cycles 30 % off their mean", 42, 78, false},
        {"cycles 5 % off their mean", 57, 63, true},
        {"cycles 12.5 % off, by one sample", 7, 9, true},
    };
    static uint8_t s[639];
    for (const irregular& r : rows) {
        for (int channels : {1, 2}) {
            SCOPED_TRACE(std::string(r.what) + ", " + std::to_string(channels) + " channel(s)");
            for (int ch = 0; ch < channels; ++ch)
                alternatecycles(s + ch, (639 - ch + channels - 1) / channels, channels, r.shorter,
                                r.longer);
            vx::sweepmeasure sm;
            vx::measuresweep(s, 639, channels, 100, 12, &sm);
            const double dt = 100e-6 * channels, step = 12.0 / 128;
            for (int ch = 0; ch < channels; ++ch) {
                const vx::channelmeasure& c = sm.ch[ch];
                // The levels and the averages do not need the timing.
                EXPECT_NEAR(c.v[vx::mtop].v, (200 - 127) * step, 1e-9);
                EXPECT_NEAR(c.v[vx::mbase].v, (50 - 127) * step, 1e-9);
                EXPECT_TRUE(c.v[vx::mmean].ok);
                EXPECT_EQ(c.cycles, r.timed);
                for (int k = vx::mperiod; k <= vx::mfall; ++k) {
                    EXPECT_EQ(c.v[k].ok, r.timed) << vx::measurename(k);
                    if (!r.timed) {
                        EXPECT_EQ(shown(&sm, ch, k), "--") << vx::measurename(k);
                    }
                }
                // Timed, the period is the cycles' mean, within a sample
                // interval over the first to the last crossing.
                if (r.timed) {
                    EXPECT_NEAR(c.v[vx::mperiod].v, (r.shorter + r.longer) / 2.0 * dt, dt / 2);
                }
            }
            EXPECT_EQ(sm.delay.ok, r.timed && channels == 2);
            EXPECT_EQ(sm.phase.ok, r.timed && channels == 2);
        }
    }
}

TEST(MeasureMadeUp, ArgumentsThatMakeNoSweep) {
    uint8_t s[16] = {};
    const double nan = std::nan("");
    struct bad {
        const uint8_t* samples;
        int n, channels;
        double period, fullscale;
    };
    const bad rows[] = {
        {nullptr, 16, 1, 100, 6}, {s, 0, 1, 100, 6},         {s, -5, 1, 100, 6}, {s, 16, 3, 100, 6},
        {s, 16, 0, 100, 6},       {s, 16, 1, 0, 6},          {s, 16, 1, 100, 0}, {s, 16, 1, nan, 6},
        {s, 16, 2, 100, -2.4},    {s, 16, 1, 100, INFINITY},
    };
    for (const bad& r : rows) {
        vx::sweepmeasure m;
        vx::measuresweep(r.samples, r.n, r.channels, r.period, r.fullscale, &m);
        EXPECT_EQ(m.channels, 0);
        EXPECT_EQ(vx::measurestripcount(&m, &standard), 0);
        char line[100] = "x";
        EXPECT_EQ(vx::measurestripline(&m, &standard, 0, line, sizeof line), 0u);
        EXPECT_STREQ(line, "");
        for (int k = 0; k < vx::mvalues; ++k) {
            EXPECT_FALSE(vx::measureget(&m, 0, k).ok) << vx::measurename(k);
            EXPECT_EQ(shown(&m, 0, k), "--");
        }
        EXPECT_EQ(vx::measurecolumnnumber(&m, 2, line, sizeof line), 0u);
        EXPECT_STREQ(line, "");
    }
}

// Whatever the samples: every value measured is finite and within its
// bounds, and every text fits. Random sweeps of random lengths, from flat
// to full-scale noise, and random walks (slow, irregular edges).
TEST(MeasureMadeUp, AnySamplesGiveSaneValues) {
    uint64_t h = 12345;
    auto next = [&h]() {
        h = h * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int>(h >> 33);
    };
    static uint8_t s[1100];
    vx::visitstats stats;
    vx::visitstatsclear(&stats);
    for (int run = 0; run < 400; ++run) {
        int n = 1 + next() % 1100, channels = 1 + run % 2, width = 1 + next() % 256;
        int v = next() % 256;
        for (int x = 0; x < n; ++x) {
            v = run % 4 < 2 ? next() % width : std::clamp(v + next() % 9 - 4, 0, 255);
            s[x] = static_cast<uint8_t>(v);
        }
        vx::sweepmeasure m;
        vx::measuresweep(s, n, channels, 20 + next() % 248, 6, &m);
        SCOPED_TRACE("run " + std::to_string(run));
        ASSERT_EQ(m.channels, channels);
        for (int ch = 0; ch < channels; ++ch)
            for (int k = 0; k < vx::mchannelvalues; ++k) {
                const vx::measurevalue& mv = m.ch[ch].v[k];
                if (!mv.ok) continue;
                EXPECT_TRUE(std::isfinite(mv.v)) << vx::measurename(k);
                if (k == vx::mduty) {
                    EXPECT_GT(mv.v, 0);
                    EXPECT_LT(mv.v, 100);
                }
                if (k >= vx::mpp && k != vx::mmean && k != vx::mtop && k != vx::mbase) {
                    EXPECT_GE(mv.v, 0) << vx::measurename(k);
                }
            }
        if (m.phase.ok) {
            EXPECT_GT(m.phase.v, -180);
            EXPECT_LE(m.phase.v, 180);
        }
        vx::visitstatsadd(&stats, &m);
        for (const vx::measurechoice* c : {&standard, &everything}) {
            for (int i = 0; i < vx::measurestripcount(&m, c); ++i) {
                char line[vx::measurestripwidth + 1];
                EXPECT_GT(vx::measurestripline(&m, c, i, line, sizeof line), 0u);
            }
            for (int i = 0; i < vx::measuretablecount(&stats, c); ++i) {
                char line[vx::measurestripwidth + 1];
                EXPECT_GT(vx::measuretableline(&stats, c, i, line, sizeof line), 0u);
            }
        }
        for (int i = 0; i < vx::measurecolumns; ++i) {
            char field[40];
            vx::measurecolumnnumber(&m, i, field, sizeof field);
            if (field[0]) {
                EXPECT_TRUE(std::isfinite(std::strtod(field, nullptr)));
            }
        }
    }
}

// ---- the text forms ----------------------------------------------------------------------

struct formatcase {
    double v;
    int unit;
    bool plus, utf8, over;
    const char* want;
    bool bound = false;
};

TEST(MeasureText, FormatTable) {
    const formatcase rows[] = {
        {7.96875, vx::uvolts, false, false, false, "7.97 V"},
        {12, vx::uvolts, false, false, false, "12.0 V"},
        {0.0234, vx::uvolts, false, false, false, "23.4 mV"},
        {-0.0234, vx::uvolts, false, false, false, "-23.4 mV"},
        {0.9994, vx::uvolts, false, false, false, "999 mV"},
        {0.9996, vx::uvolts, false, false, false, "1.00 V"},  // rounds into the next prefix
        {0.001, vx::uvolts, false, false, false, "1.00 mV"},
        {0, vx::uvolts, false, false, false, "0.00 V"},
        {-1e-12, vx::uvolts, false, false, false, "0.00 V"},  // rounds to zero: no sign
        {12, vx::uvolts, false, false, true, "12.0 V!"},
        {0.02, vx::useconds, false, false, false, "20.0 ms"},
        {160e-6, vx::useconds, false, false, false, "160 us"},
        {160e-6, vx::useconds, false, true, false, "160 \xc2\xb5s"},
        {5.8734e-3, vx::useconds, false, false, false, "5.87 ms"},
        {25e-9, vx::useconds, false, false, false, "25.0 ns"},
        {1.5, vx::useconds, false, false, false, "1.50 s"},
        {-5e-3, vx::useconds, true, false, false, "-5.00 ms"},
        {1.29e-3, vx::useconds, true, false, false, "+1.29 ms"},
        {50, vx::uhertz, false, false, false, "50.0 Hz"},
        {1234.5, vx::uhertz, false, false, false, "1.23 kHz"},
        {999.95, vx::uhertz, false, false, false, "1.00 kHz"},
        {0.25, vx::uhertz, false, false, false, "250 mHz"},
        {2.5e6, vx::uhertz, false, false, false, "2.50 MHz"},
        {50, vx::upercent, false, false, false, "50.0 %"},
        {0.52, vx::upercent, false, false, false, "0.52 %"},
        {0.004, vx::upercent, false, false, false, "0.00 %"},
        {99.96, vx::upercent, false, false, false, "100 %"},
        {1234, vx::upercent, false, false, false, "1234 %"},  // past three digits, no prefix
        {90, vx::udegrees, true, false, false, "+90.0 deg"},
        {90, vx::udegrees, true, true, false, "+90.0\xc2\xb0"},
        {-0.26, vx::udegrees, true, false, false, "-0.26 deg"},
        {180, vx::udegrees, true, false, true, "+180 deg!"},
        // Three significant digits below the smallest prefix too, down to a
        // thousandth of it.
        {1e-7, vx::uvolts, false, false, false, "0.100 uV"},
        {-2.5e-8, vx::uvolts, false, false, false, "-0.0250 uV"},
        {1.23e-9, vx::uvolts, false, false, false, "0.00123 uV"},
        {9e-10, vx::uvolts, false, false, false, "0.00 V"},
        {5e-10, vx::useconds, false, false, false, "0.500 ns"},
        {4.5e-4, vx::uhertz, false, false, false, "0.450 mHz"},
        // A bound.
        {20e-6, vx::useconds, false, false, false, "< 20.0 us", true},
        {534e-6, vx::useconds, false, true, true, "< 534 \xc2\xb5s!", true},
    };
    for (const formatcase& r : rows) {
        vx::measurevalue v{r.v, true, r.over, r.bound};
        char out[40];
        size_t n = vx::measureformat(&v, r.unit, r.plus, r.utf8, out, sizeof out);
        EXPECT_STREQ(out, r.want) << r.v;
        EXPECT_EQ(n, std::strlen(out));
    }
    // Not measured, whatever else; and a buffer too small for the text.
    char out[40];
    for (bool over : {false, true}) {
        vx::measurevalue v{7, false, over};
        EXPECT_EQ(vx::measureformat(&v, vx::uvolts, false, false, out, sizeof out), 2u);
        EXPECT_STREQ(out, "--");
    }
    vx::measurevalue v{std::nan(""), true, false};
    vx::measureformat(&v, vx::uvolts, false, false, out, sizeof out);
    EXPECT_STREQ(out, "--");
    v = {-23.4e-3, true, true};
    EXPECT_EQ(vx::measureformat(&v, vx::uvolts, false, false, out, 10), 9u);  // "-23.4 mV!"
    EXPECT_EQ(vx::measureformat(&v, vx::uvolts, false, false, out, 9), 0u);
    EXPECT_STREQ(out, "");
}

// A record made by hand: the strip's lines, and what is shown as zero.
vx::sweepmeasure handmade(double sign, bool over) {
    vx::sweepmeasure m{};
    m.channels = 2;
    m.period = 100e-6;
    m.fullscale = 6;
    for (auto& c : m.ch)
        for (auto& v : c.v) v = {0, false, false};
    for (int ch = 0; ch < 2; ++ch) {
        auto& v = m.ch[ch].v;
        v[vx::mpp] = {7.96875, true, over};
        v[vx::mmean] = {sign * 0.8437, true, over};
        v[vx::mrms] = {2.8284, true, over};
        v[vx::mperiod] = {ch == 0 ? 0.02 : 1 / 1234.5, true, false};
        v[vx::mfreq] = {ch == 0 ? 50.0 : 1234.5, true, false};
        v[vx::mduty] = {ch == 0 ? 49.96 : 99.99, ch == 0, over};
        v[vx::mrise] = {ch == 0 ? 2e-4 : 1.5e-3, true, over, ch == 0};
    }
    m.delay = {sign * 5.004e-3, true, over};
    m.phase = {sign * 90.07, true, over};
    return m;
}

TEST(MeasureText, StripLines) {
    struct linecase {
        double sign;
        bool over;
        const char* lines[3];
    };
    const linecase rows[] = {
        {1,
         false,
         {"CH1  Vpp 7.97 V  mean 844 mV  RMS 2.83 V  f 50.0 Hz  duty 50.0 %",
          "CH2  Vpp 7.97 V  mean 844 mV  RMS 2.83 V  f 1.23 kHz  duty --",
          "CH1->CH2  delay +5.00 ms  phase +90.1 deg"}},
        // The widest: every sign and every mark.
        {-1,
         true,
         {"CH1  Vpp 7.97 V!  mean -844 mV!  RMS 2.83 V!  f 50.0 Hz  duty 50.0 %!",
          "CH2  Vpp 7.97 V!  mean -844 mV!  RMS 2.83 V!  f 1.23 kHz  duty --",
          "CH1->CH2  delay -5.00 ms!  phase -90.1 deg!"}},
    };
    for (const linecase& r : rows) {
        vx::sweepmeasure m = handmade(r.sign, r.over);
        ASSERT_EQ(vx::measurestripcount(&m, &standard), 3);
        for (int i = 0; i < 3; ++i) {
            char line[vx::measurestripwidth + 1];
            size_t n = vx::measurestripline(&m, &standard, i, line, sizeof line);
            EXPECT_STREQ(line, r.lines[i]);
            EXPECT_EQ(n, std::strlen(r.lines[i]));
        }
        char line[100] = "x";
        EXPECT_EQ(vx::measurestripline(&m, &standard, 3, line, sizeof line), 0u);
        EXPECT_STREQ(line, "");
        EXPECT_EQ(vx::measurestripline(&m, &standard, 0, line, 20), 0u);  // too small a buffer
        m.channels = 1;
        EXPECT_EQ(vx::measurestripcount(&m, &standard), 1);
        EXPECT_EQ(vx::measurestripline(&m, &standard, 1, line, sizeof line), 0u);
    }
}

// The lines a choice gives: its values in the order named, each channel's
// on its line and those between the channels on theirs; a line that has no
// value chosen is left out.
TEST(MeasureText, StripLinesOfAChoice) {
    struct choicecase {
        const char* list;
        int channels;
        std::vector<std::string> lines;
    };
    const choicecase rows[] = {
        {"vpp,freq,rise,delay",
         2,
         {"CH1  Vpp 7.97 V  f 50.0 Hz  rise < 200 us", "CH2  Vpp 7.97 V  f 1.23 kHz  rise 1.50 ms",
          "CH1->CH2  delay +5.00 ms"}},
        {"duty,VPP", 1, {"CH1  duty 50.0 %  Vpp 7.97 V"}},
        {"phase", 2, {"CH1->CH2  phase +90.1 deg"}},
        {"phase", 1, {}},
        {"0", 2, {}},
    };
    for (const choicecase& r : rows) {
        SCOPED_TRACE(std::string(r.list) + ", " + std::to_string(r.channels) + " channel(s)");
        vx::sweepmeasure m = handmade(1, false);
        m.channels = r.channels;
        const vx::measurechoice c = chosen(r.list);
        std::vector<std::string> got;
        for (int i = 0; i < vx::measurestripcount(&m, &c); ++i) {
            char line[vx::measurestripwidth + 1];
            EXPECT_GT(vx::measurestripline(&m, &c, i, line, sizeof line), 0u);
            got.push_back(line);
        }
        EXPECT_EQ(got, r.lines);
    }
}

// Every value at its widest, in the widest units, marked: the lines of every
// value there is (begun again with spaces where one is full) hold each field
// whole, shown as measureshow shows it, within the width; and the rows the
// strip keeps for a choice are the most lines it makes.
TEST(MeasureText, WidestValuesOfEveryChoiceFitTheirLines) {
    vx::sweepmeasure m = handmade(-1, true);
    for (auto& c : m.ch)
        for (int k = 0; k < vx::mchannelvalues; ++k) {
            const bool edge = k == vx::mrise || k == vx::mfall;
            const bool timing = k == vx::mperiod || k == vx::mfreq;  // never over range
            const double widest[] = {-88.8e-3, edge ? 88.8e-6 : -88.8e-6, 88.8e3, -88.8, 0};
            c.v[k] = {widest[vx::measureunit(k)], true, !timing, edge};
        }
    // A resolution of 88.8 us, 88.8 degrees of a period of 360 us.
    m.ch[0].v[vx::mperiod] = {360e-6, true, false};
    m.delay = {-88.8e-6, true, true};
    m.phase = {-88.8, true, true};
    m.resolution = 88.8e-6;
    for (const vx::measurechoice* c : {&standard, &everything}) {
        const int n = vx::measurestripcount(&m, c);
        EXPECT_EQ(vx::measurestriprows(c, false), n);
        int fields = 0, ch = 0;
        for (int i = 0; i < n; ++i) {
            char line[200];
            size_t len = vx::measurestripline(&m, c, i, line, sizeof line);
            SCOPED_TRACE(line);
            EXPECT_GT(len, 0u);
            EXPECT_LE(len, static_cast<size_t>(vx::measurestripwidth));
            for (const char* p = line; *p; ++p) EXPECT_TRUE(*p >= 0x20 && *p < 0x7f);
            // The fields after the line's head (its part's name, or spaces
            // on a line that goes on with its part), "  label value" each.
            const std::string text = line;
            if (text[0] != ' ') ch = text.rfind("CH2", 0) == 0 ? 1 : 0;
            for (size_t at = text[0] == ' ' ? text.find_first_not_of(' ') - 2 : text.find("  ");
                 at != std::string::npos; ++fields) {
                const size_t next = text.find("  ", at + 2);
                const std::string field = text.substr(at + 2, next - at - 2);
                int which = -1;
                for (int k = 0; k < vx::mvalues; ++k) {
                    const std::string label = vx::measurelabel(k);
                    if (field.rfind(label + " ", 0) == 0 &&
                        (which < 0 || label.size() > std::strlen(vx::measurelabel(which))))
                        which = k;
                }
                ASSERT_GE(which, 0) << field;
                char want[60];
                vx::measureshow(&m, ch, which, false, want, sizeof want);
                EXPECT_EQ(field, std::string(vx::measurelabel(which)) + " " + want);
                at = next;
            }
        }
        EXPECT_EQ(fields, c == &standard ? 12 : 2 * vx::mchannelvalues + 2);
    }
}

TEST(MeasureText, BelowTheResolutionIsZero) {
    // Half a step of the 6 V range is 23.4 mV; a hundredth of the 100 us
    // sample period is 1 us.
    vx::sweepmeasure m = handmade(1, false);
    struct zerocase {
        int which;
        double v;
        double resolution;
        const char* want;
    };
    // With a resolution (the edges faster than the sampling), a delay within
    // half of it is zero, and both are followed by it; the phase's over
    // channel 1's 20 ms.
    const zerocase rows[] = {
        {vx::mmean, 0.0234, 0, "0.00 V"},
        {vx::mmean, -0.0234, 0, "0.00 V"},
        {vx::mmean, 0.0235, 0, "23.5 mV"},
        {vx::mpp, 0.02, 0, "0.00 V"},
        {vx::mdelay, 0.9e-6, 0, "0.00 s"},
        {vx::mphase, 0.9e-6, 0, "0.00 deg"},
        {vx::mdelay, -1.1e-6, 0, "-1.10 us"},
        {vx::mdelay, 100e-6, 200e-6, "0.00 s +-200 us"},
        {vx::mdelay, -100e-6, 200e-6, "0.00 s +-200 us"},
        {vx::mphase, 100e-6, 200e-6, "0.00 deg +-3.60 deg"},
        {vx::mdelay, 101e-6, 200e-6, "+101 us +-200 us"},
        {vx::mphase, -101e-6, 200e-6, "-1.82 deg +-3.60 deg"},
    };
    for (const zerocase& r : rows) {
        if (r.which == vx::mdelay || r.which == vx::mphase) {
            m.delay.v = r.v;
            m.phase.v = r.v / 20e-3 * 360;
            m.resolution = r.resolution;
        } else {
            m.ch[0].v[r.which].v = r.v;
        }
        EXPECT_EQ(shown(&m, 0, r.which), r.want) << vx::measurename(r.which) << " " << r.v;
    }
    char b[40];
    m.delay.v = 100e-6;
    vx::measureshow(&m, 0, vx::mdelay, true, b, sizeof b);
    EXPECT_STREQ(b,
                 "0.00 s \xc2\xb1"
                 "200 \xc2\xb5s");
}

TEST_F(Measure, StripLineOfTheDefaultSine) {
    // The unit's default channel 1, alone: 4 V at 50 Hz on the 6 V range at
    // 100 us, 3.2 cycles. Peak-to-peak is 2 * 85 counts of 6/128 V; the
    // mean 0; RMS 4 / sqrt 2; duty 50 %; each shown as the strip shows it.
    vx::sweepmeasure m;
    sweep("", 100, 1, &m);
    auto text = [](double v, int unit) {
        vx::measurevalue mv{v, true, false};
        char b[40];
        vx::measureformat(&mv, unit, false, false, b, sizeof b);
        return std::string(b);
    };
    std::string want = "CH1  Vpp " + text(170 * 6.0 / 128, vx::uvolts) + "  mean " +
                       text(0, vx::uvolts) + "  RMS " + text(4 / std::sqrt(2.0), vx::uvolts) +
                       "  f " + text(50, vx::uhertz) + "  duty " + text(50, vx::upercent);
    char line[vx::measurestripwidth + 1];
    vx::measurestripline(&m, &standard, 0, line, sizeof line);
    EXPECT_EQ(line, want);
}

// ---- a choice of values and their statistics ----------------------------------------

TEST(MeasureChoice, ListsOfNames) {
    struct listcase {
        const char* list;
        std::vector<int> which;
    };
    const listcase rows[] = {
        {nullptr, {vx::mpp, vx::mmean, vx::mrms, vx::mfreq, vx::mduty, vx::mdelay, vx::mphase}},
        {"", {vx::mpp, vx::mmean, vx::mrms, vx::mfreq, vx::mduty, vx::mdelay, vx::mphase}},
        {"1", {vx::mpp, vx::mmean, vx::mrms, vx::mfreq, vx::mduty, vx::mdelay, vx::mphase}},
        {"0", {}},
        {"phase,VPP,Rise", {vx::mphase, vx::mpp, vx::mrise}},
        {"acrms", {vx::macrms}},
    };
    for (const listcase& r : rows) {
        vx::measurechoice c{};
        ASSERT_TRUE(vx::measurechoose(r.list, &c, nullptr)) << r.list;
        EXPECT_EQ(std::vector<int>(c.which, c.which + c.n), r.which) << r.list;
    }
    vx::measurechoice all{};
    ASSERT_TRUE(vx::measurechoose("all", &all, nullptr));
    ASSERT_EQ(all.n, vx::mvalues);
    for (int k = 0; k < vx::mvalues; ++k) EXPECT_EQ(all.which[k], k);

    // A refusal says why, and which word (a view into the list).
    struct badcase {
        const char* list;
        int why;
        const char* word;
    };
    const std::string many = [] {
        std::string s = "vpp";
        while (s.size() <= vx::measurechoicelength) s += ",vpp";
        return s;
    }();
    const badcase bad[] = {
        {"bogus", vx::mchoiceunknown, "bogus"},
        {"vpp,,freq", vx::mchoiceunknown, ""},
        {"vpp,", vx::mchoiceunknown, ""},
        {"all,vpp", vx::mchoiceunknown, "all"},
        {"vpp,0", vx::mchoiceunknown, "0"},
        {"vpp freq", vx::mchoiceunknown, "vpp freq"},
        {"freq,vpp,FREQ", vx::mchoicetwice, "FREQ"},
        {many.c_str(), vx::mchoicetoolong, many.c_str()},
    };
    for (const badcase& r : bad) {
        vx::measurechoice c = all;
        vx::measurechoicefault f{};
        EXPECT_FALSE(vx::measurechoose(r.list, &c, &f)) << r.list;
        EXPECT_EQ(f.why, r.why) << r.list;
        EXPECT_EQ(std::string(f.word, f.length), r.word) << r.list;
        EXPECT_EQ(c.n, vx::mvalues) << "a refusal changes nothing";
    }
    char names[400];
    const size_t n = vx::measurechoicenames(names, sizeof names);
    EXPECT_STREQ(
        names,
        "1, 0, all, or names joined by commas: max, min, vpp, top, base, amp, overshoot, "
        "preshoot, mean, rms, acrms, period, freq, pwidth, nwidth, duty, rise, fall, delay, "
        "phase");
    EXPECT_EQ(n, std::strlen(names));
    EXPECT_EQ(vx::measurechoicenames(names, 20), 0u);
    EXPECT_STREQ(names, "");
}

// The statistics of three sweeps whose channel 1 has a peak-to-peak of 1,
// 2 and 4 V, a rise measured twice and once only a bound, a frequency
// measured once, and over range once; a sweep of no channels is not
// counted, and a clear starts again.
TEST(MeasureStats, OverTheSweepsAdded) {
    vx::visitstats s;
    vx::visitstatsclear(&s);
    const double vpp[] = {1, 2, 4};
    for (int k = 0; k < 3; ++k) {
        vx::sweepmeasure m = handmade(1, false);
        m.ch[0].v[vx::mpp] = {vpp[k], true, k == 2};
        m.ch[0].v[vx::mrise] = {k == 1 ? 2e-4 : 1e-3 * (k + 1), true, false, k == 1};
        m.ch[0].v[vx::mfreq].ok = k == 0;
        m.delay = {1e-3 * (k - 1), true, false};
        vx::visitstatsadd(&s, &m);
        vx::sweepmeasure none{};
        vx::visitstatsadd(&s, &none);
    }
    EXPECT_EQ(s.sweeps, 3);
    EXPECT_EQ(s.channels, 2);
    const vx::valuestats* p = vx::visitstatsof(&s, 0, vx::mpp);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->count, 3);
    EXPECT_EQ(p->min, 1);
    EXPECT_EQ(p->max, 4);
    EXPECT_NEAR(p->mean, 7.0 / 3, 1e-12);
    EXPECT_NEAR(vx::valuestatssigma(p), std::sqrt(42.0 / 27), 1e-12);  // over the count
    EXPECT_TRUE(p->over);
    EXPECT_EQ(p->last.v, 4);
    const vx::valuestats* r = vx::visitstatsof(&s, 0, vx::mrise);
    EXPECT_EQ(r->count, 2);
    EXPECT_EQ(r->bounds, 1);
    EXPECT_EQ(r->bound, 2e-4);
    EXPECT_NEAR(r->mean, 2e-3, 1e-15);  // of 1 ms and 3 ms, the bound apart
    EXPECT_EQ(vx::visitstatsof(&s, 0, vx::mfreq)->count, 1);
    EXPECT_EQ(vx::visitstatsof(&s, 1, vx::mduty)->count, 0);  // channel 2's duty: never
    EXPECT_EQ(vx::visitstatsof(&s, 0, vx::mdelay)->count, 3);
    EXPECT_EQ(vx::visitstatsof(&s, 0, vx::mvalues), nullptr);
    EXPECT_EQ(vx::visitstatsof(&s, 2, vx::mpp), nullptr);

    // As a table: a header, then a row a value of each channel and those
    // between them; n as k/N where fewer than all sweeps measured it.
    const vx::measurechoice c = chosen("vpp,freq,rise,delay");
    std::vector<std::string> lines;
    for (int i = 0; i < vx::measuretablecount(&s, &c); ++i) {
        char line[vx::measurestripwidth + 1];
        EXPECT_GT(vx::measuretableline(&s, &c, i, line, sizeof line), 0u);
        lines.push_back(line);
    }
    const std::vector<std::string> want = {
        "              now        min        mean       max        sd         n",
        "CH1 Vpp       4.00 V!    1.00 V!    2.33 V!    4.00 V!    1.25 V!    3",
        "CH1 f         --         50.0 Hz    50.0 Hz    50.0 Hz    0.00 Hz    1/3",
        "CH1 rise      3.00 ms    1.00 ms    2.00 ms    3.00 ms    1.00 ms    2/3",
        "CH2 Vpp       7.97 V     7.97 V     7.97 V     7.97 V     0.00 V     3",
        "CH2 f         1.23 kHz   1.23 kHz   1.23 kHz   1.23 kHz   0.00 Hz    3",
        "CH2 rise      1.50 ms    1.50 ms    1.50 ms    1.50 ms    0.00 s     3",
        "delay         +1.00 ms   -1.00 ms   0.00 s     +1.00 ms   816 us     3",
    };
    EXPECT_EQ(lines, want);
    char line[100] = "x";
    EXPECT_EQ(vx::measuretableline(&s, &c, 8, line, sizeof line), 0u);
    EXPECT_STREQ(line, "");
    EXPECT_EQ(vx::measuretableline(&s, &c, 1, line, 30), 0u);  // too small a buffer

    vx::visitstatsclear(&s);
    EXPECT_EQ(s.sweeps, 0);
    EXPECT_EQ(vx::visitstatsof(&s, 0, vx::mpp)->count, 0);
    EXPECT_EQ(vx::measuretablecount(&s, &c), 0);
}

// A sample's value is its decimal, as the rows of a file write it: on
// every range, the maximum of a sweep of one count reads as that count's
// volts in decimals (53 counts of 2.4 V are 0.99375, not
// 0.9937500394880772 nor 0.9937500000000001).
TEST(MeasureFiles, SampleValuesAreTheirDecimals) {
    static uint8_t s[639];
    for (int fullmv : {2400, 6000, 12000})
        for (int count = 0; count < 256; ++count) {
            std::fill(std::begin(s), std::end(s), static_cast<uint8_t>(count));
            vx::sweepmeasure m;
            vx::measuresweep(s, 639, 1, 100, fullmv / 1000.0, &m);
            // (count - 127) * fullscale / 128 in microvolts, a whole number
            // for every range, as a decimal.
            const long long uv = (count - 127) * fullmv * 1000LL / 128;
            char want[40];
            std::snprintf(want, sizeof want, "%s%lld.%06lld", uv < 0 ? "-" : "",
                          std::llabs(uv) / 1000000, std::llabs(uv) % 1000000);
            std::string w = want;
            while (w.back() == '0') w.pop_back();
            if (w.back() == '.') w.pop_back();
            char got[40];
            vx::measurenumber(&m.ch[0].v[vx::mmax], got, sizeof got);
            EXPECT_EQ(got, w) << fullmv << " mV, count " << count;
        }
}

TEST(MeasureFiles, ColumnsAndFields) {
    EXPECT_EQ(vx::measurecolumns, 43);
    struct col {
        int i;
        const char* name;
        int channel;
    };
    // The columns of before where they were, the new ones after them.
    const col cols[] = {
        {0, "ch1_max_V", 1},
        {2, "ch1_vpp_V", 1},
        {6, "ch1_overshoot_pct", 1},
        {10, "ch1_acrms_V", 1},
        {11, "ch1_period_s", 1},
        {12, "ch1_freq_Hz", 1},
        {15, "ch1_duty_pct", 1},
        {17, "ch1_fall_s", 1},
        {18, "ch2_max_V", 2},
        {30, "ch2_freq_Hz", 2},
        {36, "delay_s", 0},
        {37, "phase_deg", 0},
        {38, "ch1_rise_bound", 1},
        {39, "ch1_fall_bound", 1},
        {40, "ch2_rise_bound", 2},
        {41, "ch2_fall_bound", 2},
        {42, "delay_resolution_s", 0},
        {43, "", -1},
        {-1, "", -1},
    };
    for (const col& c : cols) {
        char b[40] = "x";
        EXPECT_EQ(vx::measurecolumnname(c.i, b, sizeof b), std::strlen(c.name));
        EXPECT_STREQ(b, c.name) << c.i;
        EXPECT_EQ(vx::measurecolumnchannel(c.i), c.channel) << c.i;
    }
    // Every name is unique, so a header is.
    for (int i = 0; i < vx::measurecolumns; ++i)
        for (int k = i + 1; k < vx::measurecolumns; ++k) {
            char a[40], b[40];
            vx::measurecolumnname(i, a, sizeof a);
            vx::measurecolumnname(k, b, sizeof b);
            EXPECT_STRNE(a, b);
        }

    // Fields: full precision that reads back the same, empty when not
    // measured or when the sweep has no such channel; a bound in its value's
    // column with 1 in its flag's, a value with 0; the delay's resolution.
    vx::sweepmeasure m = handmade(1, true);
    m.ch[0].v[vx::mmax] = {1.0 / 3, true, true};
    m.ch[0].v[vx::mmin] = {-1.5e-5, true, false};
    m.resolution = 2e-4;
    struct field {
        int i;
        const char* want;
    };
    const field fields[] = {
        {2, "7.96875"},  {8, "0.8437"},  {12, "50"},     {14, ""},  // not measured
        {1, "-1.5e-05"}, {30, "1234.5"}, {33, ""},       {36, "0.005004"}, {37, "90.07"},
        {16, "2e-04"},   {38, "1"},      {34, "0.0015"}, {40, "0"},        {39, ""},
        {41, ""},        {42, "2e-04"},  {43, ""},
    };
    for (const field& f : fields) {
        char b[40] = "x";
        EXPECT_EQ(vx::measurecolumnnumber(&m, f.i, b, sizeof b), std::strlen(f.want));
        EXPECT_STREQ(b, f.want) << f.i;
    }
    char b[40];
    vx::measurecolumnnumber(&m, 0, b, sizeof b);
    EXPECT_EQ(std::strtod(b, nullptr), 1.0 / 3);
    m.channels = 1;
    EXPECT_EQ(vx::measurecolumnnumber(&m, 30, b, sizeof b), 0u);
    EXPECT_STREQ(b, "");
    EXPECT_EQ(vx::measurecolumnnumber(&m, 36, b, sizeof b), 0u);
    EXPECT_EQ(vx::measurecolumnnumber(&m, 40, b, sizeof b), 0u);
    EXPECT_EQ(vx::measurecolumnnumber(&m, 42, b, sizeof b), 0u);
    EXPECT_EQ(vx::measurecolumnnumber(&m, 2, b, 4), 0u);  // "7.96875" does not fit
    EXPECT_STREQ(b, "");
}

}  // namespace
