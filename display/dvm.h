// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The digital voltmeter screen.

namespace vx {

// Shows both inputs on one line, about three times a second, until Esc; a
// pass the unit did not answer ends its line in "NO ANSWER".
void dvm();

// Channel 1's volts of a reading ad (0..255) on the range code con (status
// byte AND 0x30): (ad - 127) times the range's volts per count, full scale /
// 128; code 0x00 takes the 2.4 V range's factor.
float dvmvolts(int con, int ad);

}  // namespace vx
