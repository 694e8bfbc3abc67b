#pragma once
// Time as a platform service. Every bounded wait and the simulated unit read
// this clock, never the machine's clock directly, so that with the virtual
// clock a test is exact and instant.
#include <cstdint>

namespace vx {

// Microseconds since an arbitrary start.
uint64_t nowus();

// Waits at least ms milliseconds. On the way it lets the graphics frame be
// presented (the window is brought up to date wherever the program waits).
void delay(int ms);

// Virtual clock: nowus() only moves when delay() or advanceus() move it.
void usevirtualclock(bool on);
bool virtualclock();
void advanceus(uint64_t us);

// A hook run wherever the program waits or looks for a key (delay, kbhit,
// getch): the graphics layer installs its presenter here. nullptr for none.
void setwaithook(void (*hook)());
void runwaithook();

}  // namespace vx
