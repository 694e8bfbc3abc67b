// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fixed-size registries of the process (the fresh start's functions,
// the steps of the way out, the wait hooks, the presenters) have room for
// what the program registers and some to spare; one that is full is a fault
// of the program, found at its first start: it ends there, naming the
// registry.

namespace vx {

// Writes "vellox: the NAME registry is full (SLOTS slots)" to standard
// error and aborts.
[[noreturn]] void registryfull(const char* name, int slots);

}  // namespace vx
