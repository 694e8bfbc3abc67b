// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The floor the unit's protocol sets under a sweep: no program can sweep
// faster than this on a unit whose every port access takes a microsecond
// (the simulated unit's iocost, an access on the old bus). Every limit the
// benchmarks set a figure against comes from here, and sweep_bench checks
// it against the scope's sweeps on the virtual clock, where each access
// takes exactly that microsecond and every wait exactly what it asks for.
//
// The unit converts sample n of a sweep n periods after its start pulse
// ends, so the last of the 641 samples a capture takes is due 640 periods
// after it. From there to the end of the next start pulse:
// - the last sample: the read that finds its low nibble, then the release,
//   its read, the high nibble's request, its read, the release and the read
//   that ends the exchange: 7 accesses;
// - the range read: its start pulse's first write, 100 ms, the write that
//   ends it, 1 ms, the status read: 3 accesses and 101 ms;
// - the next start pulse: its first write and 100 ms, ended by the write
//   the unit starts converting at: 1 access and 100 ms.
// A later sweep is then 201 ms + 640 periods + 11 accesses.

namespace vxbench {

constexpr double accessus = 1;  // one port access
constexpr int lastsampleaccesses = 7;
constexpr int betweenaccesses = 4;  // the range read's 3 and the next pulse's first

// From the end of a sweep's start pulse to the end of its capture, us.
constexpr double captureus(int period) { return 640.0 * period + lastsampleaccesses * accessus; }

// From the end of one later sweep's start pulse to the end of the next's, ms.
constexpr double laterms(int period) {
    return 201 + (captureus(period) + betweenaccesses * accessus) / 1000;
}

// Before the first sweep's pulse ends: the control word's start pulse and
// its 5 ms, the range read, the first start pulse (the control word's nine
// bits and the reads between take microseconds, left out).
constexpr double beforefirstms = 105 + 101 + 100;

}  // namespace vxbench
