// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Single conversions for the voltmeter.

namespace vx {

// Data-register value of the conversion in progress with the strobe high.
extern int portval;

int getad0();  // one reading of channel 1, 0..255
int getad1();  // one reading of channel 2, 0..255

// Puts portval back to its start value.
void resetconvert();

}  // namespace vx
