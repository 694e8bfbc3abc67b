// SPDX-License-Identifier: GPL-3.0-or-later
// Real-time captures (VELLOX_REALTIME): the process runs SCHED_FIFO during a
// capture or a conversion and at its own policy before and after, or, where
// the system refuses, says why and captures all the same.
#include "platform/process/realtime.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <set>

#include "link/capture.h"
#include "link/convert.h"
#include "link/lookup.h"
#include "platform/process/clock.h"
#include "settings/settings.h"
#include "tests/support/fakeport.h"
#include "tests/support/fresh.h"
#include "tests/support/scripted.h"

namespace {

// A unit whose handshake bit turns at every status read, so every wait of
// a capture or a conversion is met at once; it notes the scheduling policy
// at each read.
class policyfeed : public vxtest::fakeport {
public:
    policyfeed() {
        keeplog = false;
        script = [](long i, uint8_t) { return uint8_t(i % 2 ? 0xF0 : 0xF8); };
    }
    std::set<int> seen;

protected:
    uint8_t status() override {
        seen.insert(sched_getscheduler(0));
        return fakeport::status();
    }
};

struct row {
    const char* name;
    int (*exchange)();
};

const row rows[] = {
    {"datain", [] { return int(vx::datain(vx::data, 10, 10, -1, 1)); }},
    {"datain2", [] { return int(vx::datain2(vx::data, 10, 10, -1, 1)); }},
    {"getad0", [] { return vx::getad0(); }},
    {"getad1", [] { return vx::getad1(); }},
};

void PrintTo(const row& r, std::ostream* os) { *os << r.name; }

class Realtime : public ::testing::TestWithParam<row> {
protected:
    void SetUp() override {
#ifdef VELLOX_SANITIZED
        // Locking every page would lock the sanitizers' shadow memory too.
        GTEST_SKIP() << "memory locking is not tried under the sanitizers";
#endif
        vxtest::fresh();
        vx::usevirtualclock(true);
        before = sched_getscheduler(0);
    }
    void TearDown() override {
        vx::userealtime(false);
        vx::setportdev(nullptr);
    }
    int before = 0;
};

TEST_P(Realtime, RaisedOnlyDuringTheExchange) {
    policyfeed unit;
    vx::userealtime(true);
    GetParam().exchange();
    ASSERT_FALSE(unit.seen.empty());
    if (vx::realtimerefusal() == nullptr) {
        EXPECT_EQ(unit.seen, std::set<int>{SCHED_FIFO});
    } else {
        // Refused: the reason names the variable and the exchange still ran.
        EXPECT_NE(std::string(vx::realtimerefusal()).find("VELLOX_REALTIME"), std::string::npos);
        EXPECT_EQ(unit.seen, std::set<int>{before});
    }
    EXPECT_EQ(sched_getscheduler(0), before);
}

TEST_P(Realtime, UntouchedWhenNotAskedFor) {
    policyfeed unit;
    vx::userealtime(false);
    GetParam().exchange();
    EXPECT_EQ(unit.seen, std::set<int>{before});
    EXPECT_EQ(vx::realtimerefusal(), nullptr);
}

// A timed wait on the real clock: its turns, which run the wait hooks (the
// picture presented meanwhile), at the normal policy; its last piece, the
// sleep to just before the deadline and the wait on the clock after it, at
// the real-time one.
std::set<int> hookseen, turnseen, lastseen;
uint64_t fakeus = 0;
uint64_t fakenow() { return fakeus++; }
void fakesleep(uint64_t us) {
    (us >= 20000 ? turnseen : lastseen).insert(sched_getscheduler(0));
    fakeus += us;
}
void notehook() { hookseen.insert(sched_getscheduler(0)); }

TEST(RealtimeWait, LastPieceOfATimedWaitRaisedTurnsNot) {
#ifdef VELLOX_SANITIZED
    GTEST_SKIP() << "memory locking is not tried under the sanitizers";
#endif
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "asked for" : "not asked for");
        vxtest::fresh();
        const int before = sched_getscheduler(0);
        hookseen.clear();
        turnseen.clear();
        lastseen.clear();
        vx::setmachineclock(fakenow, fakesleep);
        vx::addwaithook(notehook, 20);
        vx::userealtime(on);
        vx::delay(100);
        const bool raised = on && vx::realtimerefusal() == nullptr;
        vx::userealtime(false);
        vx::removewaithook(notehook);
        vx::setmachineclock(nullptr, nullptr);
        EXPECT_EQ(hookseen, std::set<int>{before});
        EXPECT_EQ(turnseen, std::set<int>{before});
        EXPECT_EQ(lastseen, std::set<int>{raised ? SCHED_FIFO : before});
        EXPECT_EQ(sched_getscheduler(0), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Exchanges, Realtime, ::testing::ValuesIn(rows),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
