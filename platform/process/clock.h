#pragma once
// Time as a platform service. Every bounded wait and the simulated unit read
// this clock, never the machine's clock directly, so that with the virtual
// clock a test is exact and instant.
#include <cstdint>

namespace vx {

// Microseconds since an arbitrary start.
uint64_t nowus();

// Waits at least ms milliseconds, running the wait hooks on the way.
void delay(int ms);

// Virtual clock: nowus() only moves when delay() or advanceus() move it.
void usevirtualclock(bool on);
bool virtualclock();
void advanceus(uint64_t us);

// The wait hooks run wherever the program waits or looks for a key (delay,
// kbhit, getch): the console's backend draws the text screen there and the
// graphics present their frame there. They run in the order added, never
// re-entered, with the signal note checked before and after.
void addwaithook(void (*hook)());
void removewaithook(void (*hook)());
void runwaithooks();
// Tests: no hooks at all.
void clearwaithooks();

}  // namespace vx
