// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The status-register polls of every exchange with the unit, each bounded by
// about one second of the platform clock, so that a missing unit, a dead
// unit or the wrong port cannot hang the program.
//
// The polls run back to back. The clock is not read on the fast path: a wait
// first polls 256 times without it, and only a unit that has not answered by
// then is timed, the deadline being one second from that point and the clock
// being read once every 256 further polls. So a wait gives up no sooner than
// one second after it began, and the capture loop pays nothing for the bound
// while the unit answers.
#include "platform/unit/port.h"

namespace vx {

// Polls the status register at port until (status AND mask) equals want.
// Returns the status byte of the read that found it, or -1 after one second
// without it.
int waitbitslow(int port, int mask, int want);

// The rest of a waitbit whose first read (made by the caller) missed: the
// other 255 quick polls, then the timed wait. For a loop that tests the
// first read itself and keeps the rest out of line.
int waitbitaftermiss(int port, int mask, int want);

inline int waitbit(int port, int mask, int want) {
    int st = portin(port);
    if ((st & mask) == want) return st;
    return waitbitaftermiss(port, mask, want);
}

// Status bit 3 is the handshake bit: 1 while the unit is idle, 0 while it
// answers a request.
constexpr int handshake = 0x08;
// Status bit 4 is the ready bit that the unit sets after a sweep's start pulse.
constexpr int readybit = 0x10;

// Waits at statusport for the handshake bit to read 0. Returns the status
// byte of the read that found it, or -1 after one second.
int waitlow();
// Waits at statusport for the handshake bit to read 1. Returns the status
// byte of the read that found it, or -1 after one second.
int waithigh();
// Waits at statusport for the ready bit to read 1 (after a sweep's start
// pulse). Returns 0, or -1 after one second without it.
int waitready();

}  // namespace vx
