// SPDX-License-Identifier: GPL-3.0-or-later
// Where the live screen's sweeps come from: the unit, through the same calls
// as F7 and the command line (display/sweep), set up again only when the
// period or the channels change, with a timeout on the trigger search that
// AUTO sweeps free after and NORMAL gives up at, and a sweep that a data
// underrun lost taken again.
#include <cstring>

#include "display/scope.h"
#include "display/sweep.h"
#include "link/capture.h"
#include "live/live.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/process/clock.h"
#include "platform/process/fresh.h"
#include "settings/settings.h"

namespace vx {

livesweep liveshown;
int livestatus = -1;
long livetaken = 0, livelost = 0, livenoanswer = 0, livefreeruns = 0;
bool livewaiting = false;

namespace {

bool needsetup = true;  // the control word goes before the next sweep
int pass = 0;           // 0: the first sweep after it, with no range read after it
// The timer of the sweep in hand: armed when it begins, it counts from the
// start pulse's end (the unit's first sample); once it has run out, the
// search's next look for a key finds one, and the search ends there.
uint64_t armedat = 0;
uint64_t deadline = 0;
bool timedout = false;
uint64_t timedsweep = 0;  // the start pulse's end of the sweep it ran out in

// When the last sweeps were shown, for the rate.
constexpr int ratesweeps = 8;
uint64_t shownat[ratesweeps];
int nshown = 0;

void timer() {
    if (armedat == 0 || sweepat < armedat) return;
    // A sweep taken again after an underrun has a start pulse of its own,
    // and its search its own time.
    if (timedout && sweepat != timedsweep) {
        timedout = false;
        keylookfinds(false);
    }
    if (timedout || nowus() < sweepat + deadline) return;
    timedout = true;
    timedsweep = sweepat;
    keylookfinds(true);
}

// The sweep in buf becomes the one shown, with what it was taken with.
void keep(bool triggered) {
    livesweep& s = liveshown;
    s.valid = true;
    std::memcpy(s.samples, buf, sizeof s.samples);
    s.period = period;
    s.channels = channels != 0 ? 2 : 1;
    s.fullscale = voltrange;
    s.rangecode = sweeprange;
    s.trigcolumn = 638 - post;
    s.triggered = triggered;
    s.number = ++livetaken;
    shownat[nshown % ratesweeps] = nowus();
    ++nshown;
}

// The trigger's mode as the settings record has it: the search of NORMAL
// (AUTO's too), SINGLE's, or none.
int16_t smodeof(int mode) {
    switch (mode) {
    case livefree: return 0;
    case livesingle: return 1;
    default: return 2;
    }
}

// One sweep of the unit into buf; kept as the sweep shown unless it is a
// trial (autoset's), which is swept free whatever the mode.
int takesweep(bool trial) {
    smode = trial ? int16_t(0) : smodeof(livemode);
    if (needsetup) {
        livestatus = sweepsetup();
        needsetup = false;
        pass = 0;
        // The set-up takes the control word's and the range read's 206 ms:
        // a key typed meanwhile is acted on before the sweep, so that no key
        // waits longer than one sweep for its answer.
        if (!trial && kbhit()) return takenone;
    } else {
        sweeptrigger();
    }
    const bool search = trigad != -1;
    deadline = livetimeout(period);
    timedout = false;
    armedat = search ? nowus() : 0;
    addwaithook(timer);
    // A sweep a data underrun lost is taken again at once, a few times in a
    // row; each one lost is counted.
    long again = 0;
    const int16_t got = sweepretrying(pass, &again);
    removewaithook(timer);
    keylookfinds(false);
    armedat = 0;
    livelost += again;
    if (again > 0) livesay("a sweep lost to a data underrun was taken again");
    if (got == -1) {
        ++livelost;
        return takelost;
    }
    if (got == -2) {
        ++livenoanswer;
        return takenoanswer;
    }
    pass = 1;
    if (endedbykey != 0) {
        // The timer ended the search: AUTO shows the ring as it stood, the
        // newest samples swept free (the timeout is two sweeps' samples at
        // least); NORMAL and SINGLE keep the sweep shown and wait on.
        if (!trial && timedout && livemode == liveauto && captured >= 640) {
            ++livefreeruns;
            livewaiting = false;
            keep(false);
            return takenew;
        }
        if (!trial) livewaiting = timedout;
        return takenone;
    }
    if (trial) return takenew;
    livewaiting = false;
    keep(search);
    return takenew;
}

int takeunit() { return takesweep(false); }

}  // namespace

const livesource liveunit = {"unit", takeunit};
const livesource* livefrom = &liveunit;

void sourcesetup() { needsetup = true; }

int sourcetrial() { return takesweep(true); }

void sourcetrigger() {
    smode = smodeof(livemode);
    if (!needsetup) sweeptrigger();
}

uint64_t livetimeout(int us) {
    const uint64_t two = uint64_t(2 * 641) * uint64_t(us > 0 ? us : 0);
    return two > 100000 ? two : 100000;
}

void sourcerestart() { nshown = 0; }

double liverate() {
    const int n = nshown < ratesweeps ? nshown : ratesweeps;
    if (n < 2) return 0;
    const uint64_t newest = shownat[(nshown - 1) % ratesweeps];
    const uint64_t oldest = shownat[(nshown - n) % ratesweeps];
    return newest > oldest ? double(n - 1) * 1e6 / double(newest - oldest) : 0;
}

namespace {

void resetsource() {
    liveshown = livesweep{};
    livestatus = -1;
    livetaken = livelost = livenoanswer = livefreeruns = 0;
    livewaiting = false;
    needsetup = true;
    pass = 0;
    armedat = deadline = 0;
    timedout = false;
    timedsweep = 0;
    keylookfinds(false);
    nshown = 0;
    livefrom = &liveunit;
}

[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "source", resetsource);
}  // namespace

}  // namespace vx
