// SPDX-License-Identifier: GPL-3.0-or-later
// Single conversions against the recording fake port.
#include "link/convert.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "link/lookup.h"
#include "platform/process/clock.h"
#include "settings/settings.h"
#include "tests/support/fakeport.h"
#include "tests/support/fresh.h"
#include "tests/support/scripted.h"

namespace {

using vxtest::fakeport;

class Convert : public ::testing::Test {
protected:
    void SetUp() override {
        port.reset();
        vxtest::fresh();
        vx::usevirtualclock(true);
        port = std::make_unique<fakeport>();
    }
    void TearDown() override { port.reset(); }
    std::unique_ptr<fakeport> port;
};

struct chan {
    const char* name;
    int (*fn)();
    const char* pulse;    // start pulse
    const char* high;     // strobe high
    const char* request;  // strobe low
    int portval;
};
const chan chans[] = {
    {"getad0", vx::getad0, "C0", "E0", "60", 0xE0},
    {"getad1", vx::getad1, "C8", "E8", "68", 0xE8},
};

// Each nibble comes from the read after the one that found the handshake
// bit at 0, whatever that later read shows on the handshake bit.
TEST_F(Convert, SequenceAndTheNibbleOfTheLaterRead) {
    struct row {
        uint8_t first, second;  // the reads that carry the nibbles
        int value;
    };
    const row rows[] = {
        {0x8F, 0x80, 0x00},  // raw 0x88
        {0x7F, 0x70, 0xFF},  // raw 0x77
        {0x48, 0xB7, 0x3C},  // raw 0xB4; bits 0 to 3 dropped
    };
    for (const auto& c : chans) {
        for (const auto& r : rows) {
            SCOPED_TRACE(testing::Message() << c.name << " first 0x" << std::hex << int(r.first));
            SetUp();
            // Idle, then the answer on a read whose nibble differs from the
            // one that follows it.
            port->queue = {0x0F, 0x07, r.first, 0x0F, 0x07, r.second};
            EXPECT_EQ(c.fn(), r.value);
            char want[200];
            snprintf(want, sizeof want,
                     "W:%s W:%s W:%s R:0F R:07 R:%02X W:%s R:0F W:%s R:07 R:%02X W:%s", c.pulse,
                     c.high, c.request, r.first, c.high, c.request, r.second, c.high);
            EXPECT_EQ(port->trace(), want);
            EXPECT_EQ(vx::portval, c.portval);
            // 100 ms of start pulse, 1 ms before the first request.
            EXPECT_GE(port->log[1].t - port->log[0].t, 100000u);
            EXPECT_GE(port->log[2].t - port->log[1].t, 1000u);
        }
    }
}

// A unit that stops answering ends the call after one second with the
// reading assembled so far and the strobe high.
TEST_F(Convert, DeadUnitEndsAfterOneSecond) {
    struct row {
        const char* name;
        int answers;     // handshakes the unit completes before it stops
        uint8_t nibble;  // status byte while answering
        int raw;         // the partial raw value
        int requests;    // request writes made
    };
    const row rows[] = {
        {"never answers", 0, 0x57, 0x00, 1},
        {"handshake never rises", -1, 0x57, 0x05, 1},
        {"stops after the first nibble", 1, 0x57, 0x05, 2},
    };
    for (const auto& c : chans) {
        for (const auto& r : rows) {
            SCOPED_TRACE(testing::Message() << c.name << " " << r.name);
            SetUp();
            // A million polls: count requests as they are written, log nothing.
            port->keeplog = false;
            fakeport* p = port.get();
            auto seen = std::make_shared<long>(0);
            auto requests = std::make_shared<int>(0);
            port->script = [p, r, seen, requests](long, uint8_t last) -> uint8_t {
                const bool strobelow = (last & 0x80) == 0;
                if (p->writecount != *seen) {
                    *seen = p->writecount;
                    if (strobelow) ++*requests;
                }
                if (r.answers < 0) return static_cast<uint8_t>(r.nibble & ~0x08);  // stuck low
                if (strobelow && *requests <= r.answers)
                    return static_cast<uint8_t>(r.nibble & ~0x08);
                return static_cast<uint8_t>(r.nibble | 0x08);
            };
            const uint64_t t0 = vx::nowus();
            EXPECT_EQ(c.fn(), vx::lookup[r.raw]);
            const uint64_t took = vx::nowus() - t0;
            EXPECT_GE(took, 1101000u);
            EXPECT_LT(took, 1200000u);
            EXPECT_EQ(port->lastwrite, c.portval);
            EXPECT_EQ(*requests, r.requests);
        }
    }
}

}  // namespace
