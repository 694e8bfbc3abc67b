// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A sweep of known samples for the tests of the files vellox writes, and a
// sigrok session read back with libzip.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/record/record.h"

namespace vxtest {

// A sweep record and the samples it points at.
struct sweepfixture {
    uint8_t samples[640];
    vx::sweeprecord r;
};
// Every sample value 0..255 occurs, at a spacing that keeps channel 1 and
// channel 2 apart: sweep 3, normal mode at 0.5 V rising, the trigger at
// 4/8 in column 318, 640 columns.
sweepfixture knownsweep(int channels, int rangecode, double fullscale, int period = 100);

// 2026-01-02T03:04:05.678901Z, in microseconds since the epoch: the files'
// time of the sweeps written here.
constexpr int64_t sweepwhen = 1767323045678901;

// The sweep's whole CSV file at sweepwhen.
std::string csvof(const vx::sweeprecord& r);

// What row k of a sweep holds, as the files give every sample at its own
// time: the channel taken then and each channel's newest sample (-1: none).
struct rowwant {
    int channel, ch1, ch2;
};
rowwant rowof(const sweepfixture& f, int k);

// The header of the sweeps' CSV layout, field by field.
const std::vector<std::string>& sweepheader();

// The entries of a zip (a sigrok session) as libzip reads them.
struct zipentries {
    std::vector<std::string> names;
    std::vector<std::string> bodies;
    std::string get(const std::string& n) const;
    bool has(const std::string& n) const;
};
zipentries readzip(const std::string& bytes);
// Little-endian floats, as a session's channels hold them.
std::vector<float> floats(const std::string& le);

}  // namespace vxtest
