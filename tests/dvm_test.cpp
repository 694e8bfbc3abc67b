// SPDX-License-Identifier: GPL-3.0-or-later
// The voltmeter screen on the scripted console and the simulated unit
// (virtual clock).
#include "display/dvm.h"

#include <gtest/gtest.h>

#include <string>

#include "link/lookup.h"
#include "platform/console/keys.h"
#include "platform/process/clock.h"
#include "platform/unit/port.h"
#include "platform/unit/sim.h"
#include "settings/settings.h"
#include "tests/support/fresh.h"
#include "tests/support/scripted.h"

namespace {

class Dvm : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { vx::setportdev(nullptr); }

    void reset() { vxtest::fresh(); }

    void sim(const std::string& words) {
        std::string err;
        ASSERT_TRUE(vx::simconfigure(words.c_str(), &err)) << words << ": " << err;
    }

    // Runs the voltmeter with the keys given and returns the virtual time it
    // took.
    uint64_t run(std::initializer_list<int> keys) {
        vx::pushkeys(keys);
        uint64_t t0 = vx::nowus();
        vx::dvm();
        return vx::nowus() - t0;
    }
};

struct dvmcase {
    const char* sim;  // range and the two inputs
    const char* line;
};

// The simulated unit converts v to 127 + round(v * 128 / full scale),
// clamped to 0..255.
TEST_F(Dvm, ReadingLine) {
    const dvmcase cases[] = {
        {"range=12 ch1=dc:0 ch2=dc:0", "Ch 2 7f  Ch 1 Range 12.00  A/D reading 7f  Voltage   0.00"},
        {"range=12 ch1=dc:12 ch2=dc:-12",
         "Ch 2 00  Ch 1 Range 12.00  A/D reading ff  Voltage  12.00"},
        {"range=12 ch1=dc:-12 ch2=dc:12",
         "Ch 2 ff  Ch 1 Range 12.00  A/D reading 00  Voltage -11.91"},
        {"range=12 ch1=dc:0.09375 ch2=dc:3",
         "Ch 2 9f  Ch 1 Range 12.00  A/D reading 80  Voltage   0.09"},
        {"range=2.4 ch1=dc:2.4 ch2=dc:0",
         "Ch 2 7f  Ch 1 Range  2.40  A/D reading ff  Voltage   2.40"},
        {"range=2.4 ch1=dc:-2.4 ch2=dc:0",
         "Ch 2 7f  Ch 1 Range  2.40  A/D reading 00  Voltage  -2.38"},
        {"range=6 ch1=dc:-6 ch2=dc:0", "Ch 2 7f  Ch 1 Range  6.00  A/D reading 00  Voltage  -5.95"},
        {"range=6 ch1=dc:6 ch2=dc:-1.5",
         "Ch 2 5f  Ch 1 Range  6.00  A/D reading ff  Voltage   6.00"},
        // Range code 0x00 shows 2.4 V and converts with its factor.
        {"range=0 ch1=dc:2.4 ch2=dc:0",
         "Ch 2 7f  Ch 1 Range  2.40  A/D reading ff  Voltage   2.40"},
        {"range=0 ch1=dc:-2.4 ch2=dc:0",
         "Ch 2 7f  Ch 1 Range  2.40  A/D reading 00  Voltage  -2.38"},
        // The two-channel bits of the status byte change nothing here.
        {"range=12 dual=1 ch1=dc:0 ch2=dc:0",
         "Ch 2 7f  Ch 1 Range 12.00  A/D reading 7f  Voltage   0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sim);
        reset();
        sim(std::string("clock=virtual ") + c.sim);
        run({vx::kesc});
        EXPECT_EQ(vx::screenrow(0).substr(0, 15), "TARVONIC VELLOX");
        EXPECT_EQ(vx::screenrow(1).substr(0, 22), "Digital Voltmeter Mode");
        EXPECT_EQ(vx::screenrow(2), std::string(80, ' '));
        std::string want = c.line;
        want.resize(80, ' ');
        EXPECT_EQ(vx::screenrow(3), want);
        // The carriage return leaves the cursor at the start of the line.
        EXPECT_EQ(vx::cursorrow(), 3);
        EXPECT_EQ(vx::cursorcol(), 0);
    }
}

TEST_F(Dvm, EscEndsAfterOnePass) {
    sim("clock=virtual range=12 ch1=dc:0 ch2=dc:0");
    uint64_t t = run({vx::kesc});
    EXPECT_EQ(vx::keysleft(), 0);
    // One pass: three start pulses of 100 ms, and not a fourth.
    EXPECT_GE(t, 300000u);
    EXPECT_LT(t, 400000u);
}

TEST_F(Dvm, OtherKeysAreDroppedOnePerPass) {
    sim("clock=virtual range=12 ch1=dc:0 ch2=dc:0");
    uint64_t one = run({vx::kesc});
    reset();
    sim("clock=virtual range=12 ch1=dc:0 ch2=dc:0");
    // F1 gives two codes (0, then its scan code 0x3B) over two passes, 'a'
    // one pass, Esc the fourth.
    uint64_t four = run({vx::kf1, 0x1E61, vx::kesc});
    EXPECT_EQ(vx::keysleft(), 0);
    EXPECT_GT(four, one * 7 / 2);
    EXPECT_LT(four, one * 9 / 2);
    EXPECT_EQ(vx::screenrow(3).substr(0, 57),
              "Ch 2 7f  Ch 1 Range 12.00  A/D reading 7f  Voltage   0.00");
}

// A unit that does not answer, the whole time or for one pass: its line
// keeps the number the port showed and says so after it; the next pass the
// unit answers is the original line again, the word blanked.
struct deafwhile final : vx::portdev {
    uint64_t from, until;  // deaf in [from, until) of the virtual clock
    deafwhile(uint64_t a, uint64_t b) : from(a), until(b) { vx::setportdev(this); }
    ~deafwhile() override { vx::setportdev(nullptr); }
    bool deaf() const { return vx::nowus() >= from && vx::nowus() < until; }
    void out(int port, uint8_t v) override {
        pass([&] { vx::portout(port, v); });
    }
    uint8_t in(int port) override {
        int v = 0;
        pass([&] { v = vx::portin(port); });
        // The handshake bit held at idle: no nibble ever comes.
        return deaf() ? uint8_t(v | 0x08) : uint8_t(v);
    }
    template <class F>
    void pass(F f) {
        vx::setportdev(nullptr);
        f();
        vx::setportdev(this);
    }
};

TEST_F(Dvm, PassTheUnitDidNotAnswerSaysSo) {
    struct deafcase {
        const char* what;
        uint64_t from, until, escat;  // escat 0: Esc waiting from the start
        const char* head;             // the line's first 57 columns, or nullptr
        const char* tail;             // what follows them
    };
    const deafcase cases[] = {
        // The port's idle status, decoded, is no reading: shown as the
        // original shows it, and marked.
        {"deaf all along", 0, UINT64_MAX, 0, nullptr, "  NO ANSWER"},
        // Deaf from the second pass's first conversion to past its second;
        // Esc during the third, which the unit answers.
        {"deaf for one pass", 350000, 2500000, 2700000,
         "Ch 2 7f  Ch 1 Range 12.00  A/D reading 7f  Voltage   0.00", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        sim("clock=virtual range=12 ch1=dc:0 ch2=dc:0");
        deafwhile port(c.from, c.until);
        if (c.escat == 0) vx::pushkey(vx::kesc);
        else vx::pushkeyat(c.escat, vx::kesc);
        vx::dvm();
        const std::string row = vx::screenrow(3);
        if (c.head != nullptr) {
            EXPECT_EQ(row.substr(0, 57), c.head);
        }
        std::string tail = c.tail;
        tail.resize(80 - 57, ' ');
        EXPECT_EQ(row.substr(57), tail) << row;
        EXPECT_EQ(vx::cursorcol(), 0);
    }
}

}  // namespace
