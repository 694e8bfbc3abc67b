#pragma once
// The process around the system's code: start-up from the environment and the
// one way out.

namespace vx {

// Thrown by exit() while the scripted console is in use, so a test can see
// the status instead of losing its process.
struct exitcall {
    int status;
};

// Reads the environment (VELLOX_UNIT, VELLOX_PARPORT, VELLOX_SIM,
// VELLOX_DISPLAY, VELLOX_SNAPSHOT), checks that standard input and output
// are a terminal, starts the terminal console and installs the signal
// handlers. Returns 0, or the exit status to end with after it has written
// a message naming the problem to standard error (the terminal untouched).
int platformstart();

// Ends the program: releases the port, closes graphics, restores the
// terminal, then ends the process with the status.
[[noreturn]] void exit(int status);

}  // namespace vx
