// The start of the process: every backend chosen from the environment
// (words.cpp), the signal handlers, and the steps of the one way out that give the port, the
// graphics and the terminal back.
#include "platform/start/start.h"

#include <unistd.h>

#include <string>

#include "platform/console/console.h"
#include "platform/graphics/graph.h"
#include "platform/process/exit.h"
#include "platform/process/signals.h"
#include "platform/record/record.h"
#include "platform/start/words.h"
#include "platform/terminal/terminal.h"
#include "platform/unit/port.h"
#include "platform/unit/unit.h"
#include "platform/window/windowconsole.h"

namespace vx {

namespace {

void closegraphics() {
    if (graphopen()) closegraph();
}

}  // namespace

int platformstart() {
    std::string err;
    const bool tty = isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
    console use;
    if (!startchoose(environmentwords(), tty, &use, &err)) return startfail(err);
    if (use == console::terminal && !tty) {
        return startfail("standard input and output must be a terminal");
    }
    // The way out, in this order: the port first (a real unit is left
    // alone), then the graphics, then the console they may draw in; a
    // recorder's failure is told once the terminal is back.
    onleave(portrelease);
    onleave(closegraphics);
    onleave(use == console::window ? winconstop : termstop);
    onleave(tellrealtime);
    onleave(telllocale);
    onleave(tellsixel);
    onleave(tellsnapshot);
    onleave(tellgraphics);
    onleave(tellsim);
    onleave(recordreport);
    onleave(trendreport);
    rearmleave();
    setunitreport(tellkey);
    if (!catchsignals(&err)) return startfail(err);
    if (!(use == console::window ? winconstart(&err) : termstart(&err))) {
        releasesignals();
        setsignalaction(nullptr, -1);
        return startfail(err);
    }
    // A signal that came during start-up is acted on now, terminal and all.
    checksignals();
    return 0;
}

}  // namespace vx
