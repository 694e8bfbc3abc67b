// SPDX-License-Identifier: GPL-3.0-or-later
// Converter set-up against the recording fake port.
#include "link/setup.h"

#include <gtest/gtest.h>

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

class Setup : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::fresh();
        vx::usevirtualclock(true);
        port.reset();
        port = std::make_unique<fakeport>();
    }
    void TearDown() override { port.reset(); }

    // A unit that shows status byte ret and answers every strobe at once:
    // handshake bit low while the strobe is low.
    void answering(int ret) {
        const uint8_t raw = vxtest::rawof(static_cast<uint8_t>(ret));
        port->script = [raw](long, uint8_t last) {
            return static_cast<uint8_t>((last & 0x80) ? raw : (raw & ~0x08));
        };
    }

    // The control word as clocked: one bit per strobe-low write.
    int sentword() const {
        int word = 0, bit = 0;
        for (uint8_t w : port->writes()) {
            if (w == 0x70) word |= 1 << bit++;
            if (w == 0x60) ++bit;
        }
        EXPECT_EQ(bit, 9) << port->trace();
        return word;
    }

    std::unique_ptr<fakeport> port;
};

TEST_F(Setup, ConfigvelloxSendsTheWordBitByBit) {
    answering(0x30);
    vx::pushkey('x');
    EXPECT_EQ(vx::configvellox(167), 0x30);
    // 167 from bit 0: 1 1 1 0 0 1 0 1 0, each bit followed by the handshake
    // and the release, a last 0xF0 after the ninth.
    const std::string one = " W:F0 W:70 R:B0 W:F0 R:B8";
    const std::string zero = " W:E0 W:60 R:B0 W:F0 R:B8";
    EXPECT_EQ(port->trace(),
              "W:D0 W:F0 R:B8" + one + one + one + zero + zero + one + zero + one + zero + " W:F0");
    // The start pulse is held 100 ms and the status read 5 ms after its end.
    EXPECT_GE(port->log[1].t - port->log[0].t, 100000u);
    EXPECT_GE(port->log[2].t - port->log[1].t, 5000u);
    EXPECT_EQ(vx::screenrow(0).substr(0, 20), "configvellox ret 30 ");
    EXPECT_EQ(vx::keysleft(), 0);
}

// The same exchange, port access for port access and at the same times,
// without the status line and with no key to wait for.
TEST_F(Setup, ConfigunitIsConfigvelloxWithoutTheLineAndTheKey) {
    answering(0x30);
    vx::pushkey('x');
    vx::configvellox(167);
    const std::string shown = port->trace();
    std::vector<uint64_t> times;
    for (const auto& e : port->log) times.push_back(e.t - port->log[0].t);
    port.reset();
    vxtest::fresh();
    vx::usevirtualclock(true);
    port = std::make_unique<fakeport>();
    answering(0x30);
    EXPECT_EQ(vx::configunit(167), 0x30);
    EXPECT_EQ(port->trace(), shown);
    std::vector<uint64_t> quiet;
    for (const auto& e : port->log) quiet.push_back(e.t - port->log[0].t);
    EXPECT_EQ(quiet, times);
    EXPECT_EQ(vx::screenrow(0), std::string(80, ' '));
}

TEST_F(Setup, ConfigvelloxWaitsForTheKeyBeforeTheWord) {
    answering(0x30);
    EXPECT_THROW(vx::configvellox(167), vx::outofkeys);
    EXPECT_EQ(port->trace(), "W:D0 W:F0 R:B8");
}

TEST_F(Setup, ControlWordAndChannels) {
    struct row {
        int channels, status, count;
        int word, channelsafter;
        const char* shown;
    };
    const row rows[] = {
        {1, 0x30, 167, 167, 0, "30"},          // no second channel: flag clear, channels dropped
        {1, 0x50, 167, 0x100 | 167, 1, "50"},  // bit 6 set: flag sent
        {1, 0x90, 167, 0x100 | 167, 1, "90"},  // bit 7 alone is enough
        {0, 0xF0, 167, 167, 0, "f0"},          // one channel chosen: flag stays clear
        {0, 0x30, 0x1A7, 0xA7, 0, "30"},       // count above 255: its low 8 bits only
        {1, 0x50, 0x0A7, 0x1A7, 1, "50"},
        {1, 0x3B, 247, 247, 0, "3b"},  // reserved bits reading 1
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "channels " << r.channels << " status 0x" << std::hex
                                        << r.status << " count 0x" << r.count);
        SetUp();
        vx::channels = static_cast<int16_t>(r.channels);
        answering(r.status);
        vx::pushkey('x');
        EXPECT_EQ(vx::configvellox(r.count), r.status);
        EXPECT_EQ(sentword(), r.word);
        EXPECT_EQ(vx::channels, r.channelsafter);
        EXPECT_EQ(vx::screenrow(0).substr(0, 20), std::string("configvellox ret ") + r.shown + " ");
        EXPECT_EQ(port->lastwrite, 0xF0);
    }
}

TEST_F(Setup, GetconfigReadsTheStatusByteOnly) {
    answering(0x50);
    EXPECT_EQ(vx::getconfig(), 0x50);
    EXPECT_EQ(port->trace(), "W:D0 W:F0 R:18");
    EXPECT_GE(port->log[1].t - port->log[0].t, 100000u);
    EXPECT_GE(port->log[2].t - port->log[1].t, 1000u);
    EXPECT_EQ(vx::screenrow(0), std::string(80, ' '));
}

TEST_F(Setup, FullScaleOfEachRangeCode) {
    struct row {
        int code;
        double volts;  // exactly the decimal value, as the files write it
    };
    const row rows[] = {{0x30, 12.0}, {0x10, 6.0},  {0x20, 2.4},
                        {0x00, 2.4},  {0x3B, 12.0}, {0x5B, 6.0}};
    for (const auto& r : rows) EXPECT_EQ(vx::fullscale(r.code), r.volts) << std::hex << r.code;
}

// A unit that stops answering ends the transfer within its one-second bound:
// no further bits, the strobe released, the status byte returned.
TEST_F(Setup, DeadUnitEndsTheTransferAfterOneSecond) {
    struct row {
        const char* name;
        uint8_t stuck;       // what every read returns
        const char* writes;  // the writes after the status read
    };
    const row rows[] = {
        {"handshake never falls", 0xFF, "F0 70 F0"},
        {"handshake never rises", 0x07, "F0 70 F0 F0"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        port->idle = r.stuck;
        vx::pushkey('x');
        const uint64_t t0 = vx::nowus();
        EXPECT_EQ(vx::configvellox(167), vx::lookup[r.stuck]);
        const uint64_t took = vx::nowus() - t0;
        EXPECT_GE(took, 1105000u);
        EXPECT_LT(took, 1200000u);
        std::string w;
        auto all = port->writes();
        for (size_t k = 2; k < all.size(); ++k) {
            char b[4];
            snprintf(b, sizeof b, "%02X", all[k]);
            w += (w.empty() ? "" : " ") + std::string(b);
        }
        EXPECT_EQ(w, r.writes);
    }
}

// A slow unit that answers within the bound is not cut off.
TEST_F(Setup, SlowUnitWithinTheBoundCompletesTheWord) {
    const uint8_t raw = vxtest::rawof(0x30);
    port->script = [raw](long, uint8_t last) {
        // Answers only from 0.9 s on.
        const bool late = vx::nowus() >= 900000;
        return static_cast<uint8_t>((last & 0x80) || !late ? raw : (raw & ~0x08));
    };
    vx::pushkey('x');
    EXPECT_EQ(vx::configvellox(167), 0x30);
    EXPECT_EQ(sentword(), 167);
}

}  // namespace
