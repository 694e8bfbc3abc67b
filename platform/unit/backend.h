// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Inside the platform: the unit backends behind portout/portin, and how the
// port layer switches between them.
#include <string>

#include "platform/unit/port.h"

namespace vx {

// A backend that may hold a device and gives it back at portrelease().
struct unitdev : portdev {
    virtual void release() {}
};

// Makes dev the backend chosen for the run (the one setportdev(nullptr)
// goes back to); nullptr for none, a port with nothing on it. The previous
// backend is released first.
void setbackend(unitdev* dev);

// The three backends.
unitdev* simdev();
unitdev* ppdevdev();
unitdev* iodev();

// Fresh state for the real backends: the ppdev device path (nullptr for
// the default of each dataport), nothing open, no failure remembered.
void resetppdev(const char* parport);
void resetio();

// A backend that cannot be opened tells the user once, through the report
// that the start-up installed (see unit.h); without one nothing is shown.
void reportunitfailure(const char* line);

// Status register value of a unit that does not answer: handshake (bit 3)
// idle at 1, ready (bit 4) at 0, and nibble 0 on bits 4..7 (BUSY inverted),
// reserved bits 0..2 at 1. Decoded it is the status byte 0x0B: range code
// 0x00, no two-channel bits.
constexpr uint8_t deadstatus = 0x8F;

}  // namespace vx
