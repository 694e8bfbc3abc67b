// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The start of the process: the platform put together from the environment.
// The only code that knows every backend; the vellox binary alone links it.

namespace vx {

// Reads the environment (VELLOX_UNIT, VELLOX_PARPORT, VELLOX_SIM,
// VELLOX_CONSOLE, VELLOX_DISPLAY, VELLOX_SNAPSHOT, VELLOX_MEASURE,
// VELLOX_RECORD, VELLOX_TREND, VELLOX_REALTIME), chooses the console (the terminal, which standard
// input and output must then be, or the window), starts it, installs the signal handlers and the
// steps of the way out. SIGPIPE is ignored: a write to a display server that went away (or to any
// reader that did) fails and is seen as such, instead of ending the process with the terminal
// left as it was. Returns 0, or the exit status to end with after it has written a message naming
// the problem to standard error (the terminal untouched).
int platformstart();

// The start of the command line: the unit (VELLOX_UNIT, VELLOX_SIM,
// VELLOX_PARPORT) and VELLOX_REALTIME as platformstart reads them, the
// steps of the way out and the signal handlers, and nothing of the
// terminal or a window: it runs with no terminal at all. SIGINT, SIGTERM,
// SIGHUP and SIGQUIT are only noted, and show as a waiting key (Esc), so
// that a run ends after the sweep or reading in hand, as the scope ends at
// a key; a trigger search looks for a key and ends too. Every wait for a
// key takes one that was queued; with none queued the program ends (status
// 1) rather than wait for a person. A write to a reader that went away
// fails (SIGPIPE ignored) instead of ending the process mid-file. A failure
// of the unit's device is told on standard error. Returns 0, or the exit
// status after a message on standard error.
int platformstartcommand();

// The end of the command line's run: the way out, then a noted signal
// raised again with its original disposition (status 128 + the signal), or
// else the status.
[[noreturn]] void platformendcommand(int status);

}  // namespace vx
