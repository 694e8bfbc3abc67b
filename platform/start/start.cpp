// SPDX-License-Identifier: GPL-3.0-or-later
// The start of the process: every backend chosen from the environment
// (words.cpp), the signal handlers, and the steps of the one way out that give the port, the
// graphics and the terminal back.
#include "platform/start/start.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/files/writer.h"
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

// A signal is acted on within a sweep or a reading, and the way out takes a
// few seconds at most (the writer's 5 s); a process that has not ended this
// long after a signal is stuck where signals are not looked at (a display
// server that stopped answering), and the signal then ends it anyway, the
// terminal given back.
constexpr unsigned signalgrace = 15;

void closegraphics() {
    if (graphopen()) closegraph();
}

// The command line's keys: none of a person's. A noted signal is one,
// Esc, queued while none waits, so that whatever looks for a key (the run
// between sweeps, a trigger search) sees it.
void quietpoll() {
    if (pendingsignal() != 0 && keycount() == 0) keypush(0x011B);
}
const keysource quietkeys = {quietpoll, nullptr, nullptr};

// A unit's device that cannot be opened, told on standard error.
void tellunit(const char* line) { std::fprintf(stderr, "vellox: %s\n", line); }

}  // namespace

int platformstartcommand() {
    std::string err;
    if (!commandchoose(environmentwords(), &err)) return startfail(err);
    addexitstep(portrelease);
    // The files still being written are finished before anything is told.
    addexitstep(writerfinish);
    addexitstep(tellrealtime);
    addexitstep(tellsim);
    addexitstep(recordreport);
    rearmexitsteps();
    setunitreport(tellunit);
    setkeysource(&quietkeys);
    std::signal(SIGPIPE, SIG_IGN);
    if (!catchsignals(&err)) return startfail(err);
    setsignalgrace(signalgrace);
    holdsignals(true);
    return 0;
}

void platformendcommand(int status) {
    holdsignals(false);
    checksignals();  // a noted signal ends the process here
    exit(status);
}

int platformstart() {
    std::string err;
    const bool tty = isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
    console use;
    if (!startchoose(environmentwords(), tty, &use, &err)) return startfail(err);
    if (use == console::terminal && !tty) {
        return startfail("standard input and output must be a terminal");
    }
    // The way out, in this order: the port first (a real unit is left
    // alone), then the graphics (whose last snapshot goes to the writer),
    // then the console they may draw in; then the writer finishes the files
    // (a few seconds at most), and a recorder's failure is told once the
    // terminal is back.
    addexitstep(portrelease);
    addexitstep(closegraphics);
    addexitstep(use == console::window ? winconstop : termstop);
    addexitstep(writerfinish);
    addexitstep(tellrealtime);
    addexitstep(telllocale);
    addexitstep(tellsixel);
    addexitstep(tellsnapshot);
    addexitstep(tellgraphics);
    addexitstep(tellsim);
    addexitstep(recordreport);
    addexitstep(trendreport);
    rearmexitsteps();
    setunitreport(tellkey);
    // Xlib writes to its connection with no guard of its own: a request
    // sent after the display server went away, before the broken
    // connection was read, would end the process by SIGPIPE, past the way
    // out. Ignored, the write fails and the X guard sees the broken
    // connection as it sees an end of input.
    std::signal(SIGPIPE, SIG_IGN);
    if (!catchsignals(&err)) return startfail(err);
    setsignalgrace(signalgrace);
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
