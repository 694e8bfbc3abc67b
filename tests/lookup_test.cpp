// SPDX-License-Identifier: GPL-3.0-or-later
// The decode table.
#include "link/lookup.h"

#include <gtest/gtest.h>

#include <set>

namespace {

class Lookup : public ::testing::Test {
protected:
    void SetUp() override { vx::makelookup(); }
};

TEST_F(Lookup, TellingRows) {
    struct row {
        int raw, value;
    };
    const row rows[] = {
        {0x88, 0x00}, {0x77, 0xFF}, {0x00, 0x44}, {0xFF, 0xBB}, {0x80, 0x04}, {0x08, 0x40},
        {0xB8, 0x30}, {0x98, 0x10}, {0xA8, 0x20}, {0xBF, 0x3B},  // a port whose reserved bits read
                                                                 // 1: range code still 0x30
    };
    for (const auto& r : rows)
        EXPECT_EQ(vx::lookup[r.raw], r.value) << std::hex << "raw 0x" << r.raw;
}

// Each nibble is decoded on its own by the same sixteen-entry map.
TEST_F(Lookup, EveryEntryIsItsTwoNibbles) {
    const int nibble[16] = {0x4, 0x5, 0x6, 0x7, 0xC, 0xD, 0xE, 0xF,
                            0x0, 0x1, 0x2, 0x3, 0x8, 0x9, 0xA, 0xB};
    for (int hi = 0; hi < 16; ++hi)
        for (int lo = 0; lo < 16; ++lo)
            EXPECT_EQ(vx::lookup[hi << 4 | lo], nibble[hi] << 4 | nibble[lo])
                << std::hex << "raw 0x" << (hi << 4 | lo);
}

TEST_F(Lookup, IsAPermutation) {
    std::set<int> seen(vx::lookup, vx::lookup + 256);
    EXPECT_EQ(seen.size(), 256u);
}

}  // namespace
