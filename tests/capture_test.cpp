// SPDX-License-Identifier: GPL-3.0-or-later
// Triggered block capture against the recording fake port.
#include "link/capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "link/lookup.h"
#include "platform/process/clock.h"
#include "settings/settings.h"
#include "tests/support/fakeport.h"
#include "tests/support/fresh.h"
#include "tests/support/scripted.h"

namespace {

using vxtest::fakeport;
using vxtest::samplefeed;

class Capture : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::fresh();
        vx::usevirtualclock(true);
    }
    void TearDown() override { vx::setportdev(nullptr); }
};

// The first nibble comes from the read that found the handshake bit at 0
// (unlike a single conversion), the second likewise.
TEST_F(Capture, OneSampleHandshake) {
    struct row {
        uint8_t first, second;
        int value;
    };
    const row rows[] = {
        {0x87, 0x87, 0x00},  // raw 0x88
        {0x70, 0x70, 0xFF},  // raw 0x77
        {0x47, 0xB0, 0x3C},  // raw 0xB4
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << "first 0x" << int(r.first));
        SetUp();
        fakeport port;
        // Two idle reads, the answer, then reads with other nibbles so that
        // a nibble taken from the wrong read shows.
        port.queue = {0x0F, 0x0F, r.first, 0x07, 0x0F, 0x0F, r.second, 0x0F};
        EXPECT_EQ(vx::datain(vx::data, 0, 1, -1, 1), 1);
        EXPECT_EQ(vx::data[0], r.value);
        char want[200];
        snprintf(want, sizeof want,
                 "W:7F R:0F R:0F R:%02X W:FF R:07 R:0F W:77 R:0F R:%02X W:FF R:0F", r.first,
                 r.second);
        EXPECT_EQ(port.trace(), want);
    }
}

TEST_F(Capture, LinkTimeoutAfterExactly32766Reads) {
    for (auto fn : {vx::datain, vx::datain2}) {
        SetUp();
        fakeport port;
        port.idle = 0x0F;  // the handshake bit never falls
        vx::data[0] = 0x5A;
        EXPECT_EQ(fn(vx::data, 1, 640, -1, 1), -1);
        EXPECT_EQ(port.reads, 32766);
        EXPECT_EQ(port.writes(), std::vector<uint8_t>{0x7F});
        EXPECT_EQ(vx::data[0], 0x5A);
    }
}

TEST_F(Capture, HandshakeOnThe32766thReadIsInTime) {
    fakeport port;
    port.script = [](long k, uint8_t last) -> uint8_t {
        if (k < 32765) return 0x0F;          // 32765 reads find bit 3 at 1
        if (k == 32765) return 0x87;         // the 32766th finds it at 0
        return (last & 0x80) ? 0x0F : 0x87;  // then a prompt unit
    };
    EXPECT_EQ(vx::datain(vx::data, 0, 1, -1, 1), 1);
    EXPECT_EQ(vx::data[0], 0x00);
}

// The count and trigger step: which samples are taken, where the trigger
// lands and what the call returns.
struct steprow {
    const char* name;
    bool two;
    int16_t pre, post, trig, slope;
    std::vector<uint8_t> samples;  // the unit stops answering after these
    int16_t result;
    long served;  // samples the capture takes
    long trigat;  // index of the trigger sample in samples, -1 for none
};

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::vector<uint8_t> ramp(int n, int from = 0) {
    std::vector<uint8_t> v;
    for (int k = 0; k < n; ++k) v.push_back(static_cast<uint8_t>(from + k));
    return v;
}
std::vector<uint8_t> same(int n, uint8_t s) {
    return std::vector<uint8_t>(static_cast<size_t>(n), s);
}
// Two channels interleaved, channel 1 first.
std::vector<uint8_t> pairs(const std::vector<uint8_t>& ch1, const std::vector<uint8_t>& ch2) {
    std::vector<uint8_t> v;
    for (size_t k = 0; k < ch1.size(); ++k) {
        v.push_back(ch1[k]);
        if (k < ch2.size()) v.push_back(ch2[k]);
    }
    return v;
}

const steprow steprows[] = {
    {"free run 1 + 640", false, 1, 640, -1, 1, ramp(641), 641, 641, -1},
    {"free run two channels", true, 1, 640, -1, 1, ramp(641), 641, 641, -1},
    {"exactly 1024 samples", false, 24, 1000, -1, 1, ramp(1024), 0, 1024, -1},
    {"pre 0 tests the first sample", false, 0, 3, 100, 1, std::vector<uint8_t>{90, 101} + ramp(3),
     5, 5, 1},
    // The lead-in's 50 would arm, and 120 then fire, were it tested.
    {"rising 120 130 90 100 101", false, 1, 3, 100, 1,
     std::vector<uint8_t>{50, 120, 130, 90, 100, 101} + ramp(3), 9, 9, 5},
    {"falling: exactly 100 arms", false, 1, 2, 100, 0,
     std::vector<uint8_t>{200, 90, 100, 100, 99} + ramp(2), 7, 7, 4},
    {"first far side never fires", false, 0, 1, 100, 1, same(3, 150), -1, 3, -1},
    {"far side after near side fires", false, 0, 1, 100, 1, std::vector<uint8_t>{150, 90, 150, 7},
     4, 4, 2},
    {"search longer than the ring", false, 1, 10, 100, 1,
     std::vector<uint8_t>{0} + same(1500, 200) + std::vector<uint8_t>{50, 150} + ramp(10),
     1513 & 0x3FF, 1513, 1502},
    {"no far side at 255", false, 0, 1, 255, 1, std::vector<uint8_t>{0, 255, 255, 0, 255}, -1, 5,
     -1},
    {"two: crossing on channel 2 only", true, 0, 4, 100, 1, pairs(same(20, 50), same(20, 150)), -1,
     40, -1},
    {"two: crossing between evens, odd high", true, 0, 4, 100, 1,
     std::vector<uint8_t>{50, 255, 150} + ramp(4), 7, 7, 2},
    {"two: crossing between evens, odd low", true, 0, 4, 100, 0,
     std::vector<uint8_t>{150, 0, 50} + ramp(4), 7, 7, 2},
    // pre 1 leaves the odd sample 1 as the first of the search.
    {"two: pre counts both channels", true, 1, 2, 100, 1,
     std::vector<uint8_t>{150, 50, 50, 40, 150} + ramp(2), 7, 7, 4},
    {"post 0", false, 1, 0, -1, 1, ramp(5), 0, 0, -1},
    {"post 0 two channels", true, 0, 0, 100, 1, ramp(5), 0, 0, -1},
    // Counts below zero are taken as zero.
    {"negative post", false, 1, -1, -1, 1, ramp(5), 0, 0, -1},
    {"negative pre", false, -3, 2, -1, 1, ramp(5), 2, 2, -1},
    {"timeout during the lead-in", false, 100, 10, -1, 1, ramp(50), -1, 50, -1},
    {"timeout after the trigger", false, 1, 100, 100, 1,
     std::vector<uint8_t>{0, 50, 150} + ramp(20), -1, 23, 2},
};

// What gtest prints of a row when a case fails.
void PrintTo(const steprow& r, std::ostream* os) { *os << '"' << r.name << '"'; }

class StepTable : public Capture, public ::testing::WithParamInterface<steprow> {};

TEST_P(StepTable, CountAndTrigger) {
    const steprow& r = GetParam();
    std::memset(vx::data, 0xA5, sizeof vx::data);
    samplefeed port(r.samples);
    auto fn = r.two ? vx::datain2 : vx::datain;
    EXPECT_EQ(fn(vx::data, r.pre, r.post, r.trig, r.slope), r.result);
    EXPECT_EQ(port.served, r.served);
    if (r.served == 0) {
        EXPECT_TRUE(port.log.empty()) << port.trace();
    }
    // The newest 1024 samples survive at their positions; the rest of the
    // ring keeps what it held.
    for (long n = std::max(0L, r.served - 1024); n < r.served; ++n)
        ASSERT_EQ(vx::data[n & 0x3FF], r.samples[static_cast<size_t>(n)]) << "sample " << n;
    for (long pos = r.served; pos < 1024; ++pos)
        ASSERT_EQ(vx::data[pos], 0xA5) << "position " << pos;
    if (r.result >= 0 && r.trigat >= 0) {
        // Exactly post samples follow the trigger sample.
        EXPECT_EQ(r.served - 1 - r.post, r.trigat);
        EXPECT_EQ(vx::data[(r.result - r.post - 1) & 0x3FF],
                  r.samples[static_cast<size_t>(r.trigat)]);
    }
    if (r.result == -1) {
        EXPECT_EQ(port.lastwrite, 0x7F);
    }
}

// Each row's test named after its description: letters and digits kept,
// every run of anything else one underscore.
INSTANTIATE_TEST_SUITE_P(Table, StepTable, ::testing::ValuesIn(steprows), [](const auto& row) {
    std::string s;
    for (const char* c = row.param.name; *c; ++c) {
        if (isalnum(static_cast<unsigned char>(*c))) s += *c;
        else if (!s.empty() && s.back() != '_') s += '_';
    }
    while (!s.empty() && s.back() == '_') s.pop_back();
    return s;
});

// The waits for the release and for the second nibble are bounded by one
// second; giving up ends the capture like the link timeout.
TEST_F(Capture, DeadHandshakeAfterTheFirstNibble) {
    struct row {
        const char* name;
        int stuckafter;  // the write after which the unit stops moving: 2 FF, 3 77, 4 FF
        uint8_t stuck;
        int writes;  // the pending second request is released: one more write
    };
    const row rows[] = {
        {"never releases after the first nibble", 2, 0x07, 2},
        {"never answers the second request", 3, 0x0F, 4},
        {"never releases after the second nibble", 4, 0x07, 4},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        fakeport port;
        port.keeplog = false;
        fakeport* p = &port;
        port.script = [p, r](long, uint8_t last) -> uint8_t {
            if (p->writecount >= r.stuckafter) return r.stuck;
            return (last & 0x80) ? 0x0F : 0x07;
        };
        const uint64_t t0 = vx::nowus();
        EXPECT_EQ(vx::datain(vx::data, 0, 5, -1, 1), -1);
        const uint64_t took = vx::nowus() - t0;
        EXPECT_GE(took, 1000000u);
        EXPECT_LT(took, 1100000u);
        EXPECT_EQ(port.writecount, r.writes);
        EXPECT_EQ(port.lastwrite, 0xFF);  // the strobe is left high
    }
}

// A trigger that never comes ends on a key, at a multiple of 1024 samples of
// the search; the key stays for the caller.
TEST_F(Capture, KeyEndsATriggerSearch) {
    for (bool two : {false, true}) {
        SCOPED_TRACE(two ? "datain2" : "datain");
        SetUp();
        samplefeed port([](long) { return 200; });  // rising at 100: never arms
        port.keeplog = false;
        vx::pushkeyat(50000, 'x');
        auto fn = two ? vx::datain2 : vx::datain;
        EXPECT_EQ(fn(vx::data, 5, 100, 100, 1), 5);
        EXPECT_GE(vx::nowus(), 50000u);
        EXPECT_GT(port.served, 1024 + 5);
        EXPECT_EQ((port.served - 5) % 1024, 0);
        EXPECT_EQ(vx::keysleft(), 1);
        EXPECT_EQ(vx::endedbykey, 1);
        // The last sample's handshake was completed: the strobe is released.
        EXPECT_EQ(port.lastwrite, 0xFF);
    }
}

// The key is not looked at in the lead-in nor after the trigger, nor in a
// free run: a waiting key changes nothing there.
TEST_F(Capture, WaitingKeyLeavesAShortCaptureAlone) {
    struct row {
        int16_t pre, post, trig;
        std::vector<uint8_t> samples;
        int16_t result;
    };
    const row rows[] = {
        {1, 640, -1, ramp(641), 641},
        {1100, 1100, 100, same(1100, 0) + std::vector<uint8_t>{0, 150} + ramp(1100), 2202 & 0x3FF},
    };
    for (const auto& r : rows) {
        SetUp();
        samplefeed port(r.samples);
        port.keeplog = false;
        vx::pushkey('x');
        vx::endedbykey = 1;  // as a capture ended by a key before this one leaves it
        EXPECT_EQ(vx::datain(vx::data, r.pre, r.post, r.trig, 1), r.result);
        EXPECT_EQ(vx::keysleft(), 1);
        EXPECT_EQ(vx::endedbykey, 0);
    }
}

}  // namespace
