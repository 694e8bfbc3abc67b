// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way out of the process. Whatever holds something that must be
// given back (the port, the graphics, the terminal) registers a step here;
// exit() and the signal path run the steps, once, in the order registered.

namespace vx {

// Adds a step of the way out. The same step is added once only; at most
// exitstepmax steps (the port, the graphics, the console and what is told
// after them take about half): one more ends the program (registry.h).
constexpr int exitstepmax = 16;
void addexitstep(void (*step)());
// Runs every step once; later calls do nothing until rearmexitsteps().
void runexitsteps();
// Makes the steps run again at the next runexitsteps() (a new start).
void rearmexitsteps();

// Ends the program: the steps of the way out, then the process ends with
// the status.
[[noreturn]] void exit(int status);

// Tests: exit() hands the status to f instead of ending the process; f must
// not return (the test support throws). nullptr ends the override.
void setexitoverride(void (*f)(int status));

}  // namespace vx
