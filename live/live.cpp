// SPDX-License-Identifier: GPL-3.0-or-later
// The live screen's entry and its loop: a sweep from the source (drawn as
// F7 draws it, measured, recorded), then every key that came meanwhile,
// then the rows and the overlay drawn again; stopped, it waits for a key
// and wakes for nothing else.
#include "live/live.h"

#include <cstdio>

#include "config/config.h"
#include "display/sweep.h"
#include "link/lookup.h"
#include "measure/measure.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/files/textfile.h"
#include "platform/graphics/graph.h"
#include "platform/process/exit.h"
#include "platform/process/fresh.h"
#include "platform/record/record.h"
#include "settings/settings.h"

namespace vx {

liveoptions liveasked;

namespace {

bool saved = false;  // the state is written (or is not to be)

// A new sweep of the unit's in buf, kept as the sweep shown: measured and
// recorded as F7's, then shown.
void shownew() {
    sweeprecord r;
    fillsweeprecord(&r);
    // AUTO's sweep after its timeout ran free, though a trigger was asked.
    if (!liveshown.triggered) r.triggered = false;
    recordsweep(&r);
    trendsweep(&r);
    livenewsweep(sweepmeasurements(), true);
}

// The way out of every path, a signal's too: the state written once, and
// what was not read or not written told after the terminal is given back.
void endstep() {
    if (!saved) {
        savedwrite();
        saved = true;
    }
    if (const char* note = savednote()) std::fprintf(stderr, "vellox: %s\n", note);
}

// The picture could not open, or went away: the reason and a key, as F7.
int graphicsfailed(int code) {
    printf("graphics error: %s\n", grapherrormsg(code));
    printf("press any key\n");
    getkey();
    return 1;
}

bool takekeys() {
    while (kbhit())
        if (!livekey(bioskey(0))) return false;
    return true;
}

}  // namespace

void livenewsweep(const sweepmeasure* whole, bool counted) {
    liveshowing->draw();
    graphmarksweep();
    spectrumtake();
    mathtake();
    liveshowing->plot();
    if (counted) statsadd(whole);
}

void viewshow(const liveview* v) {
    liveshowing = v;
    layerforget();
    spectrumrestart();
    if (liveshown.valid) {
        spectrumtake();
        liveshowing->plot();
    }
}

void liverefresh() {
    bardraw();
    marksdraw();
    stripdraw();
}

int live() {
    makelookup();
    // The port and the colours as F7 takes them, from VELLOXII.CFG; where it
    // is missing (rdconfig would say so and wait for a key) the bar says so
    // and the screen comes up on rdconfig's LPT2 at once.
    if (textfile* f = textfileopen("VELLOXII.CFG")) {
        textfileclose(f);
        rdconfig();
    } else if (liveviewing()) {
        // No port to take: the default colours.
        dataport = 0x278;
        setstatusport();
    } else {
        dataport = 0x278;
        setstatusport();
        livesay("no VELLOXII.CFG here: LPT2 (278) and the default colours");
    }
    if (liveasked.port != 0) {
        dataport = liveasked.port;
        setstatusport();
    }
    // A recording's sweeps bring their own settings: the state file is
    // neither read nor written by vellox view.
    if (liveviewing()) saved = true;
    else if (!liveasked.fresh) savedread();
    addexitstep(endstep);

    graphkeeprows(graphbarmaxlines, graphfootmaxlines);
    int gdriver = 9, gmode = 2;
    int code = readydriver();
    if (code >= 0) {
        initgraph(&gdriver, &gmode, "");
        code = graphresult();
    }
    if (code != 0) {
        graphkeeprows(0, 0);
        return graphicsfailed(code);
    }
    graphmousetake(true);
    liveshowing->open();
    if (liveviewing()) {
        char why[512];
        if (!recordedbegin(why, sizeof why)) livesay("%s", why);
    } else {
        sourcesetup();
    }
    liverefresh();

    for (;;) {
        if (liverunning) {
            const int got = livefrom->take();
            if (got == takenew) {
                shownew();
                if (livemode == livesingle) liverunning = false;
            } else if (got == takelost) {
                livesay("sweeps lost to data underruns, one after the other: taking them again");
            } else if (got == takenoanswer) {
                livesay("no answer from the unit: the sweep's ready bit never came");
            }
            if (!takekeys()) break;
        } else {
            // Stopped: the picture as it stands is shown at the key wait,
            // which sleeps until a key (or the mouse, or a signal) comes.
            liverefresh();
            if (!livekey(bioskey(0)) || !takekeys()) break;
        }
        // The picture's screen went away under it (its display server
        // ended): the screen ends with the reason, as F7 does.
        if (graphresult() != 0) {
            code = graphresult();
            closegraph();
            graphkeeprows(0, 0);
            return graphicsfailed(code);
        }
        liverefresh();
    }
    closegraph();
    graphkeeprows(0, 0);
    if (!saved) savedwrite();
    saved = true;
    return 0;
}

namespace {

void resetliveentry() {
    liveasked = liveoptions{};
    saved = false;
}

[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "live", resetliveentry);

}  // namespace

}  // namespace vx
