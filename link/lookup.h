// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The decode table: every value read from the unit passes through it.
#include <cstdint>

namespace vx {

extern uint8_t lookup[256];

// Fills lookup: in each nibble the two upper bits exchanged and the bit that
// moves down inverted, undoing the port's wiring and its inverted BUSY line.
void makelookup();

}  // namespace vx
