// SPDX-License-Identifier: GPL-3.0-or-later
// vellox scope: the live screen, with what the options gave winning over the
// state the last run saved.
#include "cli/cli.h"
#include "live/live.h"

namespace vx {

int scoperun() {
    liveasked.fresh = runfresh;
    liveasked.period = cligiven("--period");
    liveasked.channels = cligiven("--channels");
    liveasked.level = cligiven("--level");
    liveasked.slope = cligiven("--slope");
    liveasked.position = cligiven("--position");
    liveasked.port = runport;
    if (runscopemode >= 0) {
        // The words of --mode in their order: auto, normal, single, continuous.
        static const int modes[] = {liveauto, livenormal, livesingle, livefree};
        liveasked.mode = true;
        livemode = modes[runscopemode & 3];
    }
    return live();
}

}  // namespace vx
