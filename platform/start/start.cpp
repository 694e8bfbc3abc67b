// The start of the process: every backend chosen from the environment, the
// signal handlers, and the steps of the one way out that give the port, the
// graphics and the terminal back.
#include "platform/start/start.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console/console.h"
#include "platform/graphics/graph.h"
#include "platform/process/exit.h"
#include "platform/process/realtime.h"
#include "platform/process/signals.h"
#include "platform/record/record.h"
#include "platform/terminal/terminal.h"
#include "platform/unit/port.h"
#include "platform/unit/unit.h"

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

}  // namespace

int platformstart() {
    std::string err;
    if (!unitsetup(std::getenv("VELLOX_UNIT"), std::getenv("VELLOX_SIM"),
                   std::getenv("VELLOX_PARPORT"), &err)) {
        return fail(err);
    }
    if (!displaysetup(std::getenv("VELLOX_DISPLAY"), std::getenv("VELLOX_SNAPSHOT"), &err)) {
        return fail(err);
    }
    if (!realtimesetup(std::getenv("VELLOX_REALTIME"), &err)) return fail(err);
    if (!recordsetup(std::getenv("VELLOX_RECORD"), &err)) return fail(err);
    if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) {
        return fail("standard input and output must be a terminal");
    }
    // The way out, in this order: the port first (a real unit is left
    // alone), then the graphics, then the terminal they may draw in; a
    // recorder's failure is told once the terminal is back.
    onleave(portrelease);
    onleave(closegraphics);
    onleave(termstop);
    onleave(tellrealtime);
    onleave(tellsnapshot);
    onleave(recordreport);
    rearmleave();
    setunitreport(tellkey);
    if (!catchsignals(&err)) return fail(err);
    if (!termstart(&err)) {
        releasesignals();
        setsignalaction(nullptr, -1);
        return fail(err);
    }
    // A signal that came during start-up is acted on now, terminal and all.
    checksignals();
    return 0;
}

}  // namespace vx
