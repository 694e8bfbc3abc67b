// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Single conversions for the voltmeter.

namespace vx {

// Data-register value of the conversion in progress with the strobe high.
extern int portval;

int getad0();  // one reading of channel 1, 0..255
int getad1();  // one reading of channel 2, 0..255

// Whether the unit answered every handshake of the last getad0 or getad1.
// False when a wait gave up (no unit, a dead one): the reading returned is
// then what the port happened to show, no conversion of the unit's.
extern bool adanswered;

// Puts portval and adanswered back to their start values.
void resetconvert();

}  // namespace vx
