#pragma once
// The start of the process: the platform put together from the environment.
// The only code that knows every backend; the vellox binary alone links it.

namespace vx {

// Reads the environment (VELLOX_UNIT, VELLOX_PARPORT, VELLOX_SIM,
// VELLOX_CONSOLE, VELLOX_DISPLAY, VELLOX_SNAPSHOT, VELLOX_MEASURE,
// VELLOX_RECORD, VELLOX_TREND, VELLOX_REALTIME), chooses the console (the terminal, which standard
// input and output must then be, or the window), starts it, installs the signal handlers and the
// steps of the way out. Returns 0, or the exit status to end with after it has written a message
// naming the problem to standard error (the terminal untouched).
int platformstart();

}  // namespace vx
