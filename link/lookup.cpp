// SPDX-License-Identifier: GPL-3.0-or-later
// The decode table. The unit sends each nibble with its bit 3 on ACK, bit 2
// on BUSY, bit 1 on PAPER END and bit 0 on SELECT; the status register reads
// BUSY inverted. The table puts the bits back in place in one look-up, so the
// capture loop never moves bits itself.
#include "link/lookup.h"

#include "platform/process/fresh.h"

namespace vx {

uint8_t lookup[256];

void makelookup() {
    for (int i = 0; i < 256; ++i) {
        int e = i & 0x33;       // bits 5, 4, 1, 0 stay where they are
        e |= (i & 0x40) << 1;   // bit 6 up to bit 7
        e |= (~i & 0x80) >> 1;  // bit 7, inverted, down to bit 6
        e |= (i & 0x04) << 1;   // bit 2 up to bit 3
        e |= (~i & 0x08) >> 1;  // bit 3, inverted, down to bit 2
        lookup[i] = static_cast<uint8_t>(e);
    }
}

namespace {
// The table as the program uses it: a table spoilt by one test is made
// again for the next.
[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "lookup", makelookup);
}  // namespace

}  // namespace vx
