// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Converter set-up: the unit's status byte and the 9-bit control word.

namespace vx {

// Start pulse, reads the status byte, shows it and waits for a key, clocks
// the control word (low 8 bits of count, bit 8 the two-channel flag) out to
// the unit. Returns the status byte; may set channels to 0.
int configvellox(int count);

// The same exchange with the unit, port access for port access, without
// the status line and its key: for a screen that sets the unit up again
// while it runs and shows the status byte itself. Returns the status byte;
// may set channels to 0.
int configunit(int count);

// Start pulse and the status byte, nothing shown.
int getconfig();

// Full-scale volts of a range code (status byte AND 0x30): 12, 6 or 2.4,
// each the double nearest its decimal value.
double fullscale(int rangecode);

}  // namespace vx
