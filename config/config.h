// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The configuration file "VELLOXII.CFG" in the current directory: the port
// address and the three colours.

namespace vx {

// Reads the file into the settings, or sets the default port pair (with a
// message and a key) when it cannot be opened.
void rdconfig();

// The set-up dialog: port and colours, in force at once, then the file.
void configure();

// statusport = dataport + 1, wrapped to 16 bits (0x7FFF gives -32768).
void setstatusport();

}  // namespace vx
