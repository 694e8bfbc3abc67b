// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Signals: a handler only leaves a note, and the next console call or wait
// acts on it, outside the handler, where cleaning up is safe.
#include <string>

namespace vx {

// Called from a signal handler: only records the signal (async-signal-safe).
void recordsignal(int sig);
// The signal recorded and not yet acted on, or 0.
int pendingsignal();
// Installs what to do with a recorded signal (the process's one way out)
// and the read end of the self-pipe that wakes a key wait (-1 for none).
void setsignalaction(void (*action)(int sig), int wakefd);
int signalwakefd();
// Acts on a recorded signal, if any. Every console call and wait runs it.
void checksignals();
// While held, checksignals leaves a recorded signal recorded (the command
// line ends its run after the sweep in hand, then lets go).
void holdsignals(bool on);
// Forgets a recorded signal and the action (for tests).
void resetsignals();

// Catches every signal whose default action ends the process and that the
// program does not keep for itself (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGPROF, SIGVTALRM, SIGSTKFLT, SIGIO,
// SIGPWR, the real-time signals, and SIGALRM sent from outside; those
// ignored at start stay ignored, and beyond the first four one that already
// has a handler, a profiler's, keeps it) so that they end the program through
// runexitsteps(): the terminal given back, then the signal raised again
// with its original disposition, so the exit status tells the truth.
// SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP and SIGSYS run the crash
// step instead, in the handler, then go on to their original disposition
// (exit status and core dump as without the handler). False with err when a
// handler cannot be installed.
bool catchsignals(std::string* err);
// Puts back the handlers that catchsignals replaced.
void releasesignals();
// A noted signal not acted on within this many seconds (the process stuck
// where no signal is looked at) runs the crash step and ends the process
// with the signal's own disposition, from a SIGALRM that catchsignals
// handles. 0, the default, waits for ever.
void setsignalgrace(unsigned seconds);
// Makes sig wake a key wait as well: the handler in place now (ncurses'
// for SIGWINCH) still runs first, then a byte goes to the self-pipe. A
// signal that lands between the last look at the input and the sleep would
// otherwise be seen only at the next key. False with err when the handler
// cannot be installed. releasewake puts the earlier handler back.
bool wakeonsignal(int sig, std::string* err);
void releasewake(int sig);
// What a fault signal runs first, once: async-signal-safe calls only (the
// terminal's settings written back, a prepared string written). nullptr for
// nothing.
void setcrashstep(void (*step)());

}  // namespace vx
