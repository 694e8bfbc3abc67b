// SPDX-License-Identifier: GPL-3.0-or-later
// vellox dvm: the voltmeter's passes as F1 takes them (the status byte,
// channel 1, channel 2, about every 303 ms), written as a log instead of
// shown on one line.
#include <cstdio>

#include "cli/cli.h"
#include "display/dvm.h"
#include "link/convert.h"
#include "link/setup.h"
#include "platform/console/console.h"
#include "platform/process/clock.h"
#include "platform/record/stream.h"

namespace vx {

int dvmrun() {
    const uint64_t since = nowus();
    runendus = runseconds > 0 ? since + runlimitus(runseconds) : 0;
    long done = 0;
    // A conversion the unit did not answer ends the run at once: what the
    // port showed is no reading, and a log must not take it for one.
    auto noanswer = [] {
        clitell("no answer from the unit: a reading's handshake never came");
        return 1;
    };
    for (;;) {
        if (!clioutputroom()) break;  // a signal came while the output was full
        int con = getconfig();
        int ad = getad0();
        if (!adanswered) return noanswer();
        const uint64_t at = nowus();
        int ad1 = getad1();
        if (!adanswered) return noanswer();
        con = con & 0x30;
        const dvmreading d{at, static_cast<double>(dvmvolts(con, ad)), ad, ad1,
                           static_cast<double>(fullscale(con))};
        if (!streamreading(&d)) {
            streamreport();
            return 1;
        }
        ++done;
        char line[96];
        const double s = double(nowus() - since) / 1e6;
        if (runreadings > 0)
            std::snprintf(line, sizeof line, "vellox: reading %ld of %ld", done, runreadings);
        else if (runseconds > 0)
            std::snprintf(line, sizeof line, "vellox: %ld readings, %.1f of %g s", done, s,
                          runseconds);
        else std::snprintf(line, sizeof line, "vellox: %ld readings, %.1f s", done, s);
        streamprogress(line);
        if (runreadings > 0 && done >= runreadings) break;
        if (runendus != 0 && nowus() >= runendus) break;
        if (kbhit()) break;  // a signal: the reading in hand is written
    }
    return 0;
}

}  // namespace vx
