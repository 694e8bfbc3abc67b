// SPDX-License-Identifier: GPL-3.0-or-later
// The environment's words, read and checked before anything is started.
#include "platform/start/words.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "measure/measure.h"
#include "platform/files/quote.h"
#include "platform/graphics/display.h"
#include "platform/graphics/graph.h"
#include "platform/graphics/snapshot.h"
#include "platform/process/realtime.h"
#include "platform/record/record.h"
#include "platform/start/presenters.h"
#include "platform/terminal/picture/sixel.h"
#include "platform/terminal/termlocale.h"
#include "platform/unit/sim.h"
#include "platform/unit/unit.h"
#include "platform/window/window.h"

namespace vx {

namespace {

bool realtimesetup(const char* v, std::string* err) {
    if (v == nullptr || v[0] == 0 || (v[0] == '0' && v[1] == 0)) {
        userealtime(false);
        return true;
    }
    if (v[0] == '1' && v[1] == 0) {
        userealtime(true);
        return true;
    }
    *err = "VELLOX_REALTIME: use 1 (real-time captures) or 0";
    return false;
}

// VELLOX_CONSOLE, or when it is unset: the terminal when standard input and
// output are one, else the window when a display server answers (a program
// started from a desktop's menu has no terminal).
bool chooseconsole(const char* want, bool tty, console* use, std::string* err) {
    if (want != nullptr && want[0] != 0) {
        if (std::strcmp(want, "terminal") == 0) {
            *use = console::terminal;
        } else if (std::strcmp(want, "window") == 0) {
            *use = console::window;
        } else {
            *err = std::string("VELLOX_CONSOLE: unknown console \"") + shownword(want) +
                   "\" (use terminal or window)";
            return false;
        }
        return true;
    }
    std::string why;
    *use = !tty && windowreachable() && windowvideo(&why) ? console::window : console::terminal;
    return true;
}

}  // namespace

bool measuresetup(const char* measure, const char* stats, std::string* err) {
    measurechoice c{};
    measurechoicefault f{};
    if (!measurechoose(measure, &c, &f)) {
        char names[400];
        measurechoicenames(names, sizeof names);
        const char* why = f.why == mchoicetwice     ? "a value named twice, "
                          : f.why == mchoicetoolong ? "a list too long, "
                                                    : "no value is named ";
        *err = std::string("VELLOX_MEASURE: ") + why + "\"" +
               shownword(std::string_view(f.word, f.length)) + "\" (use " + names + ")";
        return false;
    }
    bool on = false;
    if (stats != nullptr && stats[0] != 0 && std::strcmp(stats, "0") != 0) {
        if (std::strcmp(stats, "1") != 0) {
            *err = std::string(
                       "VELLOX_MEASURE_STATS: use 1 (the statistics of the values over "
                       "the sweeps) or 0 (the values), not \"") +
                   shownword(stats) + "\"";
            return false;
        }
        if (c.n == 0) {
            *err =
                "VELLOX_MEASURE_STATS: 1 shows the statistics on the strip, which "
                "VELLOX_MEASURE=0 hides";
            return false;
        }
        on = true;
    }
    if (!stripsetup(measurestriprows(&c, on), measure, on)) {
        *err = "VELLOX_MEASURE: a list too long";
        return false;
    }
    return true;
}

startwords environmentwords() {
    return {std::getenv("VELLOX_UNIT"),         std::getenv("VELLOX_SIM"),
            std::getenv("VELLOX_PARPORT"),      std::getenv("VELLOX_CONSOLE"),
            std::getenv("VELLOX_DISPLAY"),      std::getenv("VELLOX_SNAPSHOT"),
            std::getenv("VELLOX_RECORD"),       std::getenv("VELLOX_REALTIME"),
            std::getenv("VELLOX_MEASURE"),      std::getenv("VELLOX_TREND"),
            std::getenv("VELLOX_MEASURE_STATS")};
}

bool startchoose(const startwords& w, bool tty, console* use, std::string* err) {
    if (!unitsetup(w.unit, w.sim, w.parport, err)) return false;
    if (!chooseconsole(w.console, tty, use, err)) return false;
    // In the window console the scope draws in the console's own window.
    const char* display = w.display;
    if (*use == console::window && display != nullptr && display[0] != 0 &&
        std::strcmp(display, "window") != 0) {
        *err = std::string("VELLOX_DISPLAY: the window console shows the scope in its window; \"") +
               shownword(display) + "\" needs VELLOX_CONSOLE=terminal";
        return false;
    }
    if (*use == console::window) display = "window";
    presentersetup();
    if (!displaysetup(display, w.snapshot, err)) return false;
    if (!measuresetup(w.measure, w.stats, err)) return false;
    if (!realtimesetup(w.realtime, err)) return false;
    if (!recordsetup(w.record, err)) return false;
    return trendsetup(w.trend, err);
}

bool commandchoose(const startwords& w, std::string* err) {
    return unitsetup(w.unit, w.sim, w.parport, err) && realtimesetup(w.realtime, err);
}

int startfail(const std::string& err) {
    std::fprintf(stderr, "vellox: %s\n", err.c_str());
    return 2;
}

// Said once, after the terminal is given back, so the screen stays whole.
void tellrealtime() {
    if (const char* why = realtimerefusal()) std::fprintf(stderr, "vellox: %s\n", why);
}

// A terminal that asked for UTF-8 and got plain characters for its picture.
void telllocale() {
    if (const char* why = termlocalenote()) std::fprintf(stderr, "vellox: %s\n", why);
}

// A sixel picture asked for by name in a terminal too small for it.
void tellsixel() {
    if (const char* why = sixelnote()) std::fprintf(stderr, "vellox: %s\n", why);
}

// The first snapshot that failed, told when the screen is the user's again:
// a full disk fails every sweep after it the same way, so once is enough.
void tellsnapshot() {
    if (const char* why = snapshoterror()) std::fprintf(stderr, "vellox: snapshot: %s\n", why);
    // Only a wait for the disk that gave up loses a picture (a newer one
    // replacing one still waiting loses nothing).
    if (snapshotmissed() > 0)
        std::fprintf(stderr,
                     "vellox: snapshot: the last picture was not saved: the disk did not "
                     "keep up\n");
}

// The whole reason the scope's one line had no room for (its words from
// outside, DISPLAY among them, were escaped where it was made).
void tellgraphics() {
    if (const char* why = graphfullreason())
        std::fprintf(stderr, "vellox: graphics error: %s\n", why);
}

// What the simulated unit saw the program do against the protocol: a fault
// of the program's own, worth a line whether or not the unit was strict.
void tellsim() {
    if (const char* what = simdeparturereport()) std::fprintf(stderr, "vellox: %s\n", what);
}

}  // namespace vx
