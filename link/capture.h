// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Triggered block capture into the capture ring.
#include <cstdint>

namespace vx {

// The capture ring: 1024 samples, written only by a capture, from position 0
// onward with wrap-around.
extern uint8_t data[1024];

// 1 when the last capture was ended by a key during the trigger search (the
// ring then holds no triggered sweep), else 0. Set by every capture.
extern int16_t endedbykey;

// The platform clock (nowus) when the last start pulse ended: the unit
// converts a sweep's sample 0 then and each later sample one period after
// the one before, so sample n of the capture was taken at sweepat + n *
// period.
extern uint64_t sweepat;

// Samples the last capture stored, counted past the ring's 1024 (its newest
// sample is number captured - 1). 0 after a link timeout.
extern uint32_t captured;

// One channel. Returns the ring position after the newest sample, or -1 on a
// link timeout. trig is a sample value or -1 for free run; slope nonzero
// for rising.
int16_t datain(uint8_t* buf, int16_t pre, int16_t post, int16_t trig, int16_t slope);
// Two channels presented alternately, channel 1 first; the trigger is tested
// on channel-1 samples (even positions) only.
int16_t datain2(uint8_t* buf, int16_t pre, int16_t post, int16_t trig, int16_t slope);

// The start of a sweep: data bit 5 held at 0 for 100 ms (0xDF), released
// (0xFF), then the wait for the ready bit. Returns 0, or -1 when the unit
// never raised the ready bit (after one second).
int startsweep();

// Clears the ring (start-of-run state).
void resetcapture();

}  // namespace vx
