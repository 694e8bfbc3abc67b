// SPDX-License-Identifier: GPL-3.0-or-later
// Real-time captures (VELLOX_REALTIME): the process runs SCHED_FIFO during a
// capture or a conversion and at its own policy before and after, on a
// processor of its own that the other threads keep off, or, where the
// system refuses a step, says why and captures all the same.
#include "platform/process/realtime.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "link/capture.h"
#include "link/convert.h"
#include "link/lookup.h"
#include "platform/process/clock.h"
#include "platform/process/realtimechoice.h"
#include "settings/settings.h"
#include "tests/support/asuser.h"
#include "tests/support/fakeport.h"
#include "tests/support/fresh.h"
#include "tests/support/scripted.h"

namespace {

// A unit whose handshake bit turns at every status read, so every wait of
// a capture or a conversion is met at once; it notes the scheduling policy,
// the priority and the processors allowed at each read.
class policyfeed : public vxtest::fakeport {
public:
    policyfeed() {
        keeplog = false;
        script = [](long i, uint8_t) { return uint8_t(i % 2 ? 0xF0 : 0xF8); };
    }
    std::set<int> seen, priorities, cpus;

protected:
    uint8_t status() override {
        seen.insert(sched_getscheduler(0));
        sched_param p{};
        sched_getparam(0, &p);
        priorities.insert(p.sched_priority);
        cpu_set_t set;
        CPU_ZERO(&set);
        sched_getaffinity(0, sizeof set, &set);
        cpus.insert(CPU_COUNT(&set) == 1 ? sched_getcpu() : -CPU_COUNT(&set));
        return fakeport::status();
    }
};

int allowedcount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    return CPU_COUNT(&set);
}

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
    const int processors = allowedcount();
    vx::userealtime(true);
    GetParam().exchange();
    ASSERT_FALSE(unit.seen.empty());
    if (vx::realtimerefusal() == nullptr) {
        EXPECT_EQ(unit.seen, std::set<int>{SCHED_FIFO});
        EXPECT_EQ(unit.priorities, std::set<int>{vx::realtimepriority()});
        // On its processor alone, the one chosen for the run.
        if (processors > 1) {
            EXPECT_EQ(unit.cpus, std::set<int>{vx::realtimecpu()});
        }
    } else {
        // Refused: the reason names the variable and the exchange still ran,
        // at one policy throughout (a refused lock leaves the priority).
        EXPECT_NE(std::string(vx::realtimerefusal()).find("VELLOX_REALTIME"), std::string::npos);
        EXPECT_EQ(unit.seen.size(), 1u);
    }
    EXPECT_EQ(sched_getscheduler(0), before);
    vx::userealtime(false);
    EXPECT_EQ(allowedcount(), processors) << "the processors given back";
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

// The processor of the exchanges is the thread's for the whole run; a thread
// started meanwhile takes it with it and is moved off at a wait once a
// second has gone; turning real-time off gives every thread its processors
// back.
TEST(RealtimePin, OtherThreadsKeptOffTheCapturesProcessor) {
    vxtest::fresh();
    vx::usevirtualclock(true);
    const int processors = allowedcount();
    if (processors < 2) GTEST_SKIP() << "one processor: nothing to pin to";
    vx::userealtimesteps(vx::rtpin);
    ASSERT_EQ(vx::realtimerefusal(), nullptr);
    const int cpu = vx::realtimecpu();
    ASSERT_GE(cpu, 0);
    EXPECT_EQ(allowedcount(), 1);
    std::atomic<bool> done{false};
    std::atomic<int> threadcpus{0};
    std::atomic<bool> onit{true};
    std::atomic<int> looks{0};
    std::thread t([&] {
        while (!done) {
            cpu_set_t set;
            CPU_ZERO(&set);
            sched_getaffinity(0, sizeof set, &set);
            threadcpus = CPU_COUNT(&set);
            onit = CPU_ISSET(size_t(cpu), &set);
            ++looks;
            usleep(1000);
        }
    });
    auto settled = [&] {
        const int n = looks;
        while (looks < n + 2) usleep(1000);
    };
    settled();
    EXPECT_TRUE(onit) << "a new thread starts on the processor of the one that starts it";
    vx::delay(600);
    settled();
    EXPECT_TRUE(onit) << "moved off before a second has gone";
    vx::delay(600);
    vx::delay(0);  // more than a second since the pinning: this wait moves it off
    settled();
    EXPECT_FALSE(onit);
    EXPECT_EQ(threadcpus, processors - 1);
    vx::userealtimesteps(0);
    settled();
    EXPECT_EQ(threadcpus, processors);
    EXPECT_EQ(allowedcount(), processors);
    EXPECT_EQ(vx::realtimecpu(), -1);
    done = true;
    t.join();
}

// What /proc/interrupts says chooses the processor: the fewest device
// interrupts among those allowed, ties to the highest-numbered.
TEST(RealtimePin, QuietestProcessorFromTheInterrupts) {
    const char* four =
        "           CPU0       CPU1       CPU2       CPU3\n"
        " 24:          5          0          0          0  IO-APIC    5-edge   virtio0\n"
        " 36:          0          0          9          0  PCI-MSIX   1-edge   virtio1\n"
        "LOC:     110905      95285     111999      98951  Local timer interrupts\n"
        "CAL:        999          1          1     500000  Function call interrupts\n";
    const char* gaps =  // processors 1 and 2 offline: not in the header
        "           CPU0       CPU3\n"
        " 10:          7          2  IO-APIC    9-fasteoi   acpi\n";
    const char* cut =  // a row cut short counts what it has
        "           CPU0       CPU1\n"
        " 10:          7\n"
        " 11:          0          3\n";
    struct textcase {
        const char* name;
        const char* text;
        std::initializer_list<int> allowed;
        int want;
    } cases[] = {
        {"devices only, ties to the highest", four, {0, 1, 2, 3}, 3},
        {"the quietest allowed", four, {0, 2}, 0},
        {"the quietest allowed, not the highest", four, {1, 2}, 1},
        {"one allowed", four, {1}, 1},
        {"processors not in the header", gaps, {0, 1, 2, 3}, 3},
        {"none of the header allowed", gaps, {1, 2}, -1},
        {"a row cut short", cut, {0, 1}, 1},
        {"no header", "", {0, 1}, -1},
        {"not /proc/interrupts", "hello\nworld\n", {0, 1}, -1},
    };
    for (const textcase& r : cases) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int c : r.allowed) CPU_SET(size_t(c), &set);
        EXPECT_EQ(vx::quietestcpu(r.text, set), r.want) << r.name;
    }
}

// As a user: the rtprio limit limits.conf gives is the priority taken (or,
// at 0, the refusal names it), and a memlock limit too small for the
// process is named in the refusal. Root sets the rtprio limit the user's
// child starts with; a limit above the hard one needs CAP_SYS_RESOURCE,
// and where root lacks it (a container) that row cannot be set up.
TEST(RealtimeUser, PriorityUpToTheRtprioLimitAndRefusalsNameTheLimit) {
    if (geteuid() != 0) GTEST_SKIP() << "the limits are set as root for the user's child";
    struct limitcase {
        const char* name;
        rlim_t rtprio;
        const char* want;
    } cases[] = {
        {"rtprio 5", 5, "fifo 5"},
        {"rtprio 40, above the 10 asked for", 40, "fifo 10"},
        {"rtprio 0", 0, "refused: RLIMIT_RTPRIO is 0"},
    };
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_RTPRIO, &old), 0);
    int notset = 0;
    for (const limitcase& r : cases) {
        const rlimit lim{r.rtprio, r.rtprio};
        if (setrlimit(RLIMIT_RTPRIO, &lim) != 0) {
            ASSERT_GT(r.rtprio, old.rlim_max) << r.name;
            std::printf("not run: %s (the hard limit is %llu and cannot be raised here)\n", r.name,
                        static_cast<unsigned long long>(old.rlim_max));
            ++notset;
            continue;
        }
        const std::string got = vxtest::asuser([] {
            vxtest::fresh();
            vx::usevirtualclock(true);
            policyfeed unit;
            vx::userealtimesteps(vx::rtpriority);
            vx::datain(vx::data, 10, 10, -1, 1);
            const char* why = vx::realtimerefusal();
            vx::userealtimesteps(0);
            vx::setportdev(nullptr);
            if (why != nullptr) {
                const std::string w = why;
                const size_t at = w.find("RLIMIT_RTPRIO");
                return "refused: " + (at == std::string::npos ? w : w.substr(at, 18));
            }
            if (unit.seen != std::set<int>{SCHED_FIFO} || unit.priorities.size() != 1)
                return std::string("not raised throughout");
            return "fifo " + std::to_string(*unit.priorities.begin());
        });
        EXPECT_EQ(got, r.want) << r.name;
    }
    ASSERT_LT(notset, int(std::size(cases)));
    ASSERT_EQ(setrlimit(RLIMIT_RTPRIO, &old), 0);
#ifdef VELLOX_SANITIZED
    GTEST_SKIP() << "the sanitizers make mlockall do nothing: the memlock limit is not tried";
#endif
    const std::string memlock = vxtest::asuser([] {
        const rlimit small{64 * 1024, 64 * 1024};
        if (setrlimit(RLIMIT_MEMLOCK, &small) != 0) return std::string("setrlimit failed");
        vx::userealtimesteps(vx::rtlock);
        const char* why = vx::realtimerefusal();
        vx::userealtimesteps(0);
        return std::string(why != nullptr ? why : "locked");
    });
    EXPECT_NE(memlock.find("mlockall"), std::string::npos) << memlock;
    EXPECT_NE(memlock.find("RLIMIT_MEMLOCK is 64"), std::string::npos) << memlock;
}

INSTANTIATE_TEST_SUITE_P(Exchanges, Realtime, ::testing::ValuesIn(rows),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
