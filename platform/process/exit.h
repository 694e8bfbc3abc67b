// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way out of the process. Whatever holds something that must be
// given back (the port, the graphics, the terminal) registers a step here;
// exit() and the signal path run the steps, once, in the order registered.

namespace vx {

// Adds a step of the way out. The same step is added once only; at most
// leavemax steps (the port, the graphics, the console and what is told
// after them take about half): one more ends the program (registry.h).
constexpr int leavemax = 16;
void onleave(void (*step)());
// Runs every step once; later calls do nothing until rearmleave().
void leave();
// Makes the steps run again at the next leave() (a new start).
void rearmleave();

// Ends the program: the steps of the way out, then the process ends with
// the status.
[[noreturn]] void exit(int status);

// Tests: exit() hands the status to f instead of ending the process; f must
// not return (the test support throws). nullptr ends the override.
void setexitoverride(void (*f)(int status));

}  // namespace vx
