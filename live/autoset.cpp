// SPDX-License-Identifier: GPL-3.0-or-later
// Autoset: a few trial sweeps, both channels swept free, from the shortest
// period to longer ones until a channel shows whole cycles; then the period
// of the series that shows 2 to 5 cycles (nearest the middle of that span,
// in ratio), the channels that carry a signal, the trigger level at the
// signal's mid level, rising, and AUTO. Three trials at most (20, 100 and
// 267 us), each a control word, a range read and one sweep: about 1.2 s.
#include <cmath>

#include "display/scope.h"
#include "live/live.h"
#include "measure/measure.h"
#include "settings/settings.h"

namespace vx {

namespace {

// A channel whose samples span no more than this many steps carries no
// signal (the unit's own noise is a step or two).
constexpr int flatsteps = 3;
constexpr double fewest = 2, most = 5;

struct trial {
    bool signal[2];
    bool periodic[2];
    double freq[2];  // Hz
    double mid[2];   // V: halfway between top and base
};

// The trial sweep in buf, both channels: channel 1 in the even columns.
void judge(trial* t) {
    sweepmeasure m;
    measuresweep(buf, 639, 2, period, voltrange, &m);
    for (int ch = 0; ch < 2; ++ch) {
        int lo = 255, hi = 0;
        for (int c = ch; c < 639; c += 2) {
            lo = buf[c] < lo ? buf[c] : lo;
            hi = buf[c] > hi ? buf[c] : hi;
        }
        t->signal[ch] = hi - lo > flatsteps;
        const measurevalue f = measureget(&m, ch, mfreq);
        t->periodic[ch] = t->signal[ch] && f.ok && f.v > 0;
        t->freq[ch] = f.ok ? f.v : 0;
        const measurevalue top = measureget(&m, ch, mtop), base = measureget(&m, ch, mbase);
        t->mid[ch] = top.ok && base.ok ? (top.v + base.v) / 2 : 0;
    }
}

// The cycles a sweep at period us shows of a signal at f Hz: 639 columns.
double cyclesat(double f, int us) { return f * 639.0 * us * 1e-6; }

// The period of the series whose cycles lie in [fewest, most], nearest
// their middle in ratio; else the end of the series nearest that span.
int choose(double f) {
    const double middle = std::sqrt(fewest * most);
    int best = -1;
    double bestby = 1e300;
    for (int16_t p : liveperiods) {
        const double c = cyclesat(f, p);
        if (c < fewest || c > most) continue;
        const double by = std::fabs(std::log(c / middle));
        if (by < bestby) {
            bestby = by;
            best = p;
        }
    }
    if (best > 0) return best;
    return cyclesat(f, liveperiods[0]) > most ? liveperiods[0] : liveperiods[liveperiodcount - 1];
}

}  // namespace

bool autoset() {
    const int16_t keepperiod = period, keepchannels = channels;
    const int keepmode = livemode;
    static const int16_t tries[] = {20, 100, 267};
    // Channel 1 first: the trials go on to longer periods while it has a
    // signal that shows no whole cycles; channel 2's first periodic trial is
    // kept for when channel 1 never is.
    trial t{}, two{};
    bool one = false, other = false, any = false;
    for (int16_t p : tries) {
        channels = 1;
        livemode = livefree;
        actsetperiod(p);
        sourcesetup();
        int got = sourcetrial();
        if (got == takelost) got = sourcetrial();  // one more for a sweep an underrun lost
        if (got != takenew) break;
        trial now{};
        judge(&now);
        any = any || now.signal[0] || now.signal[1];
        if (now.periodic[1] && !other) {
            two = now;
            other = true;
        }
        if (now.periodic[0]) {
            t = now;
            one = true;
            break;
        }
        t = now;
    }
    const bool found = one || other;
    if (!one && other) t = two;
    if (!found) {
        // Nothing periodic: the settings as they were.
        livemode = keepmode;
        channels = keepchannels;
        actsetperiod(keepperiod);
        sourcesetup();
        livesay(any ? "autoset: no periodic signal, settings kept"
                    : "autoset: no signal on either channel, settings kept");
        return false;
    }
    const int ch = one ? 0 : 1;
    const int us = choose(t.freq[ch]);
    channels = int16_t(t.signal[1] ? 1 : 0);
    livemode = liveauto;
    liverunning = true;
    triglevel = float(t.mid[ch]);
    trigslope = 1;
    actsetperiod(us);
    sourcesetup();
    actchanged();
    char f[16], level[16];
    const measurevalue fv{t.freq[ch], true, false}, lv{t.mid[ch], true, false};
    measureformat(&fv, uhertz, false, false, f, sizeof f);
    measureformat(&lv, uvolts, true, false, level, sizeof level);
    const double c = cyclesat(t.freq[ch], us);
    if (ch == 0)
        livesay("autoset: CH1 %s, %d us (%.1f cycles), level %s rising, AUTO", f, us, c, level);
    else
        livesay("autoset: CH2 %s, %d us (%.1f cycles); the trigger is CH1's: AUTO sweeps free", f,
                us, c);
    return true;
}

}  // namespace vx
