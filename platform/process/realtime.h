// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Real-time captures (VELLOX_REALTIME=1). A real unit holds only a few
// samples in its FIFO: at 20 us a sample, a capture that stops for more
// than about 80 us loses samples. Around each capture and conversion (and
// the end of each timed wait) the process takes the steps below, and goes
// back to its normal policy and processors as soon as the exchange ends, so
// the menu and the presenters stay ordinary.

namespace vx {

// The steps, each of which the benchmarks can take alone to measure what
// it brings; VELLOX_REALTIME=1 takes them all.
enum : unsigned {
    // The memory locked for the run (no page is read back in during a
    // capture) and the stack's pages touched before each exchange, so that
    // a capture never waits for a page fault.
    rtlock = 1u << 0,
    // The exchange on one processor, the one with the fewest device
    // interrupts, and the process's other threads (the writer, a window's)
    // kept off it for the run: no migration in the middle of a capture and
    // none of the program's own work beside it.
    rtpin = 1u << 1,
    // SCHED_FIFO during the exchange, at priority 10, or at the highest the
    // user's RLIMIT_RTPRIO allows below it (limits.conf's rtprio).
    rtpriority = 1u << 2,
    rtall = rtlock | rtpin | rtpriority,
};

// Turns real-time captures on (every step) or off for the run (the start-up
// reads the environment). Off by default. Turning them on locks the memory
// and chooses the processor at once; turning them off unlocks it and gives
// the threads their processors back.
void userealtime(bool on);
// The same with only the steps given (0: off).
void userealtimesteps(unsigned steps);
unsigned realtimesteps();
bool realtimeused();

// Around one capture or conversion. Nested calls are counted, so an
// exchange inside another keeps the raised policy until the outer one ends.
// When the system refuses a step (no rtprio limit and no CAP_SYS_NICE, a
// memlock limit too small), the reason is kept once (realtimerefusal) and
// the exchange runs without that step.
void realtimeenter();
void realtimeleave();

// The reason the system refused, or nullptr: shown once, after the
// terminal is given back.
const char* realtimerefusal();

// The processor the exchanges run on, or -1 (not pinned).
int realtimecpu();
// The real-time priority asked for, 0 before the first exchange raised.
int realtimepriority();

}  // namespace vx
