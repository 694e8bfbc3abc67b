// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The printer port's registers: a byte out to the data register, a byte in
// from the status register. Which device answers (the simulated unit, Linux's
// ppdev, direct port I/O, or a test's fake) is chosen inside the platform.
#include <cstdint>

namespace vx {

// Writes value (low 8 bits) to the data register at address port.
void portout(int port, int value);
// Reads the status register at address port. Both take the address modulo
// 2^16, so -1 and 0xffff are the same port, and the status register of
// 0xffff is 0.
int portin(int port);

// A device behind the two registers. The platform's backends implement it;
// tests install their own with setportdev.
struct portdev {
    virtual ~portdev() = default;
    virtual void out(int port, uint8_t value) = 0;
    virtual uint8_t in(int port) = 0;
};

// Installs dev for every later access; nullptr goes back to the backend
// chosen from the environment (VELLOX_UNIT, default the simulated unit).
void setportdev(portdev* dev);

// Releases whatever device the backend holds (called on the way out).
void portrelease();

}  // namespace vx
