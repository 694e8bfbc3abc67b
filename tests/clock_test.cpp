// SPDX-License-Identifier: GPL-3.0-or-later
// The real clock's waits, followed on a machine of the test's own: its clock
// moves a microsecond at every look and by what each sleep takes, so that a
// wait's pieces, its hooks and its end are exact and no time passes.
#include "platform/process/clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/fresh.h"

namespace {

uint64_t machineus = 0;
int64_t wakelate = 0;  // how much later than asked each sleep wakes (< 0: earlier)
struct sleepnote {
    uint64_t at, asked, margin;
};
std::vector<sleepnote> sleeps;
std::vector<uint64_t> hookruns;
uint64_t hooktakes = 0;
uint64_t endedat = 0;  // the last look of the wait
// A few looks at the clock: what a wait may end after its deadline when the
// sleeps wake in time.
constexpr uint64_t looks = 8;

uint64_t look() { return ++machineus; }
void sleepfor(uint64_t us) {
    sleeps.push_back({machineus, us, vx::wakemargin()});
    machineus = uint64_t(int64_t(machineus) + int64_t(us) + wakelate);
}
void hook() {
    hookruns.push_back(machineus);
    machineus += hooktakes;
}

class RealClock : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::fresh();
        machineus = 1000000;
        wakelate = 0;
        hooktakes = 0;
        sleeps.clear();
        hookruns.clear();
        vx::setmachineclock(look, sleepfor);
    }
    void TearDown() override {
        vx::clearwaithooks();
        vx::setmachineclock(nullptr, nullptr);
    }
    // How long the wait took, from just before the call to just after it.
    uint64_t timed(int ms) {
        uint64_t t0 = vx::nowus();
        vx::delay(ms);
        endedat = machineus;
        return vx::nowus() - t0;
    }
};

// A wait ends on time whatever the sleeps do: never before its span, and
// within a few looks at the clock after it when the sleeps wake no later
// than the margin; it sleeps in turns of 20 ms with the hooks after each,
// then once more up to the margin before the deadline.
TEST_F(RealClock, WaitEndsOnTimeAndSleepsInTurns) {
    const struct row {
        const char* name;
        int ms;
        int64_t late;
        uint64_t hooktakes;
        size_t turns;  // sleeps of 20 ms before the last piece
        size_t hooks;  // runs of the hook: at the call and after each turn
    } rows[] = {
        {"100 ms, punctual sleeps", 100, 0, 0, 4, 5},
        {"100 ms, sleeps 100 us late", 100, 100, 0, 4, 5},
        {"1 ms, punctual sleeps", 1, 0, 0, 0, 1},
        {"5 ms, sleeps 200 us late", 5, 200, 0, 0, 1},
        {"100 ms, a hook that takes 30 ms a run", 100, 0, 30000, 1, 2},
        {"100 ms, sleeps that wake 5 ms early", 100, -5000, 0, 6, 7},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        vx::setmachineclock(look, sleepfor);
        wakelate = r.late;
        hooktakes = r.hooktakes;
        sleeps.clear();
        hookruns.clear();
        vx::clearwaithooks();
        vx::addwaithook(hook);
        uint64_t span = uint64_t(r.ms) * 1000;
        uint64_t deadline = vx::nowus() + 1 + span;  // delay's own look is the next
        uint64_t took = timed(r.ms);
        EXPECT_GE(took, span);
        // The clock counts whole microseconds: the wait ends only once it
        // reads past the deadline.
        EXPECT_GT(endedat, deadline);
        EXPECT_LE(took, span + looks);
        ASSERT_EQ(sleeps.size(), r.turns + 1);
        for (size_t i = 0; i < r.turns; ++i) EXPECT_EQ(sleeps[i].asked, 20000u) << "turn " << i;
        // The last piece is asked to end its margin before the deadline
        // (give or take the looks at the clock on the way to it).
        const sleepnote& last = sleeps.back();
        EXPECT_NEAR(double(last.at + last.asked + last.margin), double(deadline), 2);
        EXPECT_EQ(hookruns.size(), r.hooks);
        // No hook in the last piece: what it does would end the wait late.
        ASSERT_FALSE(hookruns.empty());
        EXPECT_LT(hookruns.back(), last.at);
    }
}

// A hook that takes longer than the wait makes the wait as long as itself;
// a wait of nothing, or less, does not sleep.
TEST_F(RealClock, WaitWithNothingLeftDoesNotSleep) {
    vx::addwaithook(hook);
    hooktakes = 150000;
    uint64_t took = timed(100);
    EXPECT_GE(took, 150000u);
    EXPECT_LE(took, 150000u + looks);
    hooktakes = 0;
    EXPECT_LE(timed(0), looks);
    EXPECT_LE(timed(-5), looks);
    EXPECT_TRUE(sleeps.empty());
}

// The margin follows the sleeps: up by a quarter of the difference after a
// later wake-up, down by a thirty-second after an earlier one, never past
// 1 ms nor under 50 us. A sleep that wakes later than the margin ends the
// wait late by the difference only.
TEST_F(RealClock, MarginFollowsHowLateTheSleepsWake) {
    uint64_t start = vx::wakemargin();
    EXPECT_GE(start, 50u);
    EXPECT_LE(start, 1000u);
    wakelate = int64_t(start) + 600;
    uint64_t took = timed(5);
    EXPECT_GE(took, 5000u + 600);
    EXPECT_LE(took, 5000u + 600 + looks);
    EXPECT_NEAR(double(vx::wakemargin()), double(start + 600 / 4), 2);

    // Up to the most, however late.
    wakelate = 50000;
    for (int i = 0; i < 40; ++i) timed(5);
    EXPECT_EQ(vx::wakemargin(), 1000u);

    wakelate = 0;
    uint64_t before = vx::wakemargin();
    timed(5);
    uint64_t after = vx::wakemargin();
    EXPECT_NEAR(double(after), double(before - before / 32), 2);
    for (int i = 0; i < 400; ++i) timed(5);
    EXPECT_EQ(vx::wakemargin(), 50u);
    // Back at the floor, a 100 ms wait's last piece sleeps to 50 us before.
    sleeps.clear();
    EXPECT_LE(timed(100), 100000u + looks);
    EXPECT_EQ(sleeps.back().margin, 50u);
}

}  // namespace
