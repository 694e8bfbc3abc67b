// SPDX-License-Identifier: GPL-3.0-or-later
// The live scope on the scripted console and the simulated unit (virtual
// clock): its keys read back from the rows it keeps beside the frame and
// from the frame as shown, the unit's exchanges, the cursors' readouts from
// the sweep's own samples, autoset, and the state kept between runs.
#include "live/live.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "analyse/analyse.h"
#include "display/scope.h"
#include "display/sweep.h"
#include "link/lookup.h"
#include "measure/measure.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/files/safefile.h"
#include "platform/graphics/display.h"
#include "platform/graphics/frame.h"
#include "platform/graphics/graph.h"
#include "platform/process/clock.h"
#include "platform/record/recording.h"
#include "platform/unit/backend.h"
#include "platform/unit/port.h"
#include "platform/unit/sim.h"
#include "settings/settings.h"
#include "tests/support/fresh.h"
#include "tests/support/pngread.h"
#include "tests/support/scripted.h"
#include "tests/support/sweepfiles.h"
#include "tests/support/workdir.h"

namespace {

constexpr uint64_t second = 1000000;
const char magic[] = "# vellox scope state 1\n";

// What the screen showed, noted at every wait: the last of each row, and
// every bar line seen, in order.
struct seen {
    std::string bar0, bar1, strip0, strip1, foot0, foot1, foot2;
    std::vector<std::string> bars;
    std::vector<std::string> texts;  // the texts of the frame as shown
};
seen shown;
// A check run once at the first wait at or after its time.
struct timed {
    uint64_t at;
    std::function<void()> check;
    bool done;
};
std::vector<timed> checks;

void watch() {
    if (!vx::graphopen()) return;
    auto row = [](vx::rowplace p, int i) { return std::string(vx::graphrowline(p, i)); };
    shown.bar0 = row(vx::rowplace::bar, 0);
    shown.bar1 = row(vx::rowplace::bar, 1);
    shown.strip0 = row(vx::rowplace::strip, 0);
    shown.strip1 = row(vx::rowplace::strip, 1);
    shown.foot0 = row(vx::rowplace::foot, 0);
    shown.foot1 = row(vx::rowplace::foot, 1);
    shown.foot2 = row(vx::rowplace::foot, 2);
    if (shown.bars.empty() || shown.bars.back() != shown.bar0) shown.bars.push_back(shown.bar0);
    shown.texts.clear();
    for (int i = 0; i < vx::graphshowntextcount(); ++i)
        shown.texts.push_back(vx::graphshowntextat(i)->text);
    for (timed& t : checks)
        if (!t.done && vx::nowus() >= t.at) {
            t.done = true;
            t.check();
        }
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class Live : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(dir.enter("vellox-live"));
        config = dir.path + "/config";
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("HOME", dir.path.c_str(), 1);
        vxtest::writefile("VELLOXII.CFG", "378\n14\n13\n7\n");
        start("");
    }
    void TearDown() override {
        vx::removewaithook(watch);
        vx::resetgraph();
        vx::setportdev(nullptr);
        std::filesystem::remove_all(config);
        std::filesystem::remove_all(dir.path + "/.config");
        unsetenv("XDG_CONFIG_HOME");
        dir.clear();
        dir.leave();
    }

    // A fresh start of the program, with the unit's words after the virtual
    // clock; no state kept from a run before unless kept is set.
    void start(const std::string& words, bool kept = false) {
        if (!kept) std::filesystem::remove_all(config);
        vxtest::fresh();
        std::string err;
        ASSERT_TRUE(vx::simconfigure(("clock=virtual " + words).c_str(), &err)) << err;
        ASSERT_TRUE(vx::displaysetup("none", nullptr, &err)) << err;
        shown = seen{};
        checks.clear();
        vx::addwaithook(watch);
    }

    // Keys one a second from 1 s on, then q; the screen's status.
    int run(const std::vector<int>& keys, uint64_t quitat = 0) {
        uint64_t at = second;
        for (int k : keys) {
            vx::pushkeyat(at, k);
            at += second;
        }
        vx::pushkeyat(quitat != 0 ? quitat : at + second, 'q');
        return vx::live();
    }

    std::string statefile() const { return config + "/vellox/scope.conf"; }
    void writestate(const std::string& text) const {
        std::filesystem::create_directories(config + "/vellox");
        vxtest::writefile(statefile(), text);
    }

    vxtest::workdir dir;
    std::string config;
};

// ---- the keys ----------------------------------------------------------------

struct keycase {
    const char* name;
    std::vector<int> keys;
    const char* bar;   // in the last status bar shown, or nullptr
    const char* more;  // in the bar's second line, the strip or the foot, or nullptr
};

TEST_F(Live, EachKeyChangesWhatTheScreenSays) {
    // clang-format off
    const keycase cases[] = {
        {"nothing", {}, "RUN    AUTO   TRIG'D 4.00 ms/div  1.50 V/div  0.00 V rise 4/8  6 V range", nullptr},
        {"Right", {vx::kright}, " 5.00 ms/div", nullptr},
        {"Left", {vx::kleft}, " 2.00 ms/div", nullptr},
        {"Right past the slowest", {vx::kright, vx::kright, vx::kright, vx::kright, vx::kright}, " 10.7 ms/div", nullptr},
        {"Left past the fastest", {vx::kleft, vx::kleft, vx::kleft, vx::kleft, vx::kleft}, " 800 us/div", nullptr},
        {"t types a period", {'t', '2', '0', '0', vx::kenter}, " 8.00 ms/div", nullptr},
        {"t with a period out of range", {'t', '9', '9', '9', vx::kenter}, " 4.00 ms/div", "a sample period is 20 to 267 us, not 999"},
        {"t left with Esc", {'t', '2', '0', vx::kesc}, " 4.00 ms/div", nullptr},
        {"Up", {vx::kup}, " +150 mV rise", nullptr},
        {"Down twice", {vx::kdown, vx::kdown}, " -300 mV rise", nullptr},
        {"PgUp", {vx::kpgup}, " +1.50 V rise", nullptr},
        {"Shift+Up", {vx::kshiftup}, " +1.50 V rise", nullptr},
        {"PgDn", {vx::kpgdn}, " -1.50 V rise", nullptr},
        {"0 after Up", {vx::kup, '0'}, " 0.00 V rise", nullptr},
        {"e", {'e'}, " 0.00 V fall 4/8", nullptr},
        {">", {'>'}, " rise 5/8", nullptr},
        {"<", {'<'}, " rise 3/8", nullptr},
        {"m", {'m'}, "NORMAL", nullptr},
        {"m m: one single sweep, then stopped", {'m', 'm'}, "STOP   SINGLE TRIG'D", nullptr},
        {"m m m: AUTO again", {'m', 'm', 'm'}, "RUN    AUTO", nullptr},
        {"Space", {' '}, "STOP   AUTO", nullptr},
        {"Space Space", {' ', ' '}, "RUN    AUTO", nullptr},
        {"s", {'s'}, "STOP   SINGLE TRIG'D", nullptr},
        {"2", {'2'}, nullptr, "CH2  Vpp"},
        {"c", {'c'}, nullptr, "t1 -15.8 ms  t2 +16.2 ms  dt +32.0 ms  1/dt 31.3 Hz"},
        {"g", {'g'}, nullptr, "  gated"},
        {"r", {'r'}, nullptr, "statistics started again"},
    };
    // clang-format on
    for (const keycase& c : cases) {
        SCOPED_TRACE(c.name);
        start("");
        ASSERT_EQ(run(c.keys), 0);
        if (c.bar != nullptr) {
            EXPECT_TRUE(has(shown.bar0, c.bar)) << shown.bar0;
        }
        if (c.more != nullptr) {
            const std::string rows = shown.bar1 + "|" + shown.strip0 + "|" + shown.strip1 + "|" +
                                     shown.foot0 + "|" + shown.foot1;
            EXPECT_TRUE(has(rows, c.more)) << rows;
        }
    }
}

// The period typed after t arrives whole when it is pasted, as at the
// menu's prompts.
TEST_F(Live, PastedPeriodArrivesWhole) {
    vx::pushkeyat(second, 't');
    vx::pushkeyat(2 * second, 'x');  // a key: the paste comes once it is read
    vx::pastetext("250\r");
    // The x falls into the prompt, which takes digits only.
    vx::pushkeyat(4 * second, 'q');
    ASSERT_EQ(vx::live(), 0);
    EXPECT_EQ(vx::period, 250);
    EXPECT_TRUE(has(shown.bar0, " 10.0 ms/div")) << shown.bar0;
}

TEST_F(Live, QuitKeysAndEscClosingTheHelpFirst) {
    for (int key : {int('q'), int(vx::kesc), int(vx::kf10)}) {
        start("");
        vx::pushkeyat(second, key);
        EXPECT_EQ(vx::live(), 0) << key;
        EXPECT_FALSE(vx::graphopen());
    }
    start("");
    vx::pushkeyat(second, '?');
    checks.push_back({uint64_t(1.5 * second),
                      [] {
                          bool help = false;
                          for (const std::string& t : shown.texts)
                              help = help || has(t, "Keys of the live scope");
                          EXPECT_TRUE(help) << "no help over the picture";
                      },
                      false});
    vx::pushkeyat(2 * second, vx::kesc);  // closes the help
    checks.push_back({uint64_t(2.5 * second),
                      [] {
                          for (const std::string& t : shown.texts)
                              EXPECT_FALSE(has(t, "Keys of the live scope")) << t;
                          EXPECT_TRUE(vx::graphopen()) << "Esc ended the screen with the help up";
                      },
                      false});
    vx::pushkeyat(3 * second, vx::kesc);  // ends it
    EXPECT_EQ(vx::live(), 0);
    for (const timed& t : checks) EXPECT_TRUE(t.done);
}

// The help over the picture names every row of the key table, each on a
// text of its own.
// The help's pages, ? after ?, show every row of the live scope's keys and
// none of vellox view's alone.
TEST_F(Live, HelpShowsEveryRowOfTheKeyTable) {
    ASSERT_EQ(vx::helppages(), 2);
    vx::pushkeyat(second, '?');
    vx::pushkeyat(2 * second, '?');
    vx::pushkeyat(4 * second, 'q');
    std::vector<std::string> texts;
    auto note = [&] { texts.insert(texts.end(), shown.texts.begin(), shown.texts.end()); };
    checks.push_back({1500000, note, false});
    checks.push_back({2500000, note, false});
    ASSERT_EQ(vx::live(), 0);
    ASSERT_GT(vx::livekeyrowcount(), 10);
    for (int i = 0; i < vx::livekeyrowcount(); ++i) {
        const vx::livekeyrow* r = vx::livekeyrowat(i);
        bool found = false;
        for (const std::string& t : texts) found = found || (has(t, r->keys) && has(t, r->does));
        EXPECT_EQ(found, (r->where & vx::liveon) != 0) << r->keys << ": " << r->does;
    }
}

// ---- the views ---------------------------------------------------------------------

// The spectrum of a 1 kHz sine of 2 V peak (1.41 V RMS, +3.0 dBV) at 20 us:
// its peak read out at 1.00 kHz, drawn in the layer at its column and row
// (bins of 78.125 Hz, 639 / 320 columns each; +20 dBV at the top, 50 rows
// to 10 dB), and its keys: the window, linear, the average, the cursors in
// Hz and dB, the spectrum beneath the time picture; the frame stays F7's.
TEST_F(Live, SpectrumReadsThePeakOfASine) {
    start("ch1=sine:1000:2");
    vx::liveasked.period = true;
    vx::period = 20;
    std::vector<std::string> feet;
    bool drawn = false;
    auto note = [&] { feet.push_back(shown.foot0 + " | " + shown.foot1); };
    auto look = [&] {
        note();
        // The line through the peak's bin, column 25 or 26, about row 115.
        for (int x = 25; x <= 26; ++x)
            for (int y = 105; y <= 125; ++y)
                if (vx::graphshownpixel(x, y) == vx::ch1color) drawn = true;
    };
    checks.push_back({1500000, look, false});
    for (uint64_t at = 2500000; at < 8000000; at += second) checks.push_back({at, note, false});
    ASSERT_EQ(run({'f', 'w', 'd', 'n', 'c', 'F', 'f'}), 0);
    ASSERT_EQ(feet.size(), 7u);
    EXPECT_TRUE(has(feet[0], "Hann 10dB/div avg 1 bin 78.1 Hz  peak CH1 1.00 kHz 3.0 dBV"))
        << feet[0];
    EXPECT_TRUE(drawn) << "no spectrum at the peak's column";
    EXPECT_TRUE(has(feet[1], "flat top 10dB/div")) << feet[1];
    EXPECT_TRUE(has(feet[1], "CH1 1.00 kHz 3.")) << feet[1];
    EXPECT_TRUE(has(feet[2], "flat top linear")) << feet[2];
    EXPECT_TRUE(has(feet[3], "avg 4")) << feet[3];
    // The cursors at columns 160 and 480: 160 x 320 x 78.125 / 639 Hz; the
    // level cursors' rows 95 and 223 in volts RMS, 4.24 V (a full-scale
    // sine's) at row 30, 0 at row 479.
    EXPECT_TRUE(has(feet[4], "f1 6.26 kHz  f2 18.8 kHz  df 12.5 kHz")) << feet[4];
    EXPECT_TRUE(has(feet[4], "L1 3.6  L2 2.4 V")) << feet[4];
    EXPECT_EQ(vx::liveshowing, &vx::livetime);
    EXPECT_TRUE(has(feet[6], "t1 ")) << "the time cursors again: " << feet[6];
}

struct xycase {
    const char* name;
    const char* sim;
    // Of each pixel lit in the square (0 .. 447 across and up from its
    // bottom left corner): how far it lies from the figure.
    std::function<double(double, double)> off;
};

// XY of two equal sines is a line up the diagonal, of sines a quarter cycle
// apart a circle, in opposition the other diagonal; pixels read back from
// the picture as shown, in the square below the plot area's top.
TEST_F(Live, XYOfTwoSinesIsALineOrACircle) {
    const xycase cases[] = {
        {"0 deg", "ch1=sine:500:2 ch2=sine:500:2",
         [](double x, double y) { return std::fabs(x - y); }},
        {"180 deg", "ch1=sine:500:2 ch2=sine:500:2:0:180deg",
         [](double x, double y) { return std::fabs(x + y - 447); }},
        // The radius of a 2 V peak: 2 / 6 x 128 counts, 447 / 255 pixels each.
        {"90 deg", "ch1=sine:500:2 ch2=sine:500:2:0:90deg",
         [](double x, double y) {
             return std::fabs(std::hypot(x - 223.5, y - 223.5) - 2.0 / 6 * 128 * 447 / 255);
         }},
    };
    for (const xycase& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.sim);
        vx::liveasked.channels = true;
        vx::channels = 1;
        int lit = 0;
        double worst = 0;
        auto look = [&] {
            for (int y = 31; y < 31 + 448; ++y)
                for (int x = 96; x < 96 + 448; ++x)
                    if (vx::graphshownpixel(x, y) == vx::ch1color) {
                        ++lit;
                        worst = std::max(worst, c.off(x - 96, 31 + 447 - y));
                    }
        };
        checks.push_back({2500000, look, false});
        ASSERT_EQ(run({'x', 'X'}, 3 * second), 0);
        EXPECT_GT(lit, 150) << "too few pixels of the figure";
        EXPECT_LT(worst, 6) << "a pixel off the figure";
        EXPECT_TRUE(vx::livexylines);
        TearDown();
        SetUp();
    }
}

// With one channel XY says what it needs and the time view stays.
TEST_F(Live, XYNeedsTwoChannels) {
    ASSERT_EQ(run({'x'}), 0);
    EXPECT_EQ(vx::liveshowing, &vx::livetime);
    EXPECT_TRUE(has(shown.bar1, "XY needs two channels")) << shown.bar1;
}

struct persistcase {
    int persist;     // livepersist
    uint64_t after;  // ms after the second sweep was plotted
    int first;       // the colour shown where the first sweep's pixel was; -1: the frame's
};

// The persistence: the newest sweep's pixels in their colour, a sweep within
// the first half of the span dimmer, older ones grey, gone past the span;
// infinite keeps them; off forgets the sweep before at the next.
TEST_F(Live, PersistenceGradesTheSweepsBefore) {
    // 0.5 s: the sweep before 200 ms old, then 400, then 600; 2 s; infinite
    // (the last 500 ms dimmer, then grey for ever); off.
    const persistcase cases[] = {
        {1, 0, 6},     {1, 200, 8}, {1, 400, -1},  {2, 800, 6}, {2, 1500, 8},
        {2, 1900, -1}, {3, 200, 6}, {3, 60000, 8}, {0, 0, -1},
    };
    for (const persistcase& c : cases) {
        SCOPED_TRACE(testing::Message() << "persistence " << c.persist << ", " << c.after << " ms");
        start("");
        int driver = 9, mode = 2;
        vx::initgraph(&driver, &mode, "");
        ASSERT_EQ(vx::graphresult(), 0);
        vx::livepersist = c.persist;
        vx::layernew();
        vx::layerdot(10, 100, 14);
        vx::advanceus(200000);
        vx::layernew();
        vx::layerdot(20, 100, 13);
        vx::advanceus(c.after * 1000);
        vx::overlayclear();
        vx::layerbegin();
        vx::layertrail();
        vx::layershow();
        EXPECT_EQ(vx::graphshownpixel(20, 100), 13) << "the newest sweep";
        EXPECT_EQ(vx::graphshownpixel(10, 100), c.first < 0 ? vx::getpixel(10, 100) : c.first);
        vx::closegraph();
    }
}

// P steps through the spans in the bar; a setting changed forgets the
// sweeps kept (C too).
TEST_F(Live, PersistenceKeysAndWhatClearsIt) {
    std::vector<std::string> bars;
    for (uint64_t at = 1500000; at < 5000000; at += second)
        checks.push_back({at, [&] { bars.push_back(shown.bar1); }, false});
    ASSERT_EQ(run({'P', 'P', 'P', 'P'}), 0);
    ASSERT_EQ(bars.size(), 4u);
    EXPECT_TRUE(has(bars[0], "persistence 0.5 s")) << bars[0];
    EXPECT_TRUE(has(bars[1], "persistence 2 s")) << bars[1];
    EXPECT_TRUE(has(bars[2], "persistence infinite")) << bars[2];
    EXPECT_TRUE(has(bars[3], "persistence off")) << bars[3];
}

struct mathcase {
    int presses;  // of M
    const char* name;
    double mean, rms;  // of the trace: a 2 V peak sine and 1 V
};

// The math trace of a sine of 2 V peak and 1 V on channel 2: worked out of
// channel 2 at channel 1's instants and measured as a channel, its values
// in the foot; off again after the product.
TEST_F(Live, MathTraceMeasuredAsAChannel) {
    const mathcase cases[] = {
        {1, "CH1-CH2", -1, std::sqrt(2.0 + 1)},
        {2, "CH1+CH2", 1, std::sqrt(2.0 + 1)},
        {3, "CH1*CH2", 0, std::sqrt(2.0)},
    };
    for (const mathcase& c : cases) {
        SCOPED_TRACE(c.name);
        start("ch1=sine:500:2 ch2=dc:1");
        vx::liveasked.channels = true;
        vx::channels = 1;
        vx::liveasked.period = true;
        vx::period = 50;  // a whole 8 cycles of 500 Hz in the 320 pairs' 16 ms
        std::vector<int> keys(size_t(c.presses), 'M');
        double mean = 0, rms = 0;
        std::string foot;
        checks.push_back({uint64_t(c.presses + 1) * second + 500000,
                          [&] {
                              const vx::sweepmeasure* m = vx::mathmeasurements();
                              ASSERT_NE(m, nullptr);
                              mean = m->ch[0].v[vx::mmean].v;
                              rms = m->ch[0].v[vx::mrms].v;
                              foot = shown.foot0;
                          },
                          false});
        ASSERT_EQ(run(keys), 0);
        EXPECT_TRUE(has(foot, std::string("M ") + c.name + "  Vpp")) << foot;
        // Within a count or two of the trace's own full scale.
        const double count = vx::mathfullscale(vx::livemath, 6) / 128;
        EXPECT_NEAR(mean, c.mean, 2 * count);
        EXPECT_NEAR(rms, c.rms, 2 * count);
        TearDown();
        SetUp();
    }
}

// R keeps the sweep shown as REF: drawn in grey where the frame is black,
// its values in a box (I), kept in scope.conf and back after a restart.
TEST_F(Live, RefSurvivesARestartAndIsDrawnUnderTheTraces) {
    start("ch1=sine:500:2");
    ASSERT_EQ(run({'R', 'I'}), 0);
    ASSERT_TRUE(vx::liveref.valid);
    const vx::livesweep kept = vx::liveref;
    EXPECT_TRUE(std::any_of(shown.texts.begin(), shown.texts.end(),
                            [](const std::string& t) { return has(t, "REF: sweep"); }));
    EXPECT_TRUE(has(vxtest::readfile(statefile()), "\nref=100,1,6,"));

    start("ch1=dc:-2", true);
    int grey = 0, over = 0;
    checks.push_back({1500000,
                      [&] {
                          for (int x = 0; x < 640; ++x) {
                              const int y = 286 - kept.samples[x];
                              if (vx::graphshownpixel(x, y) == vx::refcolor()) ++grey;
                              if (vx::getpixel(x, y) != 0 &&
                                  vx::graphshownpixel(x, y) == vx::refcolor())
                                  ++over;
                          }
                      },
                      false});
    ASSERT_EQ(run({}), 0);
    ASSERT_TRUE(vx::liveref.valid);
    EXPECT_TRUE(vx::liverefshown);
    EXPECT_EQ(std::memcmp(vx::liveref.samples, kept.samples, sizeof kept.samples), 0);
    EXPECT_GT(grey, 400) << "REF is not drawn";
    EXPECT_EQ(over, 0) << "REF drawn over the frame's own pixels";
}

// ---- vellox view -------------------------------------------------------------------

class View : public Live {
protected:
    // A numbered series of n files of one sweep each, sweep k a sine of k V
    // peak, and the names' pattern.
    std::string series(int n, int channels = 1) {
        for (int k = 1; k <= n; ++k) {
            vxtest::sweepfixture f = vxtest::knownsweep(channels, 0x10, 6.0, 100);
            f.r.n = 639;  // as the scope keeps a sweep
            for (int x = 0; x < 640; ++x)
                f.samples[x] = uint8_t(127 + std::lround(k * 128 / 6.0 * std::sin(x * 0.1)));
            f.r.number = k;
            vxtest::writefile("s-0" + std::to_string(k) + ".csv", vxtest::csvof(f.r));
        }
        return "s-%02d.csv";
    }
    bool open(const std::string& name, std::string* why) {
        const char* names[] = {name.c_str()};
        return vx::recordingopen(names, 1, why);
    }
    void TearDown() override {
        vx::recordingclose();
        Live::TearDown();
    }
};

// The keys step through the series (End, PgUp, [, Home, ], PgDn); the bar
// says where, the strip measures the sweep shown; the live scope's own keys
// do nothing; the state file is neither read nor written.
TEST_F(View, StepsThroughASeriesAndMeasuresTheSweepShown) {
    std::string why;
    ASSERT_TRUE(open(series(3), &why)) << why;
    std::vector<std::string> bars, strips;
    for (uint64_t at = 1500000; at < 9000000; at += second)
        checks.push_back({at,
                          [&] {
                              bars.push_back(shown.bar0);
                              strips.push_back(shown.strip0);
                          },
                          false});
    uint64_t at = second;
    for (int k :
         std::vector<int>{vx::kend, vx::kpgup, '[', '[', vx::khome, ']', vx::kpgdn, vx::kright}) {
        vx::pushkeyat(at, k);
        at += second;
    }
    vx::pushkeyat(at, 'q');
    const int period = vx::period;
    ASSERT_EQ(vx::viewscreen(), 0);
    ASSERT_EQ(bars.size(), 8u);
    const int want[] = {3, 2, 1, 1, 1, 2, 3, 3};
    for (size_t i = 0; i < bars.size(); ++i) {
        SCOPED_TRACE(i);
        const int k = want[i];
        EXPECT_TRUE(has(bars[i], "VIEW s-0" + std::to_string(k) + ".csv  file " +
                                     std::to_string(k) +
                                     "/3  sweep 1/1  100 us 1 ch 6 V  2026-01-02T03:04:05"))
            << bars[i];
        // Vpp: 2k V as the sweep's samples give it.
        char vpp[32];
        std::snprintf(vpp, sizeof vpp, "Vpp %.2f V",
                      double(std::lround(k * 128 / 6.0) * 2) * 6.0 / 128);
        EXPECT_TRUE(has(strips[i], vpp)) << strips[i] << " wants " << vpp;
    }
    EXPECT_EQ(vx::period, 100) << "the sweep's own period, not the live scope's " << period;
    EXPECT_FALSE(std::filesystem::exists(statefile()));
}

// A: the statistics over every sweep of the series, the sweep shown the
// newest, in their table over the picture.
TEST_F(View, StatisticsOverEverySweepOfTheRecording) {
    std::string why;
    ASSERT_TRUE(open(series(3), &why)) << why;
    vx::pushkeyat(second, ']');
    vx::pushkeyat(2 * second, 'A');
    vx::pushkeyat(3 * second, 'q');
    std::vector<std::string> texts;
    checks.push_back({2500000, [&] { texts = shown.texts; }, false});
    ASSERT_EQ(vx::viewscreen(), 0);
    std::string vpp;
    for (const std::string& t : texts)
        if (t.rfind("CH1 Vpp", 0) == 0) vpp = t;
    // Sweep k: 2 lround(128 k / 6) counts, of 6 / 128 V.
    EXPECT_TRUE(has(vpp, "CH1 Vpp       4.03 V     1.97 V     4.00 V     6.00 V")) << vpp;
    EXPECT_EQ(vpp.substr(vpp.size() - 1), "3") << vpp;
}

// A file cut short in its third sweep: the two whole ones, and at the end
// the bar says where it stops.
TEST_F(View, DamagedFileShowsItsWholeSweepsAndWhereItStops) {
    vxtest::sweepfixture f = vxtest::knownsweep(1, 0x10, 6.0, 100);
    f.r.n = 639;
    char out[128 * 1024];
    std::string stream(out, vx::sweepcsvheader(out, sizeof out));
    for (int k = 1; k <= 3; ++k) {
        f.r.number = k;
        stream.append(out, vx::sweepcsvbody(&f.r, vxtest::sweepwhen, out, sizeof out));
    }
    stream.resize(stream.size() - 4000);
    vxtest::writefile("run.csv", stream);
    std::string why;
    ASSERT_TRUE(open("run.csv", &why)) << why;
    vx::pushkeyat(second, vx::kend);
    vx::pushkeyat(2 * second, vx::kpgdn);
    vx::pushkeyat(3 * second, 'q');
    std::string bar0, bar1;
    checks.push_back({2500000,
                      [&] {
                          bar0 = shown.bar0;
                          bar1 = shown.bar1;
                      },
                      false});
    ASSERT_EQ(vx::viewscreen(), 0);
    EXPECT_TRUE(has(bar0, "sweep 2/2")) << bar0;
    EXPECT_TRUE(has(bar1, "stops in its sweep 3")) << bar1;
}

// --png: the first sweep drawn as the screen draws it, without a screen:
// the bar, the frame with the trace, the strip, the foot.
TEST_F(View, PictureWithoutAScreen) {
    std::string why;
    ASSERT_TRUE(open(series(1), &why)) << why;
    ASSERT_EQ(vx::liveviewpicture("out.png"), 0);
    vxtest::picture pic;
    std::string err;
    ASSERT_TRUE(vxtest::readpng("out.png", &pic, &err)) << err;
    EXPECT_EQ(pic.width, 640);
    // The bar's two rows above, the strip's three and the foot's three below.
    const int top = pic.height - 480 - 16 * (3 + 3);
    EXPECT_EQ(top, 32) << pic.height;
    int trace = 0;
    for (int x = 0; x < 640; ++x) {
        const int y = 286 - (127 + int(std::lround(128 / 6.0 * std::sin(x * 0.1))));
        if (pic.at(x, top + y) == vx::ch1color) ++trace;
    }
    EXPECT_GT(trace, 600);
    EXPECT_NE(vx::liveviewpicture("nodir/out.png"), 0);
}

// ---- the unit ---------------------------------------------------------------------

// The control word goes again only when the period or the channels change,
// without the status line and its key; the status byte shows in the bar.
TEST_F(Live, ControlWordOnlyForPeriodAndChannels) {
    std::vector<int> words;
    auto note = [&] { words.push_back(vx::simcontrolwords()); };
    for (uint64_t at : {900000ull, 4900000ull, 5900000ull, 6900000ull})
        checks.push_back({at, note, false});
    // Level, slope, position and mode first, then the period, then the channels.
    ASSERT_EQ(run({vx::kup, 'e', '>', 'm', vx::kright, '2'}, 7 * second), 0);
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[0], 1);  // at the start
    EXPECT_EQ(words[1], 1) << "a trigger setting sent the control word";
    EXPECT_EQ(words[2], 2) << "the period did not";
    EXPECT_EQ(words[3], 3) << "the channels did not";
    EXPECT_EQ(vx::simperiod(), 125);
    EXPECT_TRUE(vx::simdualflag());
    for (int r = 0; r < 25; ++r) EXPECT_FALSE(has(vx::screenrow(r), "configvellox")) << r;
    char unit[16];
    std::snprintf(unit, sizeof unit, "unit %02x", vx::simstatusbyte());
    EXPECT_TRUE(has(shown.bar1, unit)) << shown.bar1 << " / " << unit;
}

struct modecase {
    const char* name;
    const char* words;
    int mode;
    bool sweeps;      // sweeps are shown
    bool free;        // each swept free
    const char* bar;  // in the last bar
};

// AUTO waits for a trigger and sweeps free after its timeout, so a DC input
// keeps the picture going; NORMAL waits and says so; a signal that crosses
// the level is triggered in both.
TEST_F(Live, AutoSweepsFreeWithoutATriggerAndNormalWaits) {
    const modecase cases[] = {
        {"AUTO, a sine", "", vx::liveauto, true, false, "RUN    AUTO   TRIG'D"},
        {"AUTO, DC", "ch1=dc:1", vx::liveauto, true, true, "RUN    AUTO   AUTO"},
        {"NORMAL, a sine", "", vx::livenormal, true, false, "RUN    NORMAL TRIG'D"},
        {"NORMAL, DC", "ch1=dc:1", vx::livenormal, false, false, "WAIT   NORMAL -"},
    };
    for (const modecase& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.words);
        vx::liveasked.mode = true;
        vx::livemode = c.mode;
        ASSERT_EQ(run({}, 5 * second), 0);
        if (c.sweeps) {
            // A sweep takes 100 + 64 + 101 ms and a search at most its
            // timeout (128 ms) and one look for a key (1024 samples).
            EXPECT_GE(vx::livetaken, 8);
            EXPECT_EQ(vx::livefreeruns, c.free ? vx::livetaken : 0);
        } else {
            EXPECT_EQ(vx::livetaken, 0);
        }
        EXPECT_TRUE(has(shown.bar0, c.bar)) << shown.bar0;
    }
}

TEST(LiveTimeout, HundredMillisecondsOrTwoSweeps) {
    EXPECT_EQ(vx::livetimeout(20), 100000u);
    EXPECT_EQ(vx::livetimeout(78), 100000u);  // 99.996 ms
    EXPECT_EQ(vx::livetimeout(100), 128200u);
    EXPECT_EQ(vx::livetimeout(267), 342294u);
}

// A port device in front of the simulated unit that leaves the handshake
// bit idle during one sweep, as a unit whose FIFO ran over stops answering:
// that sweep is lost to a link timeout, the next ones come whole.
struct losingport final : vx::portdev {
    int losesweep = 3, lost = 1;  // from that start pulse on, so many
    int pulses = 0;
    uint8_t last = 0xFF;
    void out(int port, uint8_t v) override {
        if (v == 0xDF && (last & 0x20)) ++pulses;
        last = v;
        vx::simdev()->out(port, v);
    }
    uint8_t in(int port) override {
        const uint8_t v = vx::simdev()->in(port);
        return pulses >= losesweep && pulses < losesweep + lost ? uint8_t(v | 0x08) : v;
    }
};

// A sweep lost is taken again at once (a few times in a row, display/sweep's
// sweepretrying), and when every try of those was lost too the screen tries
// anew: it never ends for it, and every loss is counted.
TEST_F(Live, SweepLostToAnUnderrunIsTakenAgain) {
    const struct { int lost; } cases[] = {{1}, {vx::sweepretries + 1}, {vx::sweepretries + 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lost << " lost in a row");
        // The simulated unit would see its protocol broken by the answers
        // held back: it does not check.
        start("strict=0");
        losingport port;
        port.lost = c.lost;
        vx::setportdev(&port);
        long atloss = -1;
        checks.push_back({uint64_t(2.5 * second) + uint64_t(c.lost) * 1100000,
                          [&] { atloss = vx::livetaken; }, false});
        ASSERT_EQ(run({}, uint64_t(7 + c.lost) * second), 0);
        vx::simdepartureclear();
        vx::setportdev(nullptr);
        EXPECT_EQ(vx::livelost, c.lost);
        EXPECT_GE(vx::livetaken, atloss + 8) << "the sweeps did not go on after the losses";
        EXPECT_TRUE(has(shown.bar1, "lost " + std::to_string(c.lost))) << shown.bar1;
    }
}

TEST_F(Live, UnitThatNeverAnswersLeavesTheScreenSteerable) {
    start("fault=noready");
    ASSERT_EQ(run({vx::kright}, 5 * second), 0);
    EXPECT_GE(vx::livenoanswer, 2);
    EXPECT_EQ(vx::period, 125) << "the key was not taken between the tries";
    EXPECT_TRUE(has(shown.bar1, "no answer")) << shown.bar1;
}

// ---- markers and cursors -----------------------------------------------------------

// The markers lie over a copy of the frame at its edges, in the trigger
// channel's colour and each channel's own; the frame keeps its pixels.
TEST_F(Live, MarkersAtTheEdgesOverACopyOfTheFrame) {
    struct mark {
        int x, y, color;
    };
    std::vector<mark> marks;
    bool framekept = true;
    auto look = [&] {
        // Level +1.5 V on the 6 V range: threshold 158, at y 286 - 158;
        // position 5/8: the trigger sample's column 638 - 240; 0 V of
        // channel 1 at 159 and of channel 2 at 351.
        for (const mark m :
             {mark{639, 128, 14}, mark{398, 30, 14}, mark{0, 159, 14}, mark{0, 351, 13}}) {
            marks.push_back({m.x, m.y, vx::graphshownpixel(m.x, m.y) == m.color ? 1 : 0});
            framekept = framekept && vx::getpixel(m.x, m.y) != m.color;
        }
    };
    checks.push_back({uint64_t(4.5 * second), look, false});
    ASSERT_EQ(run({vx::kpgup, '>', '2'}, 5 * second), 0);
    ASSERT_EQ(marks.size(), 4u);
    for (const mark& m : marks) EXPECT_EQ(m.color, 1) << "no marker at " << m.x << "," << m.y;
    EXPECT_TRUE(framekept) << "a marker was drawn into the frame";
}

struct columncase {
    int channels, col;
    int ch1, ch2;  // the column of each channel's sample at the cursor, -1: none
};

// Each channel's value at a cursor is its latest sample then: with two
// channels channel 1's in the even columns, channel 2's one period later in
// the odd ones (its first before it was taken).
TEST(LiveCursors, SampleOfEachChannelAtACursor) {
    vxtest::fresh();
    vx::liveshown.valid = true;
    vx::liveshown.fullscale = 6.0f;
    vx::liveshown.period = 100;
    vx::liveshown.trigcolumn = 318;
    for (int c = 0; c < 640; ++c) vx::liveshown.samples[c] = uint8_t(c * 7);
    const columncase cases[] = {
        {1, 0, 0, -1}, {1, 5, 5, -1}, {1, 638, 638, -1}, {1, 639, 638, -1},  {2, 0, 0, 1},
        {2, 1, 0, 1},  {2, 4, 4, 3},  {2, 5, 4, 5},      {2, 638, 638, 637}, {2, -3, 0, 1},
    };
    for (const columncase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, column " << c.col);
        vx::liveshown.channels = c.channels;
        EXPECT_EQ(vx::cursorcolumn(0, c.col), c.ch1);
        EXPECT_EQ(vx::cursorcolumn(1, c.col), c.ch2);
        vx::livecur.t[0] = c.col < 0 ? 0 : c.col > 638 ? 638 : c.col;
        vx::livecur.t[1] = 400;
        vx::livereadout r;
        vx::cursorreadout(&r);
        ASSERT_TRUE(r.valid);
        // The readouts from the samples as the test made them.
        const int raw = uint8_t(c.ch1 * 7);
        EXPECT_EQ(r.raw1[0], raw);
        EXPECT_DOUBLE_EQ(r.at1[0], (raw - 127) * 6.0 / 128.0);
        EXPECT_EQ(r.has[1], c.ch2 >= 0);
        if (c.ch2 >= 0) {
            EXPECT_EQ(r.raw1[1], uint8_t(c.ch2 * 7));
        }
        EXPECT_DOUBLE_EQ(r.t1, (vx::livecur.t[0] - 318) * 100e-6);
        EXPECT_NEAR(r.dt, (400 - vx::livecur.t[0]) * 100e-6, 1e-12);
    }
}

// On a stopped sweep the cursors move without acquisition and the readouts
// follow: the values under them are the sweep's own samples.
TEST_F(Live, CursorsMoveOnAStoppedSweep) {
    start("ch2=sine:80:3");
    // Two channels, stopped, cursors on; t1 five samples right, then t2
    // (Tab) a division left, then V1 (Tab) up a division.
    long taken = -1;
    checks.push_back({uint64_t(2.5 * second), [&] { taken = vx::livetaken; }, false});
    ASSERT_EQ(run({'2', ' ', 'c', 'l', 'l', 'l', 'l', 'l', vx::ktab, 'H', vx::ktab, 'L'}), 0);
    EXPECT_EQ(vx::livecur.t[0], 165);
    EXPECT_EQ(vx::livecur.t[1], 440);
    EXPECT_EQ(vx::livecur.v[0], 127 + 64 + 32);
    // The readouts of the last foot shown, from the samples under t1 and t2.
    auto volts = [](int raw) {
        const vx::measurevalue m{(raw - 127) * 6.0 / 128.0, true, false};
        char out[16];
        vx::measureformat(&m, vx::uvolts, true, false, out, sizeof out);
        return std::string(out);
    };
    const uint8_t* s = vx::liveshown.samples;
    const std::string want = "CH1 " + volts(s[164]) + " / " + volts(s[440]) + "  CH2 " +
                             volts(s[165]) + " / " + volts(s[439]);
    EXPECT_TRUE(has(shown.foot1, want)) << shown.foot1 << " / " << want;
    EXPECT_TRUE(has(shown.foot0, "t1 -15.3 ms  t2 +12.2 ms  dt +27.5 ms  1/dt 36.4 Hz"))
        << shown.foot0;
    EXPECT_EQ(vx::livetaken, taken) << "sweeps were taken while stopped";
}

// In the window the mouse puts the nearest cursor where it is pressed,
// drags it and moves it a sample a step of the wheel.
TEST_F(Live, MouseMovesTheNearestCursor) {
    auto press = [] {
        // t2 at column 480 is nearest to x 470; V2 at y 223 is 77 away.
        vx::graphmousepush({vx::mousepress, 470, 300, 0});
        vx::graphmousepush({vx::mousedrag, 490, 300, 0});
        vx::graphmousepush({vx::mousedrag, 500, 310, 0});
        vx::graphmousepush({vx::mouserelease, 510, 300, 0});
        vx::graphmousepush({vx::mousewheel, 300, 300, 3});
    };
    checks.push_back({second, press, false});
    // The key that ends it typed at its time: a key queued ahead for later
    // would stand before the mouse's in the queue.
    checks.push_back({3 * second, [] { vx::keypush('q'); }, false});
    ASSERT_EQ(vx::live(), 0);
    EXPECT_TRUE(vx::livecur.on);
    EXPECT_EQ(vx::livecur.selected, vx::cursort2);
    EXPECT_EQ(vx::livecur.t[1], 513);
    EXPECT_EQ(vx::livecur.t[0], 160);
}

// With the gate the strip measures the span between the time cursors: half
// a cycle of a square wave at its top is flat.
TEST_F(Live, GatedMeasurementsOfTheSpanBetweenTheCursors) {
    start("ch1=square:50:2");
    writestate(std::string(magic) + "cursors=on\ngate=on\nt1=330\nt2=400\n");
    ASSERT_EQ(run({}, 3 * second), 0);
    EXPECT_TRUE(has(shown.strip0, "Vpp 0.00 V")) << shown.strip0;
    EXPECT_TRUE(has(shown.strip0, "f --")) << shown.strip0;
    start("ch1=square:50:2");
    writestate(std::string(magic) + "cursors=on\ngate=off\nt1=330\nt2=400\n");
    ASSERT_EQ(run({}, 3 * second), 0);
    EXPECT_TRUE(has(shown.strip0, "f 50.0 Hz")) << shown.strip0;
}

// ---- statistics ------------------------------------------------------------------------

// The count of a value in the statistics' table shown over the picture: the
// last field of its line ("40", or "k/N" when fewer measured it); 0 before
// a sweep was measured, -1 with no table.
int tablecount(const std::string& label) {
    for (const std::string& t : shown.texts) {
        if (t.find(label) != std::string::npos)
            return std::atoi(t.substr(t.find_last_of(' ') + 1).c_str());
        if (t.find("no sweep measured yet") != std::string::npos) return 0;
    }
    return -1;
}

// Every value's statistics over the sweeps since the last r or change of a
// setting, in a table over the picture: its count goes up a sweep at a time,
// and starts again at r and at the change of a setting, each within the
// sweep in hand.
TEST_F(Live, StatisticsSinceTheLastRestartInTheirTable) {
    struct note {
        uint64_t at;
        long taken;
        int count;
    };
    std::vector<note> notes;
    // A note at every wait once the table is up.
    for (uint64_t at = uint64_t(1.2 * second); at < 6 * second; at += 20000)
        checks.push_back({at,
                          [&] {
                              const int n = tablecount("CH1 Vpp");
                              if (n >= 0 && (notes.empty() || notes.back().taken != vx::livetaken ||
                                             notes.back().count != n))
                                  notes.push_back({vx::nowus(), vx::livetaken, n});
                          },
                          false});
    vx::pushkeyat(second, 'i');
    vx::pushkeyat(3 * second, 'r');
    vx::pushkeyat(5 * second, vx::kup);  // a setting: they start again
    vx::pushkeyat(6 * second, 'q');
    ASSERT_EQ(vx::live(), 0);
    ASSERT_GE(notes.size(), 15u);
    std::vector<uint64_t> restarts;
    for (size_t i = 1; i < notes.size(); ++i) {
        const note& p = notes[i - 1];
        const note& n = notes[i];
        if (n.count == p.count + (n.taken - p.taken)) continue;
        // A new count: none yet, the statistics started again within the
        // sweep in hand at its key.
        EXPECT_EQ(n.count, 0) << "at " << n.at;
        restarts.push_back(n.at);
    }
    ASSERT_EQ(restarts.size(), 2u);
    EXPECT_GT(restarts[0], 3 * second);
    EXPECT_LT(restarts[0], 3 * second + 600000);
    EXPECT_GT(restarts[1], 5 * second);
    EXPECT_LT(restarts[1], 5 * second + 600000);
    EXPECT_EQ(notes.front().count, notes.front().taken) << "every sweep since the start counted";
}

TEST_F(Live, TablePagesThenOff) {
    vx::pushkeyat(second, 'i');
    std::vector<std::vector<std::string>> pages;
    auto look = [&] { pages.push_back(shown.texts); };
    int pagecount = 0;
    checks.push_back({uint64_t(1.5 * second), [&] { pagecount = vx::tablepages(); }, false});
    for (int k = 0; k < 4; ++k) {
        checks.push_back({uint64_t((1.9 + k) * second), look, false});
        vx::pushkeyat(uint64_t(2 + k) * second, 'i');
    }
    vx::pushkeyat(7 * second, 'q');
    ASSERT_EQ(vx::live(), 0);
    // One channel's 18 values and the header: two pages, then none.
    ASSERT_EQ(pagecount, 2);
    ASSERT_EQ(pages.size(), 4u);
    auto has = [](const std::vector<std::string>& texts, const char* part) {
        for (const std::string& t : texts)
            if (t.find(part) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has(pages[0], "now") && has(pages[0], "CH1 Vpp"));
    EXPECT_TRUE(has(pages[1], "now") && has(pages[1], "CH1 fall") && !has(pages[1], "CH1 Vpp"));
    EXPECT_FALSE(has(pages[2], "now")) << "the table stayed after its last page";
    EXPECT_TRUE(has(pages[3], "now") && has(pages[3], "CH1 Vpp")) << "i again: its first page";
}

// With VELLOX_MEASURE_STATS the strip shows the chosen values' statistics.
TEST_F(Live, StripOfStatisticsWhenAsked) {
    vx::measurechoice c;
    ASSERT_TRUE(vx::measurechoose("vpp,freq", &c, nullptr));
    ASSERT_TRUE(vx::stripsetup(vx::measurestriprows(&c, true), "vpp,freq", true));
    ASSERT_EQ(run({}, 3 * second), 0);
    EXPECT_TRUE(has(shown.strip0, "now")) << shown.strip0;
    EXPECT_EQ(shown.strip1.rfind("CH1 Vpp", 0), 0u) << shown.strip1;
}

// ---- autoset ---------------------------------------------------------------------------

struct autosetcase {
    const char* wave;
    double hz;
    bool two;  // channel 2 the default square, not flat
};

// Rising crossings of the middle between the extremes of channel 1's
// samples in buf, with a tenth of the span either side to pass first.
int risings(int channels) {
    int lo = 255, hi = 0;
    const int step = channels == 2 ? 2 : 1;
    for (int c = 0; c < 639; c += step) {
        lo = std::min<int>(lo, vx::buf[c]);
        hi = std::max<int>(hi, vx::buf[c]);
    }
    const double mid = (lo + hi) / 2.0, h = (hi - lo) / 10.0;
    int n = 0;
    bool below = false;
    for (int c = 0; c < 639; c += step) {
        if (vx::buf[c] < mid - h) below = true;
        if (below && vx::buf[c] > mid + h) {
            ++n;
            below = false;
        }
    }
    return n;
}

TEST(LiveAutoset, TwoToFiveCyclesOfSquaresSinesAndTriangles) {
    const autosetcase cases[] = {
        {"square", 30, false},
        {"square", 120, false},
        {"square", 300, false},
        {"sine", 20, false},
        {"sine", 150, false},
        {"sine", 350, false},
        {"triangle", 25, false},
        {"triangle", 90, false},
        {"triangle", 260, false},
        // Channel 2's square shows whole cycles at a trial where channel 1's
        // slow sine does not yet.
        {"sine", 20, true},
        {"triangle", 25, true},
    };
    for (const autosetcase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.wave << " " << c.hz << " Hz" << (c.two ? ", two" : ""));
        vxtest::fresh();
        std::string err;
        char words[96];
        // Channel 2 flat, or the default's 80 Hz square: channel 1 comes first
        // whenever it has a signal.
        std::snprintf(words, sizeof words, "clock=virtual ch1=%s:%g:3%s", c.wave, c.hz,
                      c.two ? "" : " ch2=dc:0");
        ASSERT_TRUE(vx::simconfigure(words, &err)) << err;
        vx::makelookup();
        vx::period = 267;  // settings far off
        vx::livemode = vx::livenormal;
        const uint64_t t0 = vx::nowus();
        ASSERT_TRUE(vx::autoset()) << vx::livenews;
        EXPECT_LT(vx::nowus() - t0, 3 * second) << "autoset took too long";
        EXPECT_EQ(vx::livemode, vx::liveauto);
        EXPECT_EQ(vx::trigslope, 1);
        EXPECT_EQ(vx::channels, c.two ? 1 : 0) << "channel 2's signal";
        EXPECT_NEAR(vx::triglevel, 0.0, 0.1);
        // The cycles the chosen period shows, from the wave's definition.
        const double cycles = c.hz * 639 * vx::period * 1e-6;
        EXPECT_GE(cycles, 2.0);
        EXPECT_LE(cycles, 5.0);
        // And in a sweep taken with the settings chosen.
        ASSERT_EQ(vx::livefrom->take(), vx::takenew);
        const int n = risings(vx::channels != 0 ? 2 : 1);
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 5);
        EXPECT_TRUE(has(vx::livenews, "autoset: CH1")) << vx::livenews;
    }
}

TEST(LiveAutoset, WithoutAPeriodicSignalTheSettingsStay) {
    struct nocase {
        const char* words;
        const char* says;
    };
    const nocase cases[] = {
        {"ch1=dc:2 ch2=dc:-1", "no signal on either channel"},
        {"ch1=noise:1:2 ch2=dc:0", "no periodic signal"},
    };
    for (const nocase& c : cases) {
        SCOPED_TRACE(c.words);
        vxtest::fresh();
        std::string err;
        ASSERT_TRUE(vx::simconfigure((std::string("clock=virtual ") + c.words).c_str(), &err));
        vx::makelookup();
        vx::period = 125;
        vx::channels = 0;
        vx::livemode = vx::livenormal;
        vx::triglevel = 1.5f;
        EXPECT_FALSE(vx::autoset());
        EXPECT_EQ(vx::period, 125);
        EXPECT_EQ(vx::channels, 0);
        EXPECT_EQ(vx::livemode, vx::livenormal);
        EXPECT_FLOAT_EQ(vx::triglevel, 1.5f);
        EXPECT_TRUE(has(vx::livenews, c.says)) << vx::livenews;
    }
}

// Channel 1 flat, channel 2 periodic: the period from channel 2, both
// channels shown, and the bar says the trigger cannot follow it.
TEST(LiveAutoset, SignalOnChannelTwoOnly) {
    vxtest::fresh();
    std::string err;
    ASSERT_TRUE(vx::simconfigure("clock=virtual ch1=dc:0 ch2=square:100:2", &err)) << err;
    vx::makelookup();
    ASSERT_TRUE(vx::autoset());
    EXPECT_EQ(vx::channels, 1);
    const double cycles = 100 * 639 * vx::period * 1e-6;
    EXPECT_GE(cycles, 2.0);
    EXPECT_LE(cycles, 5.0);
    EXPECT_TRUE(has(vx::livenews, "CH2")) << vx::livenews;
}

// ---- the picture of the screen -------------------------------------------------------

TEST_F(Live, PngOfTheScreenAsShownNumberedInTheWorkingDirectory) {
    vxtest::writefile("vellox-0007.png", "");  // not a picture, and no number to reuse
    ASSERT_EQ(run({'c', 'p', 'p'}), 0);
    EXPECT_TRUE(has(shown.bar1, "saved vellox-0009.png")) << shown.bar1;
    vxtest::picture pic;
    std::string err;
    ASSERT_TRUE(vxtest::readpng("vellox-0008.png", &pic, &err)) << err;
    // The bar's 2 rows, the frame, the strip's 3 and the foot's 3, 16 pixels each.
    EXPECT_EQ(pic.width, 640);
    EXPECT_EQ(pic.height, 32 + 480 + 48 + 48);
    // The time cursor t1 at column 160 of the frame, in the cursors' colour.
    EXPECT_EQ(pic.at(160, 32 + 300), vx::cursorcolor());
    EXPECT_TRUE(vxtest::readpng("vellox-0009.png", &pic, &err)) << err;
}

// ---- the state kept between runs ---------------------------------------------------------

TEST_F(Live, StateSavedAtTheEndAndRestoredAtTheNextRun) {
    ASSERT_EQ(run({vx::kright, vx::kup, 'e', '>', '2', 'c', 'm'}), 0);
    const std::string saved = vxtest::readfile(statefile());
    EXPECT_EQ(saved, std::string(magic) +
                         "period=125\nchannels=2\nmode=normal\nlevel=0.1500\nslope=falling\n"
                         "position=5\ncursors=on\nt1=160\nt2=480\nv1=191\nv2=63\n"
                         "levelchannel=1\ngate=off\n");
    struct stat st {};
    ASSERT_EQ(stat(statefile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, vx::safenewmode()) << std::oct << st.st_mode;

    start("", true);
    ASSERT_EQ(run({}), 0);
    EXPECT_EQ(vx::period, 125);
    EXPECT_EQ(vx::channels, 1);
    EXPECT_EQ(vx::livemode, vx::livenormal);
    EXPECT_EQ(vx::trigslope, 0);
    EXPECT_EQ(vx::trigpos, 5);
    EXPECT_TRUE(vx::livecur.on);
    EXPECT_TRUE(has(shown.bar0, "NORMAL TRIG'D 5.00 ms/div  1.50 V/div  +150 mV fall 5/8"))
        << shown.bar0;

    // --fresh: the built-in settings; the file written again at the end.
    start("", true);
    vx::liveasked.fresh = true;
    ASSERT_EQ(run({}), 0);
    EXPECT_EQ(vx::period, 100);
    EXPECT_EQ(vx::livemode, vx::liveauto);
    EXPECT_TRUE(has(vxtest::readfile(statefile()), "period=100\n"));

    // An option wins over the file; the rest comes from it.
    start("");
    writestate(saved);
    vx::liveasked.period = true;
    vx::period = 50;
    ASSERT_EQ(run({}), 0);
    EXPECT_EQ(vx::period, 50);
    EXPECT_EQ(vx::trigpos, 5);
    EXPECT_EQ(vx::simperiod(), 50);
}

struct badcase {
    const char* name;
    std::string text;
    const char* says;
};

// A file that is not wholly a state file of ours gives the defaults (none of
// its settings, not even those before its bad line), one line at the end
// says why, and the file is left as it is.
TEST_F(Live, BadOrForeignStateFileGivesTheDefaultsAndIsLeftAlone) {
    const std::string good = "period=125\nmode=normal\n";
    const badcase cases[] = {
        {"foreign", "period=125\n[scope]\n", "not a state file of vellox's live scope"},
        {"empty", "", "an empty file"},
        {"a value out of range", std::string(magic) + good + "position=9\n",
         "line 4: not a setting"},
        {"an unknown setting", std::string(magic) + good + "colour=red\n", "line 4: not a setting"},
        {"no value", std::string(magic) + good + "period\n", "line 4: not a setting"},
        {"a line too long", std::string(magic) + good + std::string(3000, 'x') + "\n",
         "line 4: a line too long"},
        {"another version", "# vellox scope state 2\n" + good, "not a state file"},
        {"a REF cut short", std::string(magic) + good + "ref=100,1,6,16,318,7f7f\n",
         "line 4: not a setting"},
    };
    for (const badcase& c : cases) {
        SCOPED_TRACE(c.name);
        start("");
        writestate(c.text);
        ASSERT_EQ(run({vx::kright}), 0);
        EXPECT_EQ(vx::livemode, vx::liveauto) << "a setting of the bad file was taken";
        EXPECT_EQ(vx::period, 125) << "the key after the start";
        ASSERT_NE(vx::savednote(), nullptr);
        EXPECT_TRUE(has(vx::savednote(), c.says)) << vx::savednote();
        EXPECT_TRUE(has(vx::savednote(), "scope.conf")) << vx::savednote();
        EXPECT_EQ(vxtest::readfile(statefile()), c.text) << "the file was written";
    }
}

// What stands in the file's place and is no state file of ours is never
// replaced; the line at the end says so.
TEST_F(Live, StateFileTargetThatIsNotOursIsNotReplaced) {
    // A directory in its place.
    start("");
    std::filesystem::create_directories(statefile());
    ASSERT_EQ(run({}), 0);
    ASSERT_NE(vx::savednote(), nullptr);
    EXPECT_TRUE(has(vx::savednote(), "is a directory")) << vx::savednote();
    std::filesystem::remove(statefile());

    // A file of ours its owner made read-only: kept as it is, for root too.
    start("");
    writestate(std::string(magic) + "period=50\n");
    ASSERT_EQ(chmod(statefile().c_str(), 0444), 0);
    ASSERT_EQ(run({vx::kright}), 0);
    EXPECT_EQ(vx::period, 100) << "50 read, then Right";
    ASSERT_NE(vx::savednote(), nullptr);
    EXPECT_TRUE(has(vx::savednote(), "read-only")) << vx::savednote();
    EXPECT_EQ(vxtest::readfile(statefile()), std::string(magic) + "period=50\n");
    std::filesystem::remove(statefile());

    // A symbolic link to a good state file elsewhere: read through, not
    // replaced (a rename would put a file in the link's place).
    const std::string elsewhere = dir.path + "/mine.conf";
    vxtest::writefile(elsewhere, std::string(magic) + "period=50\n");
    start("");
    std::filesystem::create_directories(config + "/vellox");
    ASSERT_EQ(symlink(elsewhere.c_str(), statefile().c_str()), 0);
    ASSERT_EQ(run({vx::kright}), 0);
    EXPECT_EQ(vx::period, 100) << "50 read through the link, then Right";
    ASSERT_NE(vx::savednote(), nullptr);
    EXPECT_TRUE(has(vx::savednote(), "symbolic link")) << vx::savednote();
    EXPECT_EQ(vxtest::readfile(elsewhere), std::string(magic) + "period=50\n");
    struct stat st {};
    ASSERT_EQ(lstat(statefile().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    unlink(statefile().c_str());
    unlink(elsewhere.c_str());
}

TEST_F(Live, StateFileUnderHomeWithoutAnAbsoluteXdgConfigHome) {
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        SCOPED_TRACE(xdg == nullptr ? "unset" : xdg);
        start("");
        if (xdg == nullptr) unsetenv("XDG_CONFIG_HOME");
        else setenv("XDG_CONFIG_HOME", xdg, 1);
        ASSERT_EQ(run({}), 0);
        const std::string file = dir.path + "/.config/vellox/scope.conf";
        EXPECT_TRUE(has(vxtest::readfile(file), "period=100\n")) << file;
        struct stat st {};
        ASSERT_EQ(stat((dir.path + "/.config/vellox").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        std::filesystem::remove_all(dir.path + "/.config");
    }
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

}  // namespace
