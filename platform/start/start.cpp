// The start of the process: every backend chosen from the environment, the
// signal handlers, and the steps of the one way out that give the port, the
// graphics and the terminal back.
#include "platform/start/start.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console/console.h"
#include "platform/graphics/display.h"
#include "platform/graphics/graph.h"
#include "platform/graphics/snapshot.h"
#include "platform/process/exit.h"
#include "platform/process/quote.h"
#include "platform/process/realtime.h"
#include "platform/process/signals.h"
#include "platform/record/record.h"
#include "platform/start/presenters.h"
#include "platform/terminal/terminal.h"
#include "platform/unit/port.h"
#include "platform/unit/sim.h"
#include "platform/unit/unit.h"
#include "platform/window/window.h"
#include "platform/window/windowconsole.h"

namespace vx {

namespace {

int fail(const std::string& err) {
    std::fprintf(stderr, "vellox: %s\n", err.c_str());
    return 2;
}

void closegraphics() {
    if (graphopen()) closegraph();
}

// Said once, after the terminal is given back, so the screen stays whole.
void tellrealtime() {
    if (const char* why = realtimerefusal()) std::fprintf(stderr, "vellox: %s\n", why);
}

// The first snapshot that failed, told when the screen is the user's again:
// a full disk fails every sweep after it the same way, so once is enough.
void tellsnapshot() {
    if (const char* why = snapshoterror()) std::fprintf(stderr, "vellox: snapshot: %s\n", why);
}

// What the simulated unit saw the program do against the protocol: a fault
// of the program's own, worth a line whether or not the unit was strict.
void tellsim() {
    if (const char* what = simdeparturereport()) std::fprintf(stderr, "vellox: %s\n", what);
}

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

enum class console { terminal, window };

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

int platformstart() {
    std::string err;
    if (!unitsetup(std::getenv("VELLOX_UNIT"), std::getenv("VELLOX_SIM"),
                   std::getenv("VELLOX_PARPORT"), &err)) {
        return fail(err);
    }
    const bool tty = isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
    console use;
    if (!chooseconsole(std::getenv("VELLOX_CONSOLE"), tty, &use, &err)) return fail(err);
    // In the window console the scope draws in the console's own window.
    const char* display = std::getenv("VELLOX_DISPLAY");
    if (use == console::window && display != nullptr && display[0] != 0 &&
        std::strcmp(display, "window") != 0) {
        return fail(std::string("VELLOX_DISPLAY: the window console shows the scope in its "
                                "window; \"") +
                    shownword(display) + "\" needs VELLOX_CONSOLE=terminal");
    }
    if (use == console::window) display = "window";
    presentersetup();
    if (!displaysetup(display, std::getenv("VELLOX_SNAPSHOT"), &err)) return fail(err);
    if (!stripsetup(std::getenv("VELLOX_MEASURE"), &err)) return fail(err);
    if (!realtimesetup(std::getenv("VELLOX_REALTIME"), &err)) return fail(err);
    if (!recordsetup(std::getenv("VELLOX_RECORD"), &err)) return fail(err);
    if (!trendsetup(std::getenv("VELLOX_TREND"), &err)) return fail(err);
    if (use == console::terminal && !tty) {
        return fail("standard input and output must be a terminal");
    }
    // The way out, in this order: the port first (a real unit is left
    // alone), then the graphics, then the console they may draw in; a
    // recorder's failure is told once the terminal is back.
    onleave(portrelease);
    onleave(closegraphics);
    onleave(use == console::window ? winconstop : termstop);
    onleave(tellrealtime);
    onleave(tellsnapshot);
    onleave(tellsim);
    onleave(recordreport);
    onleave(trendreport);
    rearmleave();
    setunitreport(tellkey);
    if (!catchsignals(&err)) return fail(err);
    if (!(use == console::window ? winconstart(&err) : termstart(&err))) {
        releasesignals();
        setsignalaction(nullptr, -1);
        return fail(err);
    }
    // A signal that came during start-up is acted on now, terminal and all.
    checksignals();
    return 0;
}

}  // namespace vx
