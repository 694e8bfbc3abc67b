// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Real-time scheduling around the exchanges with the unit (VELLOX_REALTIME=1).
// A real unit holds only a few samples in its FIFO: a capture preempted for
// a few milliseconds by another process loses samples. While a capture or a
// conversion runs, the process is raised to SCHED_FIFO at a low real-time
// priority with its memory locked, and it goes back to its normal policy as
// soon as the exchange ends, so the menu and the presenters stay ordinary.

namespace vx {

// Turns the raising on or off for the run (the start-up reads the
// environment). Off by default. Turning it on locks the memory at once.
void userealtime(bool on);
bool realtimeused();

// Around one capture or conversion. Nested calls are counted, so an
// exchange inside another keeps the raised policy until the outer one ends.
// When the system refuses (no rtprio limit, no CAP_SYS_NICE), the reason is
// kept once (realtimerefusal) and the exchange runs at the normal policy.
void realtimeenter();
void realtimeleave();

// The reason the system refused, or nullptr: shown once, after the
// terminal is given back.
const char* realtimerefusal();

}  // namespace vx
