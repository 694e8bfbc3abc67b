// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated unit driven through portout/portin the way the PC's side of
// the protocol drives a box: start pulses, the status byte, the control
// word, single conversions and sweeps. The PC side here is written from the
// protocol's description, so that it checks the unit rather than mirrors it.
#include "platform/unit/sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/process/clock.h"
#include "platform/unit/port.h"
#include "platform/unit/unit.h"
#include "tests/support/fresh.h"

namespace {

constexpr int dport = 0x278;
constexpr int sport = 0x279;
constexpr int hs = 0x08;       // handshake, status bit 3
constexpr int ready = 0x10;    // status bit 4
constexpr int nowait = 40000;  // more reads than any answer may take here

// The decode table as the protocol describes it: in each nibble the two
// upper bits exchanged, the one that moves down inverted.
int decode(int i) {
    int r = i & 0x33;
    r |= (i & 0x40) << 1;   // bit 7 = bit 6
    r |= (~i & 0x80) >> 1;  // bit 6 = NOT bit 7
    r |= (i & 0x04) << 1;   // bit 3 = bit 2
    r |= (~i & 0x08) >> 1;  // bit 2 = NOT bit 3
    return r;
}

int assemble(int first, int second) { return decode((first >> 4 & 0x0F) | (second & 0xF0)); }

void out(int v) { vx::portout(dport, v); }
int in() { return vx::portin(sport); }

// Reads until the handshake bit has the wanted level; the status value of
// that read, or -1 after limit reads.
int waitfor(bool low, int limit = nowait) {
    for (int n = 0; n < limit; ++n) {
        int s = in();
        if (((s & hs) == 0) == low) return s;
    }
    return -1;
}

void pulse(int low, int high) {
    out(low);
    vx::delay(100);
    out(high);
}

int statusbyte() {
    pulse(0xD0, 0xF0);
    vx::delay(5);
    return decode(in());
}

// Nine bits, least significant first, each clocked with the strobe and
// answered on the handshake. False when the unit stopped answering.
bool sendword(unsigned word) {
    for (int b = 0; b < 9; ++b) {
        if (word >> b & 1) {
            out(0xF0);
            out(0x70);
        } else {
            out(0xE0);
            out(0x60);
        }
        if (waitfor(true) < 0) return false;
        out(0xF0);
        if (waitfor(false) < 0) return false;
    }
    out(0xF0);
    return true;
}

bool configure(unsigned word) {
    statusbyte();
    return sendword(word);
}

// A single conversion of channel ch: the nibble comes from the read after
// the one that saw the handshake low. -1 when the unit did not answer.
int single(int ch) {
    int base = ch == 2 ? 0xC8 : 0xC0;
    pulse(base, base | 0x20);
    vx::delay(1);
    int req = (base | 0x20) & 0x7F;
    out(req);
    if (waitfor(true) < 0) return -1;
    int first = in();
    out(req | 0x80);
    if (waitfor(false) < 0) return -1;
    out(req);
    if (waitfor(true) < 0) return -1;
    int second = in();
    out(req | 0x80);
    return assemble(first, second);
}

// Start pulse of a sweep; true when the ready bit came.
bool startsweep() {
    pulse(0xDF, 0xFF);
    for (int n = 0; n < nowait; ++n)
        if (in() & ready) return true;
    return false;
}

// One sample of block capture: the nibbles come from the reads that saw
// the handshake low. -1 when the first request went unanswered for the
// link's 32766 reads.
int sample() {
    out(0x7F);
    int first = waitfor(true, 32766);
    if (first < 0) return -1;
    out(0xFF);
    if (waitfor(false) < 0) return -1;
    out(0x77);
    int second = waitfor(true);
    if (second < 0) return -1;
    out(0xFF);
    if (waitfor(false) < 0) return -1;
    return assemble(first, second);
}

class Sim : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::fresh();
        use("");
    }
    void use(const std::string& extra) {
        std::string err;
        ASSERT_TRUE(vx::simconfigure(("clock=virtual " + extra).c_str(), &err)) << err;
    }
};

// ---- wiring ----------------------------------------------------------------

TEST_F(Sim, EveryValueSurvivesTheWiringAndTheDecodeTable) {
    for (int v = 0; v < 256; ++v) {
        uint8_t lo = vx::simnibble(v & 0xF), hi = vx::simnibble(v >> 4);
        EXPECT_EQ(lo & 0x0F, 0);
        EXPECT_EQ(hi & 0x0F, 0);
        EXPECT_EQ(assemble(lo, hi), v) << "value " << v;
    }
}

TEST_F(Sim, StatusByteForEachRangeAndChannelSetting) {
    struct row {
        const char* words;
        int statusbyte;  // decoded
        int lowbits;     // raw status bits 0..2
    };
    const row rows[] = {
        {"range=12", 0xFB, 7},
        {"range=6", 0xDB, 7},
        {"range=2.4", 0xEB, 7},
        {"range=0", 0xCB, 7},
        {"range=12 dual=0", 0x3B, 7},
        {"range=6 dual=0", 0x1B, 7},
        {"range=2.4 dual=0 lowbits=0", 0x20, 0},
        {"range=0 dual=0 lowbits=0", 0x00, 0},
        {"range=12 lowbits=0", 0xF0, 0},
    };
    for (const row& r : rows) {
        use(r.words);
        pulse(0xD0, 0xF0);
        vx::delay(5);
        int raw = in();
        EXPECT_EQ(raw & 0x07, r.lowbits) << r.words;
        EXPECT_EQ(raw & hs, hs) << r.words << ": idle handshake reads 1";
        EXPECT_EQ(decode(raw), r.statusbyte) << r.words;
        EXPECT_EQ(vx::simstatusbyte(), r.statusbyte) << r.words;
    }
}

TEST_F(Sim, IdleBeforeAnyPulse) {
    EXPECT_EQ(in() & (hs | ready), hs);
    EXPECT_EQ(vx::simstatusreads(), 0);
    EXPECT_EQ(vx::simsweeps(), 0);
}

TEST_F(Sim, RangeSwitchesAfterItsSweeps) {
    use("range=12/6@2");
    std::vector<int> codes;
    codes.push_back(statusbyte() & 0x30);
    for (int s = 0; s < 4; ++s) {
        startsweep();
        codes.push_back(statusbyte() & 0x30);
    }
    EXPECT_EQ(codes, (std::vector<int>{0x30, 0x30, 0x30, 0x10, 0x10}));
}

// ---- control word -------------------------------------------------------------

TEST_F(Sim, ControlWordIsReceivedBitByBit) {
    struct row {
        unsigned word;
        int count;
        bool dual;
        int period;
    };
    const row rows[] = {
        {167, 167, false, 100}, {0x100 | 167, 167, true, 100}, {0, 0, false, 267},
        {0x1FF, 255, true, 12}, {247, 247, false, 20},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.word);
        use("");
        ASSERT_TRUE(configure(r.word));
        EXPECT_EQ(vx::simcontrolwords(), 1);
        EXPECT_EQ(vx::simcontrolcount(), r.count);
        EXPECT_EQ(vx::simdualflag(), r.dual);
        EXPECT_EQ(vx::simperiod(), r.period);
    }
}

TEST_F(Sim, HandshakeFollowsTheStrobeDuringTheControlWord) {
    statusbyte();
    out(0xF0);
    EXPECT_EQ(in() & hs, hs);
    out(0x70);  // strobe falls with a 1-bit
    EXPECT_EQ(in() & hs, 0);
    EXPECT_EQ(in() & hs, 0) << "the answer holds while the strobe is low";
    out(0xF0);
    EXPECT_EQ(in() & hs, hs);
}

TEST_F(Sim, PartialWordKeepsTheLastOneAndSweepsKeepIt) {
    use("strict=0");
    ASSERT_TRUE(configure(0x100 | 200));
    statusbyte();
    for (int b = 0; b < 5; ++b) {  // cut short by the next start pulse
        out(0xE0);
        out(0x60);
        waitfor(true);
        out(0xF0);
        waitfor(false);
    }
    startsweep();
    EXPECT_EQ(vx::simcontrolwords(), 1);
    EXPECT_EQ(vx::simcontrolcount(), 200);
    EXPECT_TRUE(vx::simdualflag());
    ASSERT_EQ(vx::simdeparturecount(), 1);
    EXPECT_STREQ(vx::simdepartureat(0).what, "control word cut short after 5 of its 9 bits");
    vx::simdepartureclear();
}

TEST_F(Sim, PowerUpControlWordIsOneChannelAt100us) {
    EXPECT_EQ(vx::simperiod(), 100);
    EXPECT_FALSE(vx::simdualflag());
}

// ---- single conversions ----------------------------------------------------------

TEST_F(Sim, SingleConversionOfDcOnEachRange) {
    struct row {
        const char* words;
        int ch1, ch2;
    };
    const row rows[] = {
        {"range=6 ch1=dc:0 ch2=dc:3", 127, 191},
        {"range=6 ch1=dc:-3 ch2=dc:-2", 63, 84},   // -42.67 rounds to -43
        {"range=12 ch1=dc:6 ch2=dc:-12", 191, 0},  // -128 from 127 clamps to 0
        {"range=2.4 ch1=dc:1.2 ch2=dc:2.4", 191, 255},
        {"range=0 ch1=dc:1.2 ch2=dc:-0.6", 191, 95},  // code 0 converts on 2.4 V
        {"range=12 ch1=dc:50 ch2=dc:-50", 255, 0},
        {"range=6 ch1=dc:0.02 ch2=dc:-0.02", 127, 127},
    };
    for (const row& r : rows) {
        use(r.words);
        EXPECT_EQ(single(1), r.ch1) << r.words;
        EXPECT_EQ(single(2), r.ch2) << r.words;
    }
    EXPECT_EQ(vx::simsingles(), 2);
}

TEST_F(Sim, SingleConversionNibbleOutlastsTheHandshake) {
    use("ch1=dc:3");  // 191 = 0xBF
    pulse(0xC0, 0xE0);
    vx::delay(1);
    out(0x60);
    int low = waitfor(true);
    ASSERT_GE(low, 0);
    EXPECT_EQ(in() & 0xF0, low & 0xF0);
    out(0xE0);
    int up = waitfor(false);
    ASSERT_GE(up, 0);
    EXPECT_EQ(up & 0xF0, low & 0xF0) << "nibble still there with the handshake back at 1";
    EXPECT_EQ(in() & 0xF0, low & 0xF0);
}

TEST_F(Sim, SingleConversionFollowsTheInputInTime) {
    use("ch1=saw:10:5");  // one ramp per 100 ms
    int a = single(1);
    vx::delay(20);
    int b = single(1);
    EXPECT_GT(b, a) << "a rising ramp read later reads higher";
}

// ---- sweeps ------------------------------------------------------------------------

TEST_F(Sim, SweepReadyBitAndSamplesInTime) {
    use("ch1=saw:100:5");
    ASSERT_TRUE(configure(167));
    ASSERT_TRUE(startsweep());
    uint64_t t0 = vx::simsweepstart();
    for (int n = 0; n < 20; ++n) {
        out(0x7F);
        int first = waitfor(true, 32766);
        ASSERT_GE(first, 0) << "sample " << n;
        EXPECT_GE(vx::nowus(), t0 + static_cast<uint64_t>(n) * 100)
            << "answered before its conversion";
        out(0xFF);
        ASSERT_GE(waitfor(false), 0);
        out(0x77);
        int second = waitfor(true);
        ASSERT_GE(second, 0);
        out(0xFF);
        ASSERT_GE(waitfor(false), 0);
        EXPECT_EQ(assemble(first, second), vx::simsweepsample(static_cast<uint64_t>(n)))
            << "sample " << n;
        EXPECT_EQ(vx::simsweepsample(static_cast<uint64_t>(n)),
                  vx::simconvert(1, t0 + static_cast<uint64_t>(n) * 100));
    }
    EXPECT_EQ(vx::simsampleshanded(), 20u);
    EXPECT_FALSE(vx::simstopped());
}

TEST_F(Sim, WaitingRequestIsAnsweredWhenItsSampleIsConverted) {
    use("iocost=1");
    ASSERT_TRUE(configure(167));
    ASSERT_TRUE(startsweep());
    ASSERT_GE(sample(), 0);  // sample 0 is converted at once
    out(0x7F);
    int reads = 0;
    while (reads < 1000 && (in() & hs)) ++reads;
    // Sample 1 is due 100 us after the pulse; each access takes 1 us.
    EXPECT_GT(reads, 80);
    EXPECT_LT(reads, 100);
}

TEST_F(Sim, TwoChannelSweepAlternatesChannelOneFirst) {
    use("ch1=dc:3 ch2=dc:-3");
    ASSERT_TRUE(configure(0x100 | 167));
    ASSERT_TRUE(startsweep());
    std::vector<int> got;
    for (int n = 0; n < 6; ++n) got.push_back(sample());
    EXPECT_EQ(got, (std::vector<int>{191, 63, 191, 63, 191, 63}));
}

TEST_F(Sim, FallingBehindTheFifoStopsTheSweep) {
    struct row {
        const char* words;
        unsigned word;
        int samples;    // samples the PC tries to read
        bool overruns;  // whether the unit must stop answering
    };
    const row rows[] = {
        {"iocost=1", 247, 641, false},            // 8 us per sample at 20 us
        {"iocost=3", 247, 641, true},             // 24 us per sample at 20 us
        {"iocost=3", 0x100 | 247, 641, true},     // the same with two channels
        {"iocost=3", 237, 641, false},            // 30 us is slow enough
        {"iocost=3 fifo=1000", 247, 641, false},  // a deep FIFO absorbs it
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.words);
        use(r.words);
        ASSERT_TRUE(configure(r.word));
        ASSERT_TRUE(startsweep());
        int got = 0;
        while (got < r.samples && sample() >= 0) ++got;
        EXPECT_EQ(got < r.samples, r.overruns) << got << " samples";
        EXPECT_EQ(vx::simstopped(), r.overruns);
    }
}

TEST_F(Sim, FifoHoldsExactlyItsDepth) {
    // Period 100: after sample 0 is handed over, wait until k more samples
    // are converted, then see whether the unit still answers.
    for (int held : {3, 4, 5}) {
        use("fifo=4");
        ASSERT_TRUE(configure(167));
        ASSERT_TRUE(startsweep());
        ASSERT_GE(sample(), 0);
        uint64_t due = vx::simsweepstart() + static_cast<uint64_t>(held) * 100;
        while (vx::nowus() < due) in();
        EXPECT_EQ(sample() >= 0, held <= 4) << held << " converted samples waiting";
    }
}

TEST_F(Sim, StoppedSweepAnswersAgainAfterTheNextPulse) {
    use("fault=stall:3");
    ASSERT_TRUE(configure(167));
    for (int sweep = 0; sweep < 2; ++sweep) {
        ASSERT_TRUE(startsweep());
        for (int n = 0; n < 3; ++n) EXPECT_GE(sample(), 0) << "sweep " << sweep << " sample " << n;
        EXPECT_EQ(sample(), -1);
        EXPECT_TRUE(vx::simstopped());
    }
    EXPECT_EQ(vx::simsweeps(), 2);
}

// ---- faults ------------------------------------------------------------------------

TEST_F(Sim, DeadUnitAnswersNothing) {
    use("fault=dead range=12");
    EXPECT_EQ(statusbyte(), 0x0B) << "nibble 0, idle handshake, reserved bits";
    EXPECT_FALSE(sendword(167));
    EXPECT_FALSE(startsweep());
    EXPECT_EQ(sample(), -1);
    EXPECT_EQ(single(1), -1);
    EXPECT_EQ(vx::simcontrolwords(), 0);
}

TEST_F(Sim, NoReadyUnitSetsUpButNeverSweeps) {
    use("fault=noready range=12 ch1=dc:6 strict=0");
    EXPECT_EQ(statusbyte(), 0xFB);
    EXPECT_TRUE(sendword(167));
    EXPECT_FALSE(startsweep());
    EXPECT_EQ(single(1), 191);
    // A PC that asks for a sample all the same gets no answer.
    ASSERT_TRUE(startsweep() == false);
    EXPECT_EQ(sample(), -1);
    EXPECT_EQ(vx::simdeparturecount(), 1) << "a request with no sweep under way";
    vx::simdepartureclear();
}

// ---- departures from the protocol -------------------------------------------------

// What the PC does against the protocol, the words the record must hold,
// and what the unit does with it when not strict.
struct departcase {
    const char* what;
    const char* words;
    void (*act)();
    const char* said;    // part of the first departure's text
    bool (*followed)();  // the unit's behaviour, not strict
};

int nibbleof(int status) { return assemble(status, status) & 0x0F; }

const departcase departcases[] = {
    {"short start pulse", "",
     [] {
         out(0xD0);
         vx::delay(50);
         out(0xF0);
         vx::delay(5);
     },
     "start pulse 0xD0 held 50001 us, under 100 ms: not taken",
     [] { return vx::simstatusreads() == 0 && decode(in()) == 0x0B; }},
    {"pulse byte of no exchange", "", [] { pulse(0x90, 0xB0); },
     "start pulse 0x90, which starts no exchange",
     [] { return vx::simstatusreads() == 0 && vx::simsweeps() == 0; }},
    {"pulse ended by another byte", "", [] { pulse(0xD0, 0xFF); },
     "start pulse 0xD0 ended with 0xFF (want 0xF0)",
     [] {
         vx::delay(5);
         return vx::simstatusreads() == 1 && decode(in()) == 0xDB;
     }},
    {"status read too soon", "",
     [] {
         pulse(0xD0, 0xF0);
         in();
     },
     "status read 1 us after its start pulse, before the unit shows it (1 ms)",
     [] { return decode(vx::simtraceat(vx::simtracecount() - 1).value) == 0x0B; }},
    {"set-up without its 5 ms wait", "",
     [] {
         pulse(0xD0, 0xF0);
         vx::delay(1);
         in();
         sendword(200);
     },
     "control word sent without a status read 5 ms after its start pulse",
     [] { return vx::simcontrolwords() == 1 && vx::simcontrolcount() == 200; }},
    {"bit without its set-up write", "",
     [] {
         statusbyte();
         out(0x60);  // a 0-bit clocked straight after 0xF0
         waitfor(true);
         out(0xF0);
         waitfor(false);
         sendword(0xFF);  // the remaining eight bits, all 1
     },
     "control-word bit 0 clocked with 0x60 after 0xF0",
     [] { return vx::simcontrolcount() == 0xFE && vx::simdualflag(); }},
    {"release other than 0xF0", "",
     [] {
         statusbyte();
         out(0xE0);
         out(0x60);
         waitfor(true);
         out(0xE0);
         waitfor(false);
     },
     "control-word release 0xE0 (want 0xF0)", [] { return (in() & hs) != 0; }},
    {"tenth bit", "",
     [] {
         configure(167);
         out(0xF0);
         out(0x70);
     },
     "a tenth control-word bit (0x70)",
     [] { return waitfor(true, 1000) == -1 && vx::simcontrolcount() == 167; }},
    {"two channels asked of a one-channel unit", "dual=0 ch1=dc:3 ch2=dc:-3",
     [] { configure(0x100 | 167); }, "two-channel flag sent to a unit without a second channel",
     [] {
         if (vx::simdualflag() || !startsweep()) return false;
         return sample() == 191 && sample() == 191;
     }},
    {"conversion request naming the other channel", "ch1=dc:3 ch2=dc:-3",
     [] {
         pulse(0xC0, 0xE0);
         vx::delay(1);
         out(0x68);
     },
     "request 0x68 in a channel-1 conversion (want 0x60)",
     [] {
         int first = waitfor(true);
         return first >= 0 && nibbleof(in()) == (191 & 0x0F);
     }},
    {"conversion asked for too soon", "ch2=dc:-3",
     [] {
         pulse(0xC8, 0xE8);
         out(0x68);
     },
     "conversion asked for 1 us after its start pulse, before 1 ms",
     [] { return waitfor(true) >= 0 && nibbleof(in()) == (63 & 0x0F); }},
    {"sweep request with other bits wrong", "ch1=dc:3",
     [] {
         configure(167);
         startsweep();
         out(0x7E);
     },
     "sweep request 0x7E for sample 0 (want 0x7F or 0x77)",
     [] {
         int s = waitfor(true);
         return s >= 0 && nibbleof(s) == (191 & 0x0F);
     }},
    {"high nibble first", "ch1=dc:3",
     [] {
         configure(167);
         startsweep();
         out(0x77);
     },
     "high nibble of sample 0 asked for before its low nibble",
     [] {
         int s = waitfor(true);
         return s >= 0 && nibbleof(s) == (191 >> 4);
     }},
    {"sweep release other than 0xFF", "",
     [] {
         configure(167);
         startsweep();
         out(0x7F);
         waitfor(true);
         out(0xF7);
     },
     "sweep release 0xF7 (want 0xFF)", [] { return (in() & hs) != 0; }},
};

TEST_F(Sim, DeparturesAreRecordedAndAStrictUnitFallsSilent) {
    for (const auto& c : departcases) {
        SCOPED_TRACE(c.what);
        use(std::string(c.words) + " strict=0");
        c.act();
        ASSERT_GE(vx::simdeparturecount(), 1);
        EXPECT_NE(std::string(vx::simdepartureat(0).what).find(c.said), std::string::npos)
            << vx::simdepartureat(0).what;
        EXPECT_GT(vx::simdepartureat(0).us, 0u);
        EXPECT_FALSE(vx::simsilent());
        EXPECT_TRUE(c.followed()) << "not what the unit's firmware does";
        vx::simdepartureclear();

        use(std::string(c.words) + " strict=1");
        c.act();
        ASSERT_GE(vx::simdeparturecount(), 1);
        EXPECT_TRUE(vx::simsilent());
        EXPECT_EQ(statusbyte(), 0x0B) << "a silent unit still answers";
        EXPECT_FALSE(startsweep());
        EXPECT_EQ(single(1), -1);
        vx::simdepartureclear();
    }
}

TEST_F(Sim, DepartureReportNamesTheFirstAndCountsTheRest) {
    EXPECT_EQ(vx::simdeparturereport(), nullptr);
    use("strict=0");
    vx::delay(2500);
    pulse(0x90, 0xB0);
    pulse(0x91, 0xB1);
    EXPECT_STREQ(vx::simdeparturereport(),
                 "simulated unit: departure from the protocol at 2.600001 s: "
                 "start pulse 0x90, which starts no exchange (and 1 more)");
    ASSERT_EQ(vx::simdeparturecount(), 2);
    EXPECT_STREQ(vx::simdepartureat(1).what, "start pulse 0x91, which starts no exchange");
    vx::simdepartureclear();
}

// The tests' listener turns strictness on for every configuration that does
// not name it, and a protocol followed to the letter leaves no record.
TEST_F(Sim, UnitIsStrictUnlessTheListSaysOtherwiseAndTheProtocolLeavesNoRecord) {
    EXPECT_TRUE(vx::simsettings().strict);
    use("strict=0");
    EXPECT_FALSE(vx::simsettings().strict);
    use("dual=1");
    ASSERT_TRUE(configure(0x100 | 167));
    ASSERT_TRUE(startsweep());
    for (int n = 0; n < 8; ++n) ASSERT_GE(sample(), 0);
    EXPECT_GE(single(1), 0);
    EXPECT_GE(single(2), 0);
    EXPECT_EQ(vx::simdeparturecount(), 0) << vx::simdeparturereport();
}

// ---- time ----------------------------------------------------------------------------

TEST_F(Sim, EveryAccessAdvancesTheVirtualClockByIocost) {
    for (int cost : {1, 3, 100}) {
        use("iocost=" + std::to_string(cost));
        uint64_t t = vx::nowus();
        for (int n = 0; n < 5; ++n) {
            out(0xFF);
            in();
        }
        EXPECT_EQ(vx::nowus() - t, 10u * static_cast<uint64_t>(cost));
    }
}

// The accesses' time is waited for once it runs more than 200 us ahead of
// the clock: 50 accesses of 20 us take at least 1000 us less that lead.
TEST_F(Sim, RealClockAccessTakesAtLeastIocost) {
    use("clock=real iocost=20");
    EXPECT_FALSE(vx::virtualclock());
    uint64_t t = vx::nowus();
    for (int n = 0; n < 50; ++n) in();
    EXPECT_GE(vx::nowus() - t, 1000u - 200u);
    for (int n = 0; n < 50; ++n) in();
    EXPECT_GE(vx::nowus() - t, 2000u - 200u);
}

// The unit runs in the PC's process: a pause of the whole process (the
// operating system scheduling something else) stops the box's schedule
// too, on the real clock, unless pauses=overrun asks for a real box's FIFO.
// On the virtual clock the same pause always overruns. The real clock is a
// machine of the test's own (its clock moves a microsecond at every look),
// so that the one pause is the one the hook delivers, 3 ms (30 sample
// periods) at an access, and no pause of the machine that runs the test
// overruns the FIFO before it.
uint64_t machineus = 0;
uint64_t look() { return ++machineus; }
void sleepfor(uint64_t us) { machineus += us; }
uint64_t pauseus = 0;  // delivered at the next access, once
uint64_t pauseonce(vx::simmoment at) {
    if (at != vx::simmoment::access) return 0;
    const uint64_t us = pauseus;
    pauseus = 0;
    return us;
}

TEST_F(Sim, ProcessPauseIsForgivenOnlyOnTheRealClockWhenAsked) {
    const struct {
        const char* words;
        bool answered;
    } rows[] = {
        {"clock=real", true},
        {"clock=real pauses=forgive", true},
        {"clock=real pauses=overrun", false},
        {"clock=virtual", false},
        {"clock=virtual pauses=forgive", false},
    };
    machineus = 1000000;
    vx::setmachineclock(look, sleepfor);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.words);
        use(r.words);
        ASSERT_TRUE(configure(167));
        ASSERT_TRUE(startsweep());
        for (int n = 0; n < 5; ++n) ASSERT_GE(sample(), 0);
        pauseus = 3000;
        vx::simsetpausehook(pauseonce);
        EXPECT_EQ(sample() >= 0, r.answered);
        vx::simsetpausehook(nullptr);
        EXPECT_EQ(pauseus, 0u) << "the pause was not delivered";
        EXPECT_EQ(vx::simstopped(), !r.answered);
    }
    vx::setmachineclock(nullptr, nullptr);
}

// On the real clock the unit waits for a sample that is not yet converted,
// and for the time its accesses take, by sleeping rather than spinning on the
// clock: a capture that polls for every sample as soon as it may leaves the
// CPU idle most of its time. 200 samples at 267 us are 53 ms; a spinning
// unit would use all of it.
TEST_F(Sim, WaitsOnTheRealClockSleepRatherThanSpin) {
    use("clock=real fifo=65536");
    ASSERT_TRUE(configure(0));  // 267 us
    ASSERT_TRUE(startsweep());
    timespec c0{}, c1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
    uint64_t t0 = vx::nowus();
    for (int n = 0; n < 200; ++n) ASSERT_GE(sample(), 0) << "sample " << n;
    uint64_t wall = vx::nowus() - t0;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
    double cpu = double(c1.tv_sec - c0.tv_sec) * 1e6 + double(c1.tv_nsec - c0.tv_nsec) / 1e3;
    // Sample 199 falls due 199 periods after the sweep's start.
    EXPECT_GE(vx::nowus() - vx::simsweepstart(), 199u * 267)
        << "the samples came faster than the unit converts them";
    EXPECT_LT(cpu, 0.5 * double(wall)) << "CPU " << cpu << " us in " << wall << " us";
}

// A pause forgiven between the two nibbles of a sample moves the schedule
// on, but the sample whose low nibble went out keeps its high nibble: the
// PC gets it at once and whole, not a later conversion's half.
TEST_F(Sim, PauseBetweenNibblesKeepsTheSampleWhole) {
    use("clock=real range=6 ch1=sine:50:4");
    ASSERT_TRUE(configure(167));
    ASSERT_TRUE(startsweep());
    for (int n = 0; n < 5; ++n) ASSERT_GE(sample(), 0);
    out(0x7F);
    int first = waitfor(true, 32766);
    ASSERT_GE(first, 0);
    int whole = vx::simsweepsample(5);
    out(0xFF);
    ASSERT_GE(waitfor(false), 0);
    vx::delay(3);  // 30 periods: forgiven, the schedule moves on
    out(0x77);
    int second = waitfor(true, 4);
    ASSERT_GE(second, 0) << "the high nibble was held back";
    out(0xFF);
    ASSERT_GE(waitfor(false), 0);
    EXPECT_EQ(assemble(first, second), whole);
    EXPECT_FALSE(vx::simstopped());
}

// A forgiven pause moves the input's time with the schedule: the trace goes
// on where it was. A 4 V sine at 50 Hz on the 6 V range is 85 counts high
// and moves at most 2.7 counts in a 100 us sample period, so neighbouring
// samples differ by 4 at most, rounding included; a 3 ms pause that moved
// the schedule alone would jump by up to 70.
TEST_F(Sim, ForgivenPauseKeepsTheTraceContinuous) {
    use("clock=real range=6 ch1=sine:50:4");
    ASSERT_TRUE(configure(167));
    ASSERT_TRUE(startsweep());
    std::vector<int> got;
    for (int pause = 0; pause < 6; ++pause) {
        for (int n = 0; n < 60; ++n) {
            int v = sample();
            ASSERT_GE(v, 0) << "sample " << got.size();
            got.push_back(v);
        }
        vx::delay(3);
    }
    int worst = 0;
    for (size_t i = 1; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - got[i - 1]));
    EXPECT_LE(worst, 4);
    EXPECT_GT(*std::max_element(got.begin(), got.end()) - *std::min_element(got.begin(), got.end()),
              40)
        << "the sine did not move";
}

TEST_F(Sim, SameSettingsGiveTheSameSamples) {
    auto run = [this](const char* words) {
        use(words);
        configure(0x100 | 167);
        startsweep();
        std::vector<int> v;
        for (int n = 0; n < 64; ++n) v.push_back(sample());
        return v;
    };
    std::vector<int> a = run("ch1=noise:1:5 ch2=sine:300:4 seed=7");
    EXPECT_EQ(run("ch1=noise:1:5 ch2=sine:300:4 seed=7"), a);
    EXPECT_NE(run("ch1=noise:1:5 ch2=sine:300:4 seed=8"), a);
}

TEST_F(Sim, WaveFormsSpanTheirPeakAroundTheirOffset) {
    struct row {
        const char* words;
        int lo, hi;  // extremes over whole periods
    };
    // 6 V range: 1 V is 21.33 steps.
    const row rows[] = {
        {"ch1=square:50:3", 63, 191},   {"ch1=square:50:3:1", 84, 212}, {"ch1=sine:50:3", 63, 191},
        {"ch1=triangle:50:3", 63, 191}, {"ch1=saw:50:3", 63, 191},      {"ch1=dc:-1", 106, 106},
    };
    for (const row& r : rows) {
        use(r.words);
        int lo = 255, hi = 0;
        // 20 ms (one period) in steps of 10 us, 5 ms apart from time 0 so
        // that the sine's and triangle's extremes fall on a step.
        uint64_t origin = vx::nowus();
        for (uint64_t t = 0; t <= 20000; t += 10) {
            int s = vx::simconvert(1, origin + t);
            lo = std::min(lo, s);
            hi = std::max(hi, s);
        }
        EXPECT_EQ(lo, r.lo) << r.words;
        EXPECT_EQ(hi, r.hi) << r.words;
    }
    use("ch1=noise:1:2");  // uniform within 2 V: 127 +- 43
    int lo = 255, hi = 0;
    for (uint64_t t = 0; t < 5000; ++t) {
        int s = vx::simconvert(1, t);
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
    EXPECT_GE(lo, 84);
    EXPECT_LE(hi, 170);
    EXPECT_LT(lo, 90);
    EXPECT_GT(hi, 164);
}

// A square's duty is its share of the cycle at the top; a phase starts the
// wave that far into its cycle at time 0.
TEST_F(Sim, DutyAndPhaseShapeTheCycle) {
    struct row {
        const char* words;
        int first;   // the sample at time 0
        double top;  // share of one period at 191 (3 V on the 6 V range)
    };
    const row rows[] = {
        {"ch1=square:50:3", 191, 0.5},
        {"ch1=square:50:3:0:25%", 191, 0.25},
        {"ch1=square:50:3:0:90%", 191, 0.9},
        {"ch1=square:50:3:0:25%:-45deg", 63, 0.25},  // 7/8 into the cycle: low
        {"ch1=sine:50:3:0:90deg", 191, 0},           // the crest
        {"ch1=sine:50:3:0:-90deg", 63, 0},           // the trough
        {"ch1=triangle:50:3:0:180deg", 191, 0},      // a triangle peaks mid-cycle
        {"ch1=saw:50:3:0:90deg", 95, 0},             // a quarter up from -3 V: -1.5 V
    };
    for (const row& r : rows) {
        use(r.words);
        uint64_t origin = vx::nowus();
        EXPECT_EQ(vx::simconvert(1, origin), r.first) << r.words;
        if (r.top == 0) continue;
        // Every 10 us, 5 us off the edges, which fall on whole 10 us.
        int high = 0;
        for (uint64_t t = 5; t < 20000; t += 10) high += vx::simconvert(1, origin + t) == 191;
        EXPECT_EQ(high, static_cast<int>(r.top * 2000)) << r.words;
    }
}

// ---- trace ------------------------------------------------------------------------------

TEST_F(Sim, TraceRecordsEveryAccessAndStaysBounded) {
    out(0xDF);
    int s = in();
    ASSERT_EQ(vx::simtracecount(), 2);
    vx::simtracerow w = vx::simtraceat(0), r = vx::simtraceat(1);
    EXPECT_EQ(w.reg, 'D');
    EXPECT_EQ(w.port, dport);
    EXPECT_EQ(w.value, 0xDF);
    EXPECT_EQ(r.reg, 'S');
    EXPECT_EQ(r.port, sport);
    EXPECT_EQ(r.value, s);
    EXPECT_EQ(r.us, w.us + 1);

    for (int n = 0; n < vx::simtracemax + 100; ++n) in();
    EXPECT_EQ(vx::simtracecount(), vx::simtracemax);
    EXPECT_EQ(vx::simtracetotal(), static_cast<uint64_t>(vx::simtracemax) + 102);
    EXPECT_EQ(vx::simtraceat(0).reg, 'S') << "the oldest rows have gone";
    EXPECT_EQ(vx::simtraceat(vx::simtracemax - 1).us - vx::simtraceat(0).us,
              static_cast<uint64_t>(vx::simtracemax) - 1);
    vx::simtraceclear();
    EXPECT_EQ(vx::simtracecount(), 0);
}

TEST_F(Sim, TraceShowsThePulseLength) {
    statusbyte();
    EXPECT_EQ(vx::simlastpulseus(), 100001u) << "100 ms and the access that began it";
}

TEST_F(Sim, ConfigureRefusesAMalformedListAndKeepsTheUnit) {
    use("range=12");
    std::string err;
    EXPECT_FALSE(vx::simconfigure("range=12 fifo=x", &err));
    EXPECT_NE(err.find("\"fifo=x\""), std::string::npos) << err;
    EXPECT_EQ(vx::simsettings().rangefirst, 0x30);
    EXPECT_TRUE(vx::virtualclock());
}

}  // namespace

// ---- the port layer and the choice of unit ------------------------------------------

namespace {

struct recorder final : vx::portdev {
    std::vector<int> outs;
    void out(int port, uint8_t value) override { outs.push_back(port << 8 | value); }
    uint8_t in(int) override { return 0x42; }
};

TEST_F(Sim, TestDeviceTakesOverAndNullptrGivesTheUnitBack) {
    recorder rec;
    vx::setportdev(&rec);
    vx::portout(0x378, 0x1D0);  // only the low 8 bits go out
    EXPECT_EQ(vx::portin(0x379), 0x42);
    EXPECT_EQ(rec.outs, std::vector<int>{0x378 << 8 | 0xD0});
    EXPECT_EQ(vx::simtracecount(), 0);
    vx::setportdev(nullptr);
    vx::portout(dport, 0xFF);
    EXPECT_EQ(vx::simtracecount(), 1);
}

TEST_F(Sim, ConfigureDropsATestDevice) {
    recorder rec;
    vx::setportdev(&rec);
    use("");
    vx::portout(dport, 0xFF);
    EXPECT_TRUE(rec.outs.empty());
    EXPECT_EQ(vx::simtracecount(), 1);
}

TEST(UnitSetup, ChoosesTheUnitOrNamesTheBadWord) {
    struct row {
        const char* unit;
        const char* simlist;
        bool ok;
        const char* errpart;
    };
    const row rows[] = {
        {nullptr, "clock=virtual range=12", true, ""},
        {"", "clock=virtual range=12", true, ""},
        {"sim", "clock=virtual range=12", true, ""},
        {"sim", "clock=virtual range=13", false, "bad VELLOX_SIM word \"range=13\""},
        {"simulated", "clock=virtual", false, "bad VELLOX_UNIT word \"simulated\""},
        {"SIM", "clock=virtual", false, "bad VELLOX_UNIT word \"SIM\""},
        {"ppdev ", "clock=virtual", false, "bad VELLOX_UNIT word \"ppdev \""},
    };
    for (const row& r : rows) {
        std::string err;
        vx::simconfigure("clock=virtual", &err);
        EXPECT_EQ(vx::unitsetup(r.unit, r.simlist, nullptr, &err), r.ok)
            << (r.unit ? r.unit : "null");
        if (r.ok) {
            EXPECT_EQ(statusbyte() & 0x30, 0x30);
        } else {
            EXPECT_NE(err.find(r.errpart), std::string::npos) << err;
            EXPECT_EQ(vx::simtracecount(), 0) << "a refused setup touches no port";
        }
    }
}

}  // namespace
