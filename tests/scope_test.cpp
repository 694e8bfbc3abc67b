// SPDX-License-Identifier: GPL-3.0-or-later
// The scope screen on the scripted console and the simulated unit (virtual
// clock), checked in the frame it leaves.
#include "display/scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "display/sweep.h"
#include "link/capture.h"
#include "link/lookup.h"
#include "platform/graphics/display.h"
#include "platform/graphics/frame.h"
#include "platform/graphics/graph.h"
#include "platform/graphics/present.h"
#include "platform/graphics/snapshot.h"
#include "platform/process/clock.h"
#include "platform/start/words.h"
#include "platform/terminal/picture/braille.h"
#include "platform/unit/port.h"
#include "platform/unit/sim.h"
#include "settings/settings.h"
#include "tests/support/fresh.h"
#include "tests/support/pngread.h"
#include "tests/support/scripted.h"
#include "tests/support/workdir.h"

namespace {

constexpr int anykey = 0x3920;  // space
constexpr int xkey = 0x2D78;    // 'x'

// ---- threshold and counts -------------------------------------------------

struct thresholdcase {
    int16_t mode;
    float level;
    float range;
    int16_t want;
};

TEST(TrigThreshold, Table) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const thresholdcase cases[] = {
        {0, 0.0f, 2.4f, -1},    {0, 3.0f, 12.0f, -1},  // continuous: free run whatever the level
        {1, 0.0f, 12.0f, 127},  {2, 0.0f, 6.0f, 127},  {2, 0.0f, 2.4f, 127},
        {2, 3.0f, 12.0f, 158},  // 158.75 truncated, not rounded
        {2, -3.0f, 12.0f, 95},  // 95.25
        {2, 11.9f, 12.0f, 252}, {2, -11.8f, 12.0f, 2}, {2, 12.0f, 12.0f, -1},  // 254
        {2, -11.9f, 12.0f, -1},                                                // 1
        {2, -12.0f, 12.0f, -1},                                                // 0
        {1, 1.2f, 2.4f, 190},   {1, -1.2f, 2.4f, 63},  {2, 100.0f, 2.4f, -1},
        {2, -100.0f, 2.4f, -1}, {2, 1e30f, 12.0f, -1}, {2, -1e30f, 12.0f, -1},
        {2, nan, 12.0f, -1},    {2, inf, 12.0f, -1},   {2, -inf, 12.0f, -1},
        {2, 1.0f, 0.0f, -1},  // a range of 0 divides to infinity
        {2, 0.0f, 0.0f, -1},  // and 0 / 0 to NaN
    };
    for (const auto& c : cases)
        EXPECT_EQ(vx::trigthreshold(c.mode, c.level, c.range), c.want)
            << "mode " << c.mode << " level " << c.level << " range " << c.range;
}

TEST(TrigCounts, Table) {
    const int16_t pre[8] = {1, 81, 161, 241, 321, 401, 481, 561};
    const int16_t post[8] = {640, 560, 480, 400, 320, 240, 160, 80};
    for (int16_t pos = 0; pos < 8; pos++) {
        int16_t p = 0, q = 0;
        vx::trigcounts(pos, &p, &q);
        EXPECT_EQ(p, pre[pos]) << "trigpos " << pos;
        EXPECT_EQ(q, post[pos]) << "trigpos " << pos;
    }
}

// ---- the screen -----------------------------------------------------------

// Rows 0..28 hold only the title and the status line.
constexpr int textrows = 29;

std::vector<int> band() {
    std::vector<int> v;
    for (int y = 0; y < textrows; y++)
        for (int x = 0; x < vx::graphwidth; x++) v.push_back(vx::getpixel(x, y));
    return v;
}

// The band as it should be: the title and status line drawn in white on
// black at the given left edges.
std::vector<int> wantband(int titlex, int statusx, const char* status) {
    int driver = 9, mode = 2;
    vx::initgraph(&driver, &mode, "");
    EXPECT_EQ(vx::graphresult(), 0);
    vx::cleardevice();
    vx::setcolor(15);
    vx::outtextxy(titlex, 5, "TARVONIC VELLOX");
    vx::outtextxy(statusx, 18, status);
    std::vector<int> v = band();
    vx::closegraph();
    return v;
}

bool ishline(int y) { return y <= 479 && y >= 31 && (479 - y) % 32 == 0; }
bool isvline(int x) { return (x % 40 == 0 && x <= 600) || x == 639; }

class Scope : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override {
        vx::resetgraph();
        vx::setportdev(nullptr);
    }

    static void reset() { vxtest::fresh(); }

    void sim(const std::string& words) {
        std::string err;
        ASSERT_TRUE(vx::simconfigure(words.c_str(), &err)) << words << ": " << err;
    }

    // The one dot of colour c in column x of the plot area, or -1; more
    // than one is a failure.
    static int dot(int x, int c) {
        int found = -1;
        for (int y = 29; y < 480; y++) {
            if (vx::getpixel(x, y) != c) continue;
            EXPECT_EQ(found, -1) << "two dots of colour " << c << " in column " << x;
            found = y;
        }
        return found;
    }
};

struct statuscase {
    int16_t smode;
    int16_t period;
    const char* range;
    const char* line;
};

TEST_F(Scope, TitleAndStatusLine) {
    const statuscase cases[] = {
        {0, 100, "2.4", "MODE cont  X:  4.000 ms/div  Y:  0.60 V/div"},
        {1, 267, "12", "MODE sing  X: 10.680 ms/div  Y:  3.00 V/div"},
        {2, 20, "6", "MODE norm  X:  0.800 ms/div  Y:  1.50 V/div"},
        {0, 25, "0", "MODE cont  X:  1.000 ms/div  Y:  0.60 V/div"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        reset();
        sim(std::string("clock=virtual ch1=sine:500:1 range=") + c.range);
        vx::smode = c.smode;
        vx::period = c.period;
        vx::pushkeys({anykey, xkey});  // configvellox's key, then the one that leaves
        EXPECT_EQ(vx::scope(), 0);
        EXPECT_FALSE(vx::graphopen());
        EXPECT_EQ(vx::keysleft(), 0);
        ASSERT_EQ(std::strlen(c.line), 43u);
        EXPECT_EQ(vx::textwidth(c.line), 344);
        std::vector<int> got = band();
        EXPECT_EQ(got, wantband(259, 147, c.line));
    }
}

TEST_F(Scope, GridAndOneChannel) {
    // 0.9375 V on the 12 V range is sample 137: row 149, clear of every
    // horizontal grid line.
    sim("clock=virtual range=12 ch1=dc:0.9375 ch2=dc:3");
    vx::gridcolor = 9;
    vx::ch1color = 14;
    vx::pushkeys({anykey, xkey});
    ASSERT_EQ(vx::scope(), 0);
    for (int i = 0; i < 639; i++) ASSERT_EQ(vx::buf[i], 137) << "column " << i;
    // Column 639 shows ring position 641, which a free run of 641 samples
    // does not write: still 0 from the reset.
    EXPECT_EQ(vx::buf[639], 0);

    int wrong = 0;
    for (int y = 29; y < 480; y++) {
        for (int x = 0; x < 640; x++) {
            int want = 0;
            if (y >= 30 && (isvline(x) || ishline(y))) want = 9;
            if (x < 639 && y == 149) want = 14;
            if (x == 639 && y == 286) want = 14;
            if (vx::getpixel(x, y) != want && wrong++ < 10)
                ADD_FAILURE() << "(" << x << "," << y << ") is " << vx::getpixel(x, y) << ", want "
                              << want;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(Scope, TwoChannelsShareEvenAndOddColumns) {
    // 12 V range: 3 V is sample 159, -6 V is sample 63.
    sim("clock=virtual range=12 dual=1 ch1=dc:3 ch2=dc:-6");
    vx::channels = 1;
    vx::ch1color = 14;
    vx::ch2color = 13;
    vx::pushkeys({anykey, xkey});
    ASSERT_EQ(vx::scope(), 0);
    EXPECT_EQ(vx::channels, 1);
    for (int x = 0; x < 639; x++) {
        if (x % 2 == 0) {
            EXPECT_EQ(dot(x, 14), 286 - 159) << "column " << x;
            EXPECT_EQ(dot(x, 13), -1) << "column " << x;
        } else {
            EXPECT_EQ(dot(x, 13), 478 - 63) << "column " << x;
            EXPECT_EQ(dot(x, 14), -1) << "column " << x;
        }
    }
    // Column 639 is odd and shows the unwritten position 641 as channel 2.
    EXPECT_EQ(dot(639, 13), 478);
}

TEST_F(Scope, UnitWithoutSecondChannel) {
    sim("clock=virtual range=12 dual=0 ch1=dc:3 ch2=dc:-6");
    vx::channels = 1;
    vx::pushkeys({anykey, xkey});
    ASSERT_EQ(vx::scope(), 0);
    EXPECT_EQ(vx::channels, 0);
    for (int x = 0; x < 639; x++) EXPECT_EQ(dot(x, vx::ch1color), 286 - 159) << "column " << x;
    EXPECT_EQ(dot(101, vx::ch2color), -1);
}

struct trigcase {
    int16_t channels;
    int16_t pos;
    int16_t slope;
};

// A normal visit, one channel and two, at trigger positions 1, 4 and 7 with
// both slopes. The trigger sample is drawn in column 80 * trigpos - 2 and
// the channel-1 sample before it (the column before, or two before with two
// channels) lies on the near side of the level. With two channels, channel 1
// has the even columns only and channel 2 the odd ones.
TEST_F(Scope, TriggerSampleInItsColumnAndChannelsInTheirColumns) {
    std::vector<trigcase> cases;
    for (int16_t ch : {int16_t(0), int16_t(1)})
        for (int16_t pos : {int16_t(1), int16_t(4), int16_t(7)})
            for (int16_t slope : {int16_t(1), int16_t(0)}) cases.push_back({ch, pos, slope});
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "channels " << c.channels << " trigpos " << c.pos << " slope " << c.slope);
        reset();
        sim("clock=virtual range=2.4 dual=1 ch1=sine:50:2 ch2=square:80:1");
        vx::smode = 2;
        vx::channels = c.channels;
        vx::trigpos = c.pos;
        vx::trigslope = c.slope;
        vx::ch1color = 14;
        vx::ch2color = 13;
        vx::gridcolor = 7;
        vx::pushkeys({anykey, xkey});
        ASSERT_EQ(vx::scope(), 0);
        ASSERT_EQ(vx::channels, c.channels);
        int col = 80 * c.pos - 2;
        int before = col - (c.channels ? 2 : 1);
        if (c.slope) {
            EXPECT_LE(vx::buf[before], 127);
            EXPECT_GT(vx::buf[col], 127);
        } else {
            EXPECT_GE(vx::buf[before], 127);
            EXPECT_LT(vx::buf[col], 127);
        }
        for (int x = 0; x < 640; x++) {
            bool two = c.channels != 0 && (x & 1);
            int y1 = dot(x, 14), y2 = dot(x, 13);
            if (two) {
                EXPECT_EQ(y1, -1) << "channel 1 in odd column " << x;
                EXPECT_EQ(y2, 478 - vx::buf[x]) << "column " << x;
            } else {
                EXPECT_EQ(y2, -1) << "channel 2 in column " << x;
                EXPECT_EQ(y1, 286 - vx::buf[x]) << "column " << x;
            }
        }
    }
}

// The start of every sweep: 0xDF, at least 100 ms, then 0xFF and no other
// write between them, then the ready wait (status reads until one shows the
// ready bit) before the capture's first request.
TEST_F(Scope, EverySweepStartsWithItsPulseAndTheReadyWait) {
    // At 20 us the unit is seldom polled in vain, so the trace holds every
    // access of three sweeps.
    sim("clock=virtual range=6");
    vx::period = 20;
    vx::pushkey(anykey);
    vx::pushkeyat(vx::nowus() + 700000, xkey);
    ASSERT_EQ(vx::scope(), 0);
    ASSERT_GE(vx::simsweeps(), 3);
    ASSERT_LT(vx::simtracetotal(), uint64_t(vx::simtracemax)) << "the trace lost its start";
    int pulses = 0;
    const int n = vx::simtracecount();
    for (int i = 0; i < n; i++) {
        vx::simtracerow r = vx::simtraceat(i);
        if (r.reg != 'D' || r.value != 0xDF) continue;
        ++pulses;
        SCOPED_TRACE(testing::Message() << "sweep " << pulses);
        int k = i + 1;
        while (k < n && vx::simtraceat(k).reg != 'D') k++;
        ASSERT_LT(k, n);
        EXPECT_EQ(vx::simtraceat(k).value, 0xFF);
        EXPECT_GE(vx::simtraceat(k).us - r.us, 100000u);
        int m = k + 1;
        int lastread = -1;
        while (m < n && vx::simtraceat(m).reg != 'D') lastread = vx::simtraceat(m++).value;
        ASSERT_LT(m, n);
        ASSERT_NE(lastread, -1) << "no ready wait";
        EXPECT_NE(lastread & 0x10, 0) << "the capture began before the ready bit";
        EXPECT_EQ(vx::simtraceat(m).value, 0x7F);
    }
    EXPECT_EQ(pulses, vx::simsweeps());
}

// A continuous visit over several sweeps of an input that moves from sweep
// to sweep: the plot area holds the grid and exactly one dot per column, the
// display copy's, and nothing of the sweeps before.
TEST_F(Scope, ContinuousSweepsLeaveOnlyTheGridAndTheLastDots) {
    sim("clock=virtual range=6 ch1=sine:37:4");
    vx::gridcolor = 9;
    vx::ch1color = 14;
    static std::vector<std::vector<uint8_t>> seen;
    seen.clear();
    auto keep = [] {
        std::vector<uint8_t> b(vx::buf, vx::buf + 640);
        if (seen.empty() || seen.back() != b) seen.push_back(b);
    };
    vx::addwaithook(keep);
    vx::pushkey(anykey);
    vx::pushkeyat(vx::nowus() + 1500000, xkey);
    int16_t got = vx::scope();
    vx::removewaithook(keep);
    ASSERT_EQ(got, 0);
    ASSERT_GE(seen.size(), 4u) << "the input did not move from sweep to sweep";
    int wrong = 0;
    for (int y = 29; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            int want = 0;
            if (y >= 30 && (isvline(x) || ishline(y))) want = 9;
            if (y == 286 - vx::buf[x]) want = 14;
            if (vx::getpixel(x, y) != want && wrong++ < 10)
                ADD_FAILURE() << "(" << x << "," << y << ") is " << vx::getpixel(x, y) << ", want "
                              << want;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(Scope, RangeChangeRedrawsStatusLineKeepsThreshold) {
    // 3 V on 12 V is the threshold 158; worked out again on 6 V it would be
    // 190.
    sim("clock=virtual range=12/6@2 ch1=sine:200:5");
    vx::smode = 2;
    vx::triglevel = 3.0f;
    vx::pushkey(anykey);
    vx::pushkeyat(vx::nowus() + 3000000, xkey);
    ASSERT_EQ(vx::scope(), 0);
    EXPECT_GT(vx::simsweeps(), 3);
    EXPECT_FLOAT_EQ(vx::voltrange, 6.0f);
    EXPECT_LE(vx::buf[317], 158);
    EXPECT_GT(vx::buf[318], 158);
    EXPECT_LT(vx::buf[318], 190);
    std::vector<int> got = band();  // before the reference redraws the frame
    EXPECT_EQ(got, wantband(259, 147, "MODE NORM  X:  4.000 ms/div  Y:  1.50 V/div"));
}

TEST_F(Scope, SingleModeHoldsItsSweepUntilAKey) {
    sim("clock=virtual range=12 ch1=sine:500:5");
    vx::smode = 1;
    vx::pushkey(anykey);
    uint64_t keyat = vx::nowus() + 5000000;
    vx::pushkeyat(keyat, xkey);
    ASSERT_EQ(vx::scope(), 0);
    EXPECT_GE(vx::nowus(), keyat);
    EXPECT_EQ(vx::keysleft(), 0);
    EXPECT_EQ(vx::simsweeps(), 1);
    std::vector<int> got = band();  // before the reference redraws the frame
    EXPECT_EQ(got, wantband(259, 147, "MODE sing  X:  4.000 ms/div  Y:  3.00 V/div"));
}

TEST_F(Scope, SingleModeShowsTheSweepWhileWaiting) {
    sim("clock=virtual range=12 ch1=dc:0.9375 ch2=dc:0");
    vx::smode = 1;
    vx::triglevel = -100.0f;  // free run: the level is out of range
    vx::pushkey(anykey);
    // No key left: the wait of the last step finds the queue empty while the
    // sweep is on the screen.
    EXPECT_THROW(vx::scope(), vx::outofkeys);
    EXPECT_TRUE(vx::graphopen());
    EXPECT_EQ(dot(100, vx::ch1color), 149);
}

TEST_F(Scope, KeyDuringContinuousSweep) {
    sim("clock=virtual range=12 ch1=dc:0.9375 ch2=dc:0");
    vx::pushkey(anykey);
    // Set-up is two start pulses (205 ms and more); the key comes during the
    // first sweep's start pulse.
    vx::pushkeyat(vx::nowus() + 280000, xkey);
    ASSERT_EQ(vx::scope(), 0);
    EXPECT_FALSE(vx::graphopen());
    EXPECT_EQ(vx::keysleft(), 0);
    EXPECT_EQ(vx::simsweeps(), 1);
    EXPECT_EQ(vx::buf[10], 137);
    EXPECT_EQ(dot(10, vx::ch1color), 149);
}

TEST_F(Scope, TriggerSearchEndedByKey) {
    // 0 V never rises above 1 V: the search goes on until it sees the key.
    sim("clock=virtual range=2.4 ch1=dc:0 ch2=dc:0");
    vx::smode = 2;
    vx::triglevel = 1.0f;
    vx::pushkeys({anykey, xkey});
    ASSERT_EQ(vx::scope(), 0);
    EXPECT_FALSE(vx::graphopen());
    EXPECT_EQ(vx::keysleft(), 0);
    for (int x = 0; x < 639; x += 37) EXPECT_EQ(dot(x, vx::ch1color), 159) << "column " << x;
}

// The snapshot holds the last triggered sweep: a search ended by a key is
// drawn on the screen but does not replace the file. A 1 V sine fires a
// 0.5 V rising trigger on the 2.4 V range (threshold 153); from the third
// sweep the range is 12 V and the same sine (about 11 counts) never reaches
// 153, so that search runs until the key.
TEST_F(Scope, SnapshotKeepsTheLastTriggeredSweep) {
    vxtest::workdir wd;
    ASSERT_NO_FATAL_FAILURE(wd.enter("vellox-scopesnap"));
    std::string err;
    ASSERT_TRUE(vx::displaysetup("none", "shot.png", &err)) << err;
    sim("clock=virtual range=2.4/12@2 ch1=sine:50:1");
    vx::smode = 2;
    vx::triglevel = 0.5f;
    vx::pushkey(anykey);
    vx::pushkeyat(vx::nowus() + 3000000, xkey);
    ASSERT_EQ(vx::scope(), 0);
    EXPECT_EQ(vx::simsweeps(), 3);
    EXPECT_EQ(vx::endedbykey, 1);
    // On the screen: the flat trace of the search the key ended.
    int lo = 255, hi = 0;
    for (int x = 0; x < 639; x++) {
        int y = dot(x, vx::ch1color);
        ASSERT_GE(y, 0) << "column " << x;
        lo = std::min(lo, 286 - y);
        hi = std::max(hi, 286 - y);
    }
    EXPECT_LT(hi - lo, 25) << "the screen shows a triggered sweep";
    // In the file: the second sweep, triggered in column 318.
    ASSERT_TRUE(vx::snapshotflush());
    vxtest::picture pic;
    ASSERT_TRUE(vxtest::readpng("shot.png", &pic));
    auto filedot = [&](int x) {
        for (int y = 29; y < 480; y++)
            if (pic.at(x, y) == vx::ch1color) return 286 - y;
        return -1;
    };
    EXPECT_LE(filedot(317), 153);
    EXPECT_GT(filedot(318), 153);
    vx::displaysetup("none", nullptr, &err);
    std::remove("shot.png");
    wd.leave();
}

// The strip beside the frame shows the measurements of the last completed
// sweep: as in the snapshot's case above, two triggered sweeps of a 1 V,
// 50 Hz sine on the 2.4 V range (53 counts of 2.4/128 V either way: 1.99 V
// peak to peak) and then a search the key ends on the flat trace of the 12
// V range, which is drawn but neither measured nor shown on the strip. A
// new visit starts with no lines until its first completed sweep; with two
// channels the strip has three.
TEST_F(Scope, StripShowsTheLastCompletedSweep) {
    sim("clock=virtual range=2.4/12@2 ch1=sine:50:1");
    vx::smode = 2;
    vx::triglevel = 0.5f;
    vx::pushkey(anykey);
    vx::pushkeyat(vx::nowus() + 3000000, xkey);
    ASSERT_EQ(vx::scope(), 0);
    ASSERT_EQ(vx::endedbykey, 1);
    ASSERT_EQ(vx::graphstriplinecount(), 1);
    const std::string line = vx::graphstripline(0);
    EXPECT_EQ(line.rfind("CH1  Vpp 1.99 V  mean ", 0), 0u) << line;
    EXPECT_NE(line.find("  f 50.0 Hz  duty 50.0 %"), std::string::npos) << line;
    EXPECT_EQ(line, vx::sweepstrip()[0]);

    // The next visit's only sweep is cut short by the key: no lines.
    reset();
    sim("clock=virtual range=2.4 ch1=dc:0");
    vx::smode = 2;
    vx::triglevel = 1.0f;
    const char* old[] = {"left from before"};
    vx::graphstripset(old, 1);
    vx::pushkeys({anykey, xkey});
    ASSERT_EQ(vx::scope(), 0);
    EXPECT_EQ(vx::graphstriplinecount(), 0);

    reset();
    sim("clock=virtual");
    vx::channels = 1;
    vx::pushkey(anykey);
    vx::pushkeyat(vx::nowus() + 1000000, xkey);
    ASSERT_EQ(vx::scope(), 0);
    ASSERT_EQ(vx::graphstriplinecount(), 3);
    EXPECT_EQ(std::string(vx::graphstripline(0)).rfind("CH1  Vpp ", 0), 0u);
    EXPECT_EQ(std::string(vx::graphstripline(1)).rfind("CH2  Vpp ", 0), 0u);
    EXPECT_EQ(std::string(vx::graphstripline(2)).rfind("CH1->CH2  delay ", 0), 0u);
}

// VELLOX_MEASURE's values on the strip, and with VELLOX_MEASURE_STATS their
// table over the visit's sweeps: the count is the visit's completed sweeps,
// and the next visit counts afresh.
TEST_F(Scope, StripShowsTheChosenValuesOrTheirStatistics) {
    std::string err;
    ASSERT_TRUE(vx::measuresetup("freq,rise", nullptr, &err)) << err;
    sim("clock=virtual range=6 ch1=sine:50:4 ch2=square:80:2.5");
    vx::channels = 1;
    vx::pushkey(anykey);
    vx::pushkeyat(vx::nowus() + 1000000, xkey);
    ASSERT_EQ(vx::scope(), 0);
    ASSERT_EQ(vx::graphstriplinecount(), 2);
    EXPECT_EQ(std::string(vx::graphstripline(0)).rfind("CH1  f 50.0 Hz  rise ", 0), 0u)
        << vx::graphstripline(0);
    EXPECT_EQ(std::string(vx::graphstripline(1)), "CH2  f 80.0 Hz  rise < 200 us");

    for (int visit = 0; visit < 2; ++visit) {
        reset();
        ASSERT_TRUE(vx::measuresetup("freq,rise", "1", &err)) << err;
        sim("clock=virtual range=6 ch1=sine:50:4 ch2=square:80:2.5");
        vx::channels = 1;
        vx::pushkey(anykey);
        vx::pushkeyat(vx::nowus() + 1000000, xkey);
        ASSERT_EQ(vx::scope(), 0);
        const int sweeps = vx::sweepstats()->sweeps;
        ASSERT_GT(sweeps, 1);
        EXPECT_EQ(sweeps, vx::simsweeps() - (vx::endedbykey ? 1 : 0));
        ASSERT_EQ(vx::graphstriplinecount(), 5);
        EXPECT_EQ(std::string(vx::graphstripline(0)).rfind("              now        min", 0), 0u);
        const std::string f = vx::graphstripline(1), rise = vx::graphstripline(4);
        EXPECT_EQ(f.rfind("CH1 f         50.0 Hz    ", 0), 0u) << f;
        EXPECT_EQ(f.substr(f.size() - std::to_string(sweeps).size()), std::to_string(sweeps)) << f;
        // Channel 2's rise is a bound every sweep: counted apart.
        EXPECT_EQ(rise.rfind("CH2 rise      < 200 us   --         --", 0), 0u) << rise;
        EXPECT_EQ(rise.substr(rise.find_last_of(' ') + 1), "0/" + std::to_string(sweeps)) << rise;
    }
}

// The terminal picture of real sweeps: the simulated unit's sine on channel
// 1 and square wave on channel 2, whose levels lie along grid lines. Every
// cell that holds dots of one channel only shows that channel's colour, one
// that holds both shows one of them, and the grid's colour is left to cells
// without dots. The sizes split the frame into whole pixels a dot.
TEST_F(Scope, TerminalCellsShowEachTraceInItsColour) {
    sim("clock=virtual range=6 dual=1 ch1=sine:50:4 ch2=square:80:2.5");
    vx::channels = 1;
    vx::gridcolor = 7;
    vx::ch1color = 14;
    vx::ch2color = 13;
    vx::pushkey(anykey);
    vx::pushkeyat(vx::nowus() + 1000000, xkey);
    ASSERT_EQ(vx::scope(), 0);
    ASSERT_GT(vx::simsweeps(), 1);
    const uint8_t* frame = vx::graphframe();
    const uint8_t* kinds = vx::graphkinds();
    const std::pair<int, int> sizes[] = {{80, 24}, {160, 60}, {80, 30}};
    static vx::braillecell cells[vx::braillemaxcols * vx::braillemaxrows];
    for (const auto& [cols, rows] : sizes) {
        SCOPED_TRACE(testing::Message() << cols << "x" << rows);
        vx::braillemap(frame, cols, rows, cells, kinds);
        std::vector<int> has(size_t(cols * rows), 0);  // bit 0 channel 1, bit 1 channel 2
        int mixed = 0;
        for (int y = 29; y < vx::graphheight; y++)
            for (int x = 0; x < vx::graphwidth; x++) {
                int c = frame[y * vx::graphwidth + x];
                if (kinds[y * vx::graphwidth + x] != vx::pixdot || (c != 14 && c != 13)) continue;
                has[size_t(y * rows / vx::graphheight * cols + x * cols / vx::graphwidth)] |=
                    c == 14 ? 1 : 2;
            }
        for (int i = 0; i < cols * rows; i++) {
            int want = has[size_t(i)] == 1 ? 14 : has[size_t(i)] == 2 ? 13 : -1;
            if (has[size_t(i)] == 3) {
                ++mixed;
                EXPECT_TRUE(cells[i].color == 14 || cells[i].color == 13) << "cell " << i;
            } else if (want >= 0) {
                ASSERT_EQ(cells[i].color, want) << "cell " << i % cols << "," << i / cols;
            } else if (cells[i].dots != 0 && i >= cols * 2) {
                EXPECT_EQ(cells[i].color, 7) << "cell " << i % cols << "," << i / cols;
            }
        }
        EXPECT_LT(mixed, cols * rows / 20);
    }
}

// The title and the status line come out as characters in the rows nearest
// their places, and nothing of their pixels is left as braille.
TEST_F(Scope, TerminalPicturePrintsTitleAndStatusLine) {
    sim("clock=virtual range=6");
    vx::pushkeys({anykey, xkey});
    ASSERT_EQ(vx::scope(), 0);
    static vx::termcell out[vx::braillemaxcols * vx::braillemaxrows];
    vx::termpicture(vx::graphframe(), vx::graphkinds(), 80, 25, true, out);
    auto row = [&](int r) {
        std::string t;
        for (int c = 0; c < 80; c++) {
            uint32_t ch = out[r * 80 + c].ch;
            t += ch < 0x80 ? char(ch) : '#';
        }
        return t;
    };
    EXPECT_EQ(row(0), std::string(32, ' ') + "TARVONIC VELLOX" + std::string(33, ' '));
    std::string status = row(1);
    EXPECT_EQ(status.substr(18, 43), "MODE cont  X:  4.000 ms/div  Y:  1.50 V/div");
    EXPECT_EQ(out[1 * 80 + 18].color, 15);
}

TEST_F(Scope, RangeUnchangedKeepsLowerCaseStatusLine) {
    sim("clock=virtual range=6 ch1=sine:200:2");
    vx::pushkey(anykey);
    vx::pushkeyat(vx::nowus() + 2000000, xkey);
    ASSERT_EQ(vx::scope(), 0);
    EXPECT_GT(vx::simsweeps(), 3);
    std::vector<int> got = band();  // before the reference redraws the frame
    EXPECT_EQ(got, wantband(259, 147, "MODE cont  X:  4.000 ms/div  Y:  1.50 V/div"));
}

TEST_F(Scope, GraphicsErrors) {
    struct {
        int readyerr, initerr;
    } cases[] = {{vx::grnotready, 0}, {0, vx::grnodisplay}, {0, vx::grinvalidmode}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.readyerr << " " << c.initerr);
        reset();
        sim("clock=virtual range=12 ch1=dc:0");
        vx::graphforcefail(c.readyerr, c.initerr);
        vx::pushkeys({anykey, xkey});
        EXPECT_EQ(vx::scope(), 0);
        EXPECT_FALSE(vx::graphopen());
        EXPECT_EQ(vx::keysleft(), 0);
        EXPECT_EQ(vx::simsweeps(), 0);
        // Set-up ran first: the range is read even when graphics fails.
        EXPECT_FLOAT_EQ(vx::voltrange, 12.0f);
        int code = c.readyerr < 0 ? c.readyerr : c.initerr;
        std::string msg = std::string("graphics error: ") + vx::grapherrormsg(code);
        std::string text = vx::screentext();
        size_t at = text.find(msg);
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_NE(text.find("press any key", at), std::string::npos) << text;
    }
}

// A presenter whose device goes away under the picture at a time.
uint64_t fakelostat = 0;
int fakestops = 0;
bool fakestart(std::string*) { return true; }
void fakeshow(const uint8_t*) {}
bool fakepump() {
    if (vx::nowus() >= fakelostat) vx::presenterlost("the display server went away");
    return false;
}
void fakestop() { ++fakestops; }
const vx::presenter fakerow = {"fake", fakestart, fakeshow, fakepump, fakestop};

// The screen of the picture gone (its display server ended): the scope ends
// with the reason and a key, in continuous mode after the sweep under way,
// in single mode instead of holding the sweep.
TEST_F(Scope, PictureLostEndsWithTheReason) {
    for (int16_t mode : {int16_t{0}, int16_t{1}}) {
        SCOPED_TRACE(mode == 0 ? "continuous" : "single");
        reset();
        sim("clock=virtual range=12 ch1=dc:1");
        vx::addpresenter(&fakerow);
        std::string err;
        ASSERT_TRUE(vx::displaysetup("fake", nullptr, &err)) << err;
        fakestops = 0;
        vx::smode = mode;
        // Lost a second into the continuous sweeps, or during the single
        // sweep; the key for the message comes at four seconds.
        const uint64_t t0 = vx::nowus();
        fakelostat = mode == 0 ? t0 + 1000000 : t0;
        vx::pushkey(anykey);
        vx::pushkeyat(t0 + 4000000, xkey);
        ASSERT_EQ(vx::scope(), 0);
        EXPECT_GE(vx::nowus(), t0 + 4000000);
        EXPECT_FALSE(vx::graphopen());
        EXPECT_EQ(vx::keysleft(), 0);
        EXPECT_EQ(fakestops, 1);
        std::string text = vx::screentext();
        size_t at = text.find("graphics error: fake: the display server went away");
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_NE(text.find("press any key", at), std::string::npos) << text;
        // Continuous sweeps stop with the picture: none after the second.
        if (mode == 0) EXPECT_LE(vx::simsweeps(), 12);
        else EXPECT_EQ(vx::simsweeps(), 1);
        ASSERT_TRUE(vx::displaysetup("none", nullptr, &err));
    }
}

TEST_F(Scope, DataUnderrun) {
    const char* faults[] = {"fault=stall:100", "fault=noready"};
    const char* msg = "Data Underrun Error reduce acquistion rate - press any key";
    for (const char* f : faults) {
        SCOPED_TRACE(f);
        for (bool withkey : {false, true}) {
            reset();
            sim(std::string("clock=virtual range=12 ch1=dc:1 ") + f);
            for (int i = 0; i < 1024; i++) vx::buf[i] = static_cast<uint8_t>(i * 7);
            vx::pushkey(anykey);
            if (withkey) {
                vx::pushkey(xkey);
                EXPECT_EQ(vx::scope(), -1);
                EXPECT_EQ(vx::keysleft(), 0);
            } else {
                // The key wait comes after graphics has closed and the
                // message is on the text screen.
                EXPECT_THROW(vx::scope(), vx::outofkeys);
            }
            EXPECT_FALSE(vx::graphopen());
            EXPECT_NE(vx::screentext().find(msg), std::string::npos) << vx::screentext();
            bool same = true;
            for (int i = 0; i < 1024; i++) same = same && vx::buf[i] == static_cast<uint8_t>(i * 7);
            EXPECT_TRUE(same) << "the display copy changed";
        }
    }
}

}  // namespace
