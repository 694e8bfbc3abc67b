// SPDX-License-Identifier: GPL-3.0-or-later
// The link against the simulated unit, on the virtual clock: the whole
// protocol from both of its sides. Then whole captures on the real clock
// with the pauses of a loaded machine delivered at each point of the unit's
// timekeeping.
#include <gtest/gtest.h>

#include <string>

#include "link/capture.h"
#include "link/convert.h"
#include "link/lookup.h"
#include "link/setup.h"
#include "link/wait.h"
#include "platform/process/clock.h"
#include "platform/unit/port.h"
#include "platform/unit/sim.h"
#include "settings/settings.h"
#include "tests/support/fresh.h"
#include "tests/support/scripted.h"

namespace {

class LinkSim : public ::testing::Test {
protected:
    void SetUp() override { setup(""); }
    void TearDown() override { vx::setportdev(nullptr); }

    void setup(const std::string& words) {
        vxtest::fresh();
        std::string err;
        ASSERT_TRUE(vx::simconfigure(("clock=virtual " + words).c_str(), &err)) << err;
        ASSERT_TRUE(vx::virtualclock());
    }

    // The control word, with the status line's key.
    void config(int count) {
        vx::pushkey('x');
        vx::configvellox(count);
    }
};

TEST_F(LinkSim, ControlWordForEachTwoChannelCase) {
    struct row {
        const char* words;
        int channels, count;
        bool flag;
        int channelsafter, period;
    };
    const row rows[] = {
        {"dual=1", 1, 167, true, 1, 100},
        {"dual=0", 1, 167, false, 0, 100},
        {"dual=1", 0, 167, false, 0, 100},
        {"dual=1", 1, 247, true, 1, 20},
        {"dual=0", 0, 0, false, 0, 267},
        {"dual=0", 0, 0x100 | 17, false, 0, 250},  // only the low 8 bits go out
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << r.words << " channels " << r.channels << " count " << r.count);
        setup(r.words);
        vx::channels = static_cast<int16_t>(r.channels);
        config(r.count);
        EXPECT_EQ(vx::simcontrolwords(), 1);
        EXPECT_EQ(vx::simcontrolcount(), r.count & 0xFF);
        EXPECT_EQ(vx::simdualflag(), r.flag);
        EXPECT_EQ(vx::simperiod(), r.period);
        EXPECT_EQ(vx::channels, r.channelsafter);
    }
}

TEST_F(LinkSim, StatusByteCarriesTheRange) {
    struct row {
        const char* words;
        int code;
        double volts;
    };
    const row rows[] = {{"range=12", 0x30, 12.0},
                        {"range=6", 0x10, 6.0},
                        {"range=2.4", 0x20, 2.4},
                        {"range=0", 0x00, 2.4}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.words);
        setup(r.words);
        const int st = vx::getconfig();
        EXPECT_EQ(st & 0x30, r.code);
        EXPECT_EQ(vx::fullscale(st & 0x30), r.volts);
        EXPECT_EQ(st, vx::simstatusbyte());
    }
}

TEST_F(LinkSim, DcInputsReadBackBySingleConversions) {
    struct row {
        const char* words;
        int ch1, ch2;
    };
    // 127 + round(v * 128 / fullscale), clamped.
    const row rows[] = {
        {"range=12 ch1=dc:3 ch2=dc:-6", 159, 63},    {"range=6 ch1=dc:-3 ch2=dc:1.5", 63, 159},
        {"range=2.4 ch1=dc:1.2 ch2=dc:0", 191, 127}, {"range=0 ch1=dc:-1.2 ch2=dc:0.6", 63, 159},
        {"range=6 ch1=dc:20 ch2=dc:-20", 255, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.words);
        setup(r.words);
        const uint64_t t0 = vx::nowus();
        EXPECT_EQ(vx::getad0(), r.ch1);
        EXPECT_EQ(vx::getad1(), r.ch2);
        EXPECT_EQ(vx::simsingles(), 2);
        EXPECT_GE(vx::nowus() - t0, 202000u);  // two start pulses and their 1 ms
    }
}

TEST_F(LinkSim, FreeRunSweepOf641Samples) {
    config(167);
    ASSERT_EQ(vx::startsweep(), 0);
    EXPECT_EQ(vx::datain(vx::data, 1, 640, -1, 1), 641);
    EXPECT_EQ(vx::simsampleshanded(), 641u);
    for (int n = 0; n < 641; ++n)
        ASSERT_EQ(vx::data[n], vx::simsweepsample(static_cast<uint64_t>(n))) << "sample " << n;
    // The sweep took as long as its samples: 641 periods of 100 us.
    EXPECT_GE(vx::nowus() - vx::simsweepstart(), 640u * 100);
}

// The trigger sample is the first channel-1 sample of the search above the
// level after one at or below it; the result puts it post samples back.
TEST_F(LinkSim, SineTriggerLandsWhereTheCountsSay) {
    struct row {
        const char* words;
        int channels;
        int16_t slope;
    };
    const row rows[] = {
        {"ch1=sine:50:4", 0, 1},
        {"ch1=sine:50:4", 0, 0},
        {"ch1=sine:50:4 ch2=dc:-5 dual=1", 1, 1},
        {"ch1=sine:50:4 ch2=dc:5 dual=1", 1, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.words << " slope " << r.slope);
        setup(r.words);
        vx::channels = static_cast<int16_t>(r.channels);
        config(167);
        ASSERT_EQ(vx::startsweep(), 0);
        const int16_t pre = 321, post = 320, trig = 127;
        const bool two = r.channels != 0;
        const int16_t res = two ? vx::datain2(vx::data, pre, post, trig, r.slope)
                                : vx::datain(vx::data, pre, post, trig, r.slope);
        ASSERT_GE(res, 0);
        // Where the trigger should be, from the samples the unit converted.
        long trigat = -1;
        bool armed = false;
        for (long n = pre; n < 2000 && trigat < 0; ++n) {
            if (two && (n & 1)) continue;
            const int s = vx::simsweepsample(static_cast<uint64_t>(n));
            const bool near = r.slope ? s <= trig : s >= trig;
            if (near) armed = true;
            else if (armed) trigat = n;
        }
        ASSERT_GE(trigat, 0);
        EXPECT_LT(trigat, pre + 2 * 200);  // within a period of the 50 Hz sine
        EXPECT_EQ(res, (trigat + 1 + post) & 0x3FF);
        EXPECT_EQ(static_cast<long>(vx::simsampleshanded()), trigat + 1 + post);
        const int at = (res - post - 1) & 0x3FF;
        EXPECT_EQ(vx::data[at], vx::simsweepsample(static_cast<uint64_t>(trigat)));
        if (two) {
            EXPECT_EQ(at % 2, 0);
            EXPECT_EQ(res % 2, 1);
        }
    }
}

TEST_F(LinkSim, TwoChannelParity) {
    setup("ch1=sine:50:4 ch2=dc:-5 dual=1 range=6");
    vx::channels = 1;
    config(167);
    ASSERT_TRUE(vx::simdualflag());
    ASSERT_EQ(vx::startsweep(), 0);
    EXPECT_EQ(vx::datain2(vx::data, 1, 640, -1, 1), 641);
    for (int n = 0; n < 641; ++n) {
        if (n & 1) ASSERT_EQ(vx::data[n], 20) << "position " << n;  // 127 - round(5 * 128 / 6)
        else
            ASSERT_EQ(vx::data[n],
                      vx::simconvert(1, vx::simsweepstart() + static_cast<uint64_t>(n) * 100))
                << "position " << n;
    }
}

// At 20 us a sample, with every access as slow as 100 us, the PC falls
// behind, the unit's buffer overflows and the link timeout follows.
TEST_F(LinkSim, RateTooHighForASlowLinkEndsInMinusOne) {
    setup("iocost=100");
    config(267 - 20);
    ASSERT_EQ(vx::startsweep(), 0);
    EXPECT_EQ(vx::datain(vx::data, 1, 640, -1, 1), -1);
    EXPECT_TRUE(vx::simstopped());
    EXPECT_LT(vx::simsampleshanded(), 641u);
}

// Every exchange ends within its bound whatever the fault.
TEST_F(LinkSim, EveryFaultEndsEveryExchange) {
    struct row {
        const char* words;
        bool ready;      // the ready bit comes
        int16_t result;  // of the free-run capture after the ready wait
    };
    const row rows[] = {
        {"fault=none", true, 641},
        {"fault=dead", false, -1},
        // The capture after a ready wait that failed asks for samples of
        // no sweep, which the unit records as a departure.
        {"fault=noready strict=0", false, -1},
        {"fault=stall:5", true, -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.words);
        setup(r.words);
        vx::channels = 1;

        uint64_t t0 = vx::nowus();
        config(167);
        EXPECT_LT(vx::nowus() - t0, 1200000u) << "configvellox";

        t0 = vx::nowus();
        vx::getconfig();
        EXPECT_LT(vx::nowus() - t0, 200000u) << "getconfig";

        for (auto fn : {vx::getad0, vx::getad1}) {
            t0 = vx::nowus();
            const int v = fn();
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 255);
            EXPECT_LT(vx::nowus() - t0, 1200000u) << "conversion";
        }

        for (auto capture : {vx::datain, vx::datain2}) {
            t0 = vx::nowus();
            EXPECT_EQ(vx::startsweep(), r.ready ? 0 : -1);
            EXPECT_LT(vx::nowus() - t0, 1200000u) << "ready wait";
            t0 = vx::nowus();
            EXPECT_EQ(capture(vx::data, 1, 640, -1, 1), r.result);
            EXPECT_LT(vx::nowus() - t0, 1100000u) << "capture";
        }
        if (std::string(r.words).find("noready") != std::string::npos) {
            EXPECT_GT(vx::simdeparturecount(), 0);
            vx::simdepartureclear();
        }
    }
}

// ---- pauses of the process on the real clock ------------------------------------

// What a loaded machine does to the unit's timekeeping, delivered through
// its pause hook: a pause at one point of it once every hundred samples of
// the sweep, from sample 50 on, and a second one at the access after it
// when thenus is set.
struct pausecase {
    const char* what;
    int period;
    vx::simmoment at;
    uint64_t us;
    uint64_t thenus;
    // The point comes in every capture at this period (else the unit may
    // well never be there, and nothing is delivered).
    bool comes;
};

const pausecase pausecases[] = {
    {"a pause while the unit waits on the clock", 20, vx::simmoment::spin, 300, 0, true},
    {"time lost in an access after the unit's wait", 20, vx::simmoment::afterwait, 300, 0, true},
    {"a pause between two accesses", 20, vx::simmoment::access, 2000, 0, true},
    // Three periods and 1 us late, just past what the four-sample FIFO
    // holds with nothing to spare; then a gap of a period before the next
    // access.
    {"a late wake-up, then a gap of a period", 100, vx::simmoment::wake, 301, 100, true},
    // The same at 20 us, where a virtual machine's wake-ups come 40 to
    // 80 us late: the unit had better not sleep there at all.
    {"a sleep at 20 us, as late, then a gap of a period", 20, vx::simmoment::wake, 61, 20, false},
};

const pausecase* plan = nullptr;
uint64_t nextsample = 0;
bool thenpending = false;
int delivered = 0;

uint64_t deliver(vx::simmoment at) {
    if (plan == nullptr) return 0;
    if (thenpending && at == vx::simmoment::access) {
        thenpending = false;
        return plan->thenus;
    }
    if (at != plan->at || vx::simsampleshanded() < nextsample) return 0;
    nextsample += 100;
    thenpending = plan->thenus != 0;
    ++delivered;
    return plan->us;
}

class LinkSimPauses : public ::testing::Test {
protected:
    void TearDown() override {
        plan = nullptr;
        vx::simsetpausehook(nullptr);
        vx::setportdev(nullptr);
    }

    // A whole free-run capture with the case's pauses delivered: its
    // result, and the pauses delivered in *n.
    int16_t capture(const pausecase& c, bool two, const char* words, int* n) {
        vxtest::fresh();
        std::string err;
        EXPECT_TRUE(vx::simconfigure(words, &err)) << err;
        vx::channels = static_cast<int16_t>(two);
        vx::pushkey('x');
        vx::configvellox(267 - c.period);
        EXPECT_EQ(vx::simperiod(), c.period);
        EXPECT_EQ(vx::simdualflag(), two);
        EXPECT_EQ(vx::startsweep(), 0);
        plan = &c;
        nextsample = 50;
        thenpending = false;
        delivered = 0;
        vx::simsetpausehook(deliver);
        const int16_t r =
            two ? vx::datain2(vx::data, 1, 640, -1, 1) : vx::datain(vx::data, 1, 640, -1, 1);
        vx::simsetpausehook(nullptr);
        plan = nullptr;
        *n = delivered;
        return r;
    }
};

// With the defaults every pause is forgiven and the capture is whole.
TEST_F(LinkSimPauses, DefaultUnitForgivesEveryPauseAndTheCaptureIsWhole) {
    for (const pausecase& c : pausecases) {
        for (bool two : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << c.period << " us, "
                                            << (two ? "two channels" : "one channel"));
            int n = 0;
            EXPECT_EQ(capture(c, two, "clock=real", &n), 641)
                << vx::simsampleshanded() << " samples handed over, " << n << " pauses";
            EXPECT_FALSE(vx::simstopped());
            if (c.comes) {
                EXPECT_GT(n, 0) << "no pause delivered";
            }
        }
    }
}

// With pauses=overrun the FIFO overruns as a real unit's would. (The
// machine's own pauses may overrun it before the first is delivered.)
TEST_F(LinkSimPauses, PausesOverrunLetAPauseOverrunTheFifo) {
    for (const pausecase& c : pausecases) {
        if (!c.comes) continue;
        for (bool two : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << c.period << " us, "
                                            << (two ? "two channels" : "one channel"));
            int n = 0;
            EXPECT_EQ(capture(c, two, "clock=real pauses=overrun", &n), -1);
            EXPECT_TRUE(vx::simstopped());
        }
    }
}

}  // namespace
