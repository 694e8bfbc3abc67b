// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings of the simulated unit and the parser of their text form
// (VELLOX_SIM): space-separated key=value words, every key optional.
//
//   range=12|6|2.4|0     input-range switch; 0 shows range code 0x00 (2.4 V)
//   range=A/B@N          A for the first N sweeps, then B (e.g. 12/6@4)
//   dual=1|0             whether the status byte shows the two-channel bits
//   ch1=, ch2=           dc:V, or WAVE:HZ:PEAK[:OFFSET[:DUTY%][:PHASEdeg]]
//                        with WAVE one of sine, square, triangle, saw, noise
//                        (noise: uniform within PEAK around OFFSET, from
//                        seed); after the offset, in either order, a square's
//                        duty (25%: a quarter of each cycle at the top) and
//                        the phase of any wave but noise (90deg: a quarter
//                        cycle ahead; -360 to 360)
//   fault=none|dead|stall:N|noready
//   fifo=N               converted samples the unit can hold (1..65536)
//   iocost=US            microseconds every port access takes (1..100)
//   lowbits=0|1          what the port's reserved status bits 0..2 read
//   clock=real|virtual
//   seed=N               noise seed (0..2^64-1)
//   pauses=forgive|overrun  on the real clock, whether a pause of the
//                        process moves the sweep on with it as far as the
//                        FIFO needs (forgive; the unit then also sleeps
//                        while its FIFO fills) or lets the unit's FIFO
//                        overrun as a real box's would
//   strict=0|1           1: the unit stops answering at the first departure
//                        from the protocol (it records them either way)
//
// Defaults, chosen for a picture a person can read at the menu's defaults
// (period 100 us, 640 samples = 64 ms across the screen, 6 V switch
// position): ch1=sine:50:4 (3.2 periods), ch2=square:80:2.5 (5.1 periods),
// range=6, dual=1, fault=none, fifo=4, iocost=1, lowbits=1, clock=real,
// seed=1, pauses=forgive (a demo on a loaded desktop stays usable),
// strict=0.
#include <cstdint>
#include <string>

namespace vx {

enum class simwave { dc, sine, square, triangle, saw, noise };

struct simsignal {
    simwave wave = simwave::dc;
    double hz = 0;      // not used by dc
    double peak = 0;    // not used by dc
    double offset = 0;  // dc: the level
    double duty = 0.5;  // square: the share of each cycle at offset + peak
    double phase = 0;   // degrees into its cycle at time 0 (not used by dc, noise)
};

enum class simfault { none, dead, stall, noready };

struct simconf {
    // Range codes as the status byte carries them (0x30 12 V, 0x10 6 V,
    // 0x20 2.4 V, 0x00 for range=0).
    int rangefirst = 0x10;
    int rangelater = 0x10;
    // rangefirst holds for the first rangesweeps sweeps, then rangelater;
    // -1 when the range never changes.
    int64_t rangesweeps = -1;
    bool dual = true;
    simsignal ch1{simwave::sine, 50, 4, 0};
    simsignal ch2{simwave::square, 80, 2.5, 0};
    simfault fault = simfault::none;
    int64_t stallafter = 0;  // fault=stall:N
    int fifo = 4;
    int iocost = 1;
    bool lowbits = true;
    bool virtualclock = false;
    uint64_t seed = 1;
    bool forgivepauses = true;
    bool strict = false;
    bool strictset = false;  // the list named strict= itself
};

// Parses text (nullptr or blank: all defaults) into *out. On a malformed
// list returns false, leaves *out alone and sets *err to a message naming
// the bad word, e.g.: bad VELLOX_SIM word "fifo=x": fifo wants ...
bool parsesimconf(const char* text, simconf* out, std::string* err);

// Full-scale volts of a range code: 0x30 12, 0x10 6, anything else 2.4.
double simfullscale(int rangecode);

}  // namespace vx
