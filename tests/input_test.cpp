// SPDX-License-Identifier: GPL-3.0-or-later
// Typed and stored input at its edges, one table: what the trigger-level and
// period prompts, the set-up dialog's colour entries and the configuration
// reader make of odd input, and what follows from it downstream (the scope's
// threshold, the control word the unit receives, the file written and read
// back). Every row starts from the same known settings, so a field that
// keeps its value shows as such.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "config/config.h"
#include "display/scope.h"
#include "link/lookup.h"
#include "panel/menu.h"
#include "platform/console/keys.h"
#include "platform/files/textfile.h"
#include "platform/unit/sim.h"
#include "settings/settings.h"
#include "tests/support/fresh.h"
#include "tests/support/menurun.h"
#include "tests/support/scripted.h"
#include "tests/support/workdir.h"

namespace {

using namespace std::string_literals;

const char* cfg = "VELLOXII.CFG";

std::string at24(const std::string& text) {
    std::string r = std::string(24, ' ') + text;
    r.resize(80, ' ');
    return r;
}

enum class kind {
    level,    // F3, the typed line
    period,   // F6, the typed line
    colours,  // F8 with LPT1, the typed lines of the three colours
    file,     // VELLOXII.CFG holds these bytes, then rdconfig
};

struct row {
    const char* name;
    kind k;
    std::string input;
    std::function<void()> want;  // the defined result
};

class Input : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(dir.enter("vellox-input"));
        vxtest::fresh();
    }
    void TearDown() override {
        unlink(cfg);
        dir.leave();
    }

    // The same start for every row: known settings, an empty key queue, the
    // simulated unit on the virtual clock.
    static void start() {
        vxtest::fresh();
        std::string err;
        ASSERT_TRUE(vx::simconfigure("clock=virtual", &err)) << err;
        vx::smode = 2;  // normal mode, so the level reaches the threshold
        vx::triglevel = 0.75f;
        vx::period = 50;
        vx::acqrate = static_cast<float>(1000000.0 / 50);
        vx::dataport = 0x2BC;
        vx::statusport = 0x2BD;
        vx::ch1color = 1;
        vx::ch2color = 2;
        vx::gridcolor = 3;
        unlink(cfg);
    }

    // Runs menu passes until the keys run out, so the screen shows the menu
    // drawn with what the row's keys left.
    static void menu() { vxtest::menurun(10); }

    static void act(const row& r) {
        switch (r.k) {
        case kind::level:
            vx::pushkey(vx::kf3);
            vx::pushtext((r.input + "\n").c_str());
            menu();
            break;
        case kind::period:
            vx::pushkey(vx::kf6);
            vx::pushtext((r.input + "\n").c_str());
            vx::pushkey(' ');  // the converter set-up's key
            menu();
            break;
        case kind::colours:
            vx::pushkey(vx::kf8);
            vx::pushtext(("1" + r.input).c_str());
            vx::pushkey(' ');  // "complete - press any key"
            menu();
            break;
        case kind::file: {
            vxtest::writefile(cfg, r.input);
            vx::pushkey(' ');  // taken only if the file could not be opened
            vx::rdconfig();
            EXPECT_EQ(vx::keysleft(), 1) << "the reader waited for a key";
            break;
        }
        }
        EXPECT_EQ(vx::keysleft(), r.k == kind::file ? 1 : 0) << vx::screentext();
    }

    vxtest::workdir dir;
};

void levelis(float level, const char* shown) {
    if (std::isnan(level)) EXPECT_TRUE(std::isnan(vx::triglevel));
    else EXPECT_EQ(vx::triglevel, level);
    EXPECT_EQ(vx::screenrow(8), at24("F3  - TRIGGER level : "s + shown));
}

// The period in force, the rate shown, and the control word the unit got.
void periodis(int16_t p, const char* shown) {
    EXPECT_EQ(vx::period, p);
    EXPECT_EQ(vx::acqrate, static_cast<float>(1000000.0 / p));
    EXPECT_EQ(vx::screenrow(11), at24("F6  - ACQUISITION period : "s + shown));
    EXPECT_EQ(vx::simcontrolwords(), 1);
    EXPECT_EQ(vx::simcontrolcount(), 267 - p);
}

// The colours in force, the file the dialog wrote, and what a later start
// reads back from it.
void coloursare(int16_t c1, int16_t c2, int16_t g, const std::string& file) {
    EXPECT_EQ(vx::ch1color, c1);
    EXPECT_EQ(vx::ch2color, c2);
    EXPECT_EQ(vx::gridcolor, g);
    EXPECT_EQ(vxtest::readfile(cfg), file);
    vx::ch1color = vx::ch2color = vx::gridcolor = 99;
    vx::rdconfig();
    EXPECT_EQ(vx::dataport, 0x378);
    EXPECT_EQ(vx::ch1color, c1);
    EXPECT_EQ(vx::ch2color, c2);
    EXPECT_EQ(vx::gridcolor, g);
}

void settingsare(int16_t port, int16_t c1, int16_t c2, int16_t g) {
    EXPECT_EQ(vx::dataport, port);
    EXPECT_EQ(vx::statusport, static_cast<int16_t>(port + 1));
    EXPECT_EQ(vx::ch1color, c1);
    EXPECT_EQ(vx::ch2color, c2);
    EXPECT_EQ(vx::gridcolor, g);
}

// A level that is not a finite number on the sample scale is free run.
void freerun() { EXPECT_EQ(vx::trigthreshold(vx::smode, vx::triglevel, 2.4f), -1); }

TEST_F(Input, EdgesOfTypedAndStoredInput) {
    const row rows[] = {
        // F3: a decimal that overflows is held as strtof reads it; printf
        // shows what it makes of it; the scope runs free on anything off the
        // sample scale. Words that are no decimal leave the level.
        {"F3 1e999: overflow is +inf", kind::level, "1e999",
         [] {
             levelis(INFINITY, "  inf");
             freerun();
         }},
        {"F3 -1e999: -inf", kind::level, "-1e999",
         [] {
             levelis(-INFINITY, " -inf");
             freerun();
         }},
        {"F3 nan: the level stays", kind::level, "nan", [] { levelis(0.75f, " 0.75"); }},
        {"F3 inf: the level stays", kind::level, "inf", [] { levelis(0.75f, " 0.75"); }},
        {"F3 0x10: the level stays", kind::level, "0x10", [] { levelis(0.75f, " 0.75"); }},
        {"F3 empty lines: the read waits for the next", kind::level, "\n  \n0.5",
         [] {
             levelis(0.5f, " 0.50");
             EXPECT_EQ(vx::trigthreshold(2, 0.5f, 2.4f), 153);
         }},
        // Only 127 characters of a line are kept: the 7 is the last one.
        {"F3 200 characters: cut at 127", kind::level,
         std::string(126, ' ') + "7" + std::string(73, '5'),
         [] {
             levelis(7.0f, " 7.00");
             freerun();
         }},
        // F6: "%d" saturates at 16 bits, then the bounds give 100.
        {"F6 99999999999: 100", kind::period, "99999999999",
         [] { periodis(100, "100 uS  Frequency 10.00 KHz"); }},
        {"F6 -0: 0, so 100", kind::period, "-0",
         [] { periodis(100, "100 uS  Frequency 10.00 KHz"); }},
        {"F6 '  42abc': 42", kind::period, "  42abc",
         [] { periodis(42, " 42 uS  Frequency 23.81 KHz"); }},
        {"F6 0x20: the 0 is read, so 100", kind::period, "0x20",
         [] { periodis(100, "100 uS  Frequency 10.00 KHz"); }},
        // F8: colours taken as typed within 16 bits; no number keeps one.
        {"F8 -32768, 99999, abc", kind::colours, "-32768\n99999\nabc\n",
         [] { coloursare(-32768, 32767, 3, "378\n-32768\n32767\n3\n"); }},
        // The configuration file.
        {"file with NUL bytes: a NUL ends the line's text", kind::file,
         "\0"
         "378\n1\0"
         "5\n13\n\0\n"s,
         [] { settingsare(0x2BC, 1, 13, 3); }},
        {"file with a 10 MB line: its first 127 characters and the next two pieces", kind::file,
         "378\n" + std::string(10 * 1024 * 1024, '4') + "\n",
         [] { settingsare(0x378, 32767, 32767, 32767); }},
        {"file without a final line break", kind::file, "3bc\n14\n13\n7",
         [] { settingsare(0x3BC, 14, 13, 7); }},
        {"file with CR-only line ends", kind::file, "278\r9\r8\r7\r",
         [] { settingsare(0x278, 9, 8, 7); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        start();
        act(r);
        r.want();
        // The settings record's invariants hold after every row.
        EXPECT_EQ(vx::statusport, static_cast<int16_t>(vx::dataport + 1));
        EXPECT_GE(vx::period, 20);
        EXPECT_LE(vx::period, 267);
        EXPECT_EQ(vx::acqrate, static_cast<float>(1000000.0 / vx::period));
    }
}

}  // namespace
