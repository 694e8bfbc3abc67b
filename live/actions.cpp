// SPDX-License-Identifier: GPL-3.0-or-later
// The settings the live screen's keys change: each takes effect at the next
// sweep, and the unit is set up again only for the period or the channels.
#include "live/live.h"
#include "platform/process/fresh.h"
#include "settings/settings.h"

namespace vx {

const int16_t liveperiods[liveperiodcount] = {20, 25, 50, 100, 125, 200, 250, 267};
int livemode = liveauto;
bool liverunning = true;

bool actsetperiod(int us) {
    if (us < 20 || us > 267) return false;
    if (us == period) return true;
    period = int16_t(us);
    acqrate = float(1000000.0 / period);
    sourcesetup();
    actchanged();
    return true;
}

void actperiod(int step) {
    // The next period of the series either way from the one in force, which
    // a typed period may have put between two of them.
    if (step > 0) {
        for (int16_t p : liveperiods)
            if (p > period) {
                actsetperiod(p);
                return;
            }
    } else {
        for (int i = liveperiodcount - 1; i >= 0; --i)
            if (liveperiods[i] < period) {
                actsetperiod(liveperiods[i]);
                return;
            }
    }
}

void actlevel(float divisions) {
    // A division is a quarter of the full scale (the picture's 32 steps).
    // The level stays where the threshold is a sample value the search can
    // meet (2 to 253), so the arrows never turn the trigger into free run.
    const float range = voltrange > 0 ? voltrange : 6.0f;
    float level = triglevel + divisions * range / 4.0f;
    const float low = -125.0f / 127.0f * range, high = 126.0f / 127.0f * range;
    if (level < low) level = low;
    if (level > high) level = high;
    // A level that comes back to 0 through the steps is 0, not a float's
    // leftover.
    if (level > -range / 2000.0f && level < range / 2000.0f) level = 0;
    triglevel = level;
    sourcetrigger();
    actchanged();
}

void actlevelzero() {
    triglevel = 0;
    sourcetrigger();
    actchanged();
}

void actslope() {
    trigslope = int16_t(trigslope != 0 ? 0 : 1);
    sourcetrigger();
    actchanged();
}

void actposition(int step) {
    int p = trigpos + step;
    trigpos = int16_t(p < 0 ? 0 : p > 7 ? 7 : p);
    sourcetrigger();
    actchanged();
}

void actchannels(int n) {
    const int16_t want = int16_t(n == 2 ? 1 : 0);
    if (want == channels) return;
    channels = want;
    sourcesetup();
    actchanged();
}

void actmode() {
    livemode = livemode == liveauto ? livenormal : livemode == livenormal ? livesingle : liveauto;
    // A mode runs at once: SINGLE arms its sweep.
    if (!liverunning) sourcerestart();
    liverunning = true;
    sourcetrigger();
    actchanged();
}

void actrun() {
    liverunning = !liverunning;
    if (liverunning) sourcerestart();
}

void actsingle() {
    if (livemode != livesingle) {
        livemode = livesingle;
        sourcetrigger();
        actchanged();
    }
    if (!liverunning) sourcerestart();
    liverunning = true;
}

void actchanged() {
    // What was gathered over the sweeps taken with the old settings is of
    // no use with the new ones.
    statsrestart();
}

namespace {

void resetactions() {
    livemode = liveauto;
    liverunning = true;
}

[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "actions", resetactions);

}  // namespace

}  // namespace vx
