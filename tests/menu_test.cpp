// SPDX-License-Identifier: GPL-3.0-or-later
// The main menu and the info screen on the scripted console: the menu text
// row by row, the keys that change settings, the prompts, F9 and F10.
#include "panel/menu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "panel/info.h"
#include "platform/console/keys.h"
#include "platform/process/exit.h"
#include "platform/unit/sim.h"
#include "settings/settings.h"
#include "tests/support/fresh.h"
#include "tests/support/menurun.h"
#include "tests/support/scripted.h"

namespace {

std::string row(const std::string& text) {
    std::string r = text;
    r.resize(80, ' ');
    return r;
}

std::string at24(const std::string& text) { return row(std::string(24, ' ') + text); }

class Menu : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::fresh();
        std::string err;
        ASSERT_TRUE(vx::simconfigure("clock=virtual", &err)) << err;
    }

    // Menu passes until the keys run out.
    static void run() { vxtest::menurun(100); }
};

std::vector<std::string> defaultmenu() {
    std::vector<std::string> rows(25, row(""));
    rows[1] = at24("TARVONIC VELLOX II Rev 1.0");
    rows[3] = at24("(C) 1994 Tarvonic Instruments, Vellox team");
    rows[4] = at24("All rights reserved");
    rows[6] = at24("F1  - DVM mode");
    rows[7] = at24("F2  - SCOPE mode : CONTINOUS  Channels 1");
    rows[8] = at24("F3  - TRIGGER level :  0.00");
    rows[9] = at24("F4  - TRIGGER slope : +");
    rows[10] = at24("F5  - TRIGGER position : 4/8");
    rows[11] = at24("F6  - ACQUISITION period : 100 uS  Frequency 10.00 KHz");
    rows[12] = at24("F7  - ACQUIRE");
    rows[13] = at24("F8  - CONFIGURE");
    rows[14] = at24("F9  - INFO");
    rows[15] = at24("F10 - exit");
    return rows;
}

void expectscreen(const std::vector<std::string>& rows) {
    for (int r = 0; r < 25; r++)
        EXPECT_EQ(vx::screenrow(r), rows[static_cast<size_t>(r)]) << "row " << r;
}

TEST_F(Menu, DefaultsDrawnWholeWithCursorBelow) {
    run();
    expectscreen(defaultmenu());
    EXPECT_EQ(vx::cursorrow(), 16);
    EXPECT_EQ(vx::cursorcol(), 0);
}

TEST_F(Menu, KeysOutsideTheTableOnlyRedraw) {
    const int keys[] = {
        vx::kesc, vx::kenter, vx::kbackspace, vx::ktab,
        0x1E61,  // a
        0x1E41,  // A
        0x0231,  // 1
        0x5400,  // Shift+F1
        0x5D00,  // Shift+F10
        0x5E00,  // Ctrl+F1
        0x6700,  // Ctrl+F10
        0x6800,  // Alt+F1
        0x7100,  // Alt+F10
        0x8500,  // F11
        0x8600,  // F12
        0x4800,  // cursor up
        0x3B01,  // F1's scan code with a character code: not F1
    };
    for (int key : keys) {
        SCOPED_TRACE(testing::Message() << std::hex << "key 0x" << key);
        vxtest::fresh();
        vx::pushkey(key);
        run();
        EXPECT_EQ(vx::keysleft(), 0);
        expectscreen(defaultmenu());
    }
}

TEST_F(Menu, F2StepsSixStatesAndBack) {
    struct {
        int16_t smode, channels;
        const char* shown;
    } cycle[] = {
        {0, 1, "CONTINOUS  Channels 2"}, {1, 0, "SINGLE  Channels 1"},
        {1, 1, "SINGLE  Channels 2"},    {2, 0, "NORM  Channels 1"},
        {2, 1, "NORM  Channels 2"},      {0, 0, "CONTINOUS  Channels 1"},
    };
    for (const auto& step : cycle) {
        SCOPED_TRACE(step.shown);
        vx::pushkey(vx::kf2);
        run();
        EXPECT_EQ(vx::smode, step.smode);
        EXPECT_EQ(vx::channels, step.channels);
        EXPECT_EQ(vx::screenrow(7), at24(std::string("F2  - SCOPE mode : ") + step.shown));
    }
}

TEST_F(Menu, F4AndF5Wrap) {
    const char* slopes[] = {"-", "+", "-"};
    for (const char* s : slopes) {
        vx::pushkey(vx::kf4);
        run();
        EXPECT_EQ(vx::screenrow(9), at24(std::string("F4  - TRIGGER slope : ") + s));
    }
    const int16_t positions[] = {5, 6, 7, 0, 1};
    for (int16_t p : positions) {
        vx::pushkey(vx::kf5);
        run();
        EXPECT_EQ(vx::trigpos, p);
        EXPECT_EQ(vx::screenrow(10), at24("F5  - TRIGGER position : " + std::to_string(p) + "/8"));
    }
}

TEST_F(Menu, F3PromptEchoesBelowTheMenu) {
    vx::pushkey(vx::kf3);
    vx::pushtext("1.5");
    run();  // ends in the prompt's read, before Enter
    EXPECT_EQ(vx::screenrow(16), row("Enter trigger level in volts :1.5"));
    EXPECT_EQ(vx::screenrow(15), at24("F10 - exit"));
}

TEST_F(Menu, F3ReadsTheTriggerLevel) {
    struct {
        std::string typed;
        float level;
        const char* shown;
    } cases[] = {
        {"1.5\n", 1.5f, " 1.50"},
        {"-2.25\n", -2.25f, "-2.25"},
        {"100\n", 100.0f, "100.00"},  // far outside the range: held as typed
        {"volts\n", 0.75f, " 0.75"},  // no number: the level stays
        {"\n \n2\n", 2.0f, " 2.00"},  // blank lines: the read waits on
        // Held as read, as any level is; the scope screen makes free run of them.
        {"1e999\n", INFINITY, "  inf"},
        {"-1e999\n", -INFINITY, " -inf"},
        {"nan\n", 0.75f, " 0.75"},  // not a decimal
        {std::string(200, '9') + "\n", INFINITY, "  inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        vx::usescripted();
        vx::triglevel = 0.75f;
        vx::pushkey(vx::kf3);
        vx::pushtext(c.typed.c_str());
        run();
        EXPECT_EQ(vx::triglevel, c.level);
        EXPECT_EQ(vx::keysleft(), 0);
        EXPECT_EQ(vx::screenrow(8), at24(std::string("F3  - TRIGGER level : ") + c.shown));
    }
}

TEST_F(Menu, F6PromptsThenCallsTheConverterSetUp) {
    vx::pushkey(vx::kf6);
    vx::pushtext("50\n");
    run();  // ends in the set-up's key wait
    EXPECT_EQ(vx::screenrow(16), row("enter acqusition period in uS (25 - 267) :50"));
    EXPECT_EQ(vx::screenrow(17).substr(0, 17), "configvellox ret ");
    EXPECT_EQ(vx::period, 50);
}

TEST_F(Menu, F6BoundsThePeriodAndShowsTheRate) {
    // Each case starts from a period of 50 with a stale rate, so a kept
    // period and a recomputed rate both show.
    struct {
        const char* typed;
        int16_t period;
        const char* shown;
        bool pasted = false;  // pasted at the prompt rather than typed
    } cases[] = {
        {"20\n", 20, " 20 uS  Frequency 50.00 KHz"},
        {"267\n", 267, "267 uS  Frequency  3.75 KHz"},
        {"19\n", 100, "100 uS  Frequency 10.00 KHz"},
        {"268\n", 100, "100 uS  Frequency 10.00 KHz"},
        {"0\n", 100, "100 uS  Frequency 10.00 KHz"},
        {"-5\n", 100, "100 uS  Frequency 10.00 KHz"},
        {"99999\n", 100, "100 uS  Frequency 10.00 KHz"},
        {"fast\n", 50, " 50 uS  Frequency 20.00 KHz"},
        {"  42abc\n", 42, " 42 uS  Frequency 23.81 KHz"},
        {"99999999999\n", 100, "100 uS  Frequency 10.00 KHz"},
        {"-0\n", 100, "100 uS  Frequency 10.00 KHz"},
        {"0x20\n", 100, "100 uS  Frequency 10.00 KHz"},  // %d reads the 0
        // 19 keys in one read of the terminal, more than the 15 the queue
        // holds while the program is busy.
        {"0000000000000000150\n", 150, "150 uS  Frequency  6.67 KHz", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        vxtest::fresh();
        std::string err;
        ASSERT_TRUE(vx::simconfigure("clock=virtual", &err)) << err;
        vx::period = 50;
        vx::acqrate = 1.0f;
        vx::pushkey(vx::kf6);
        if (c.pasted) {
            vx::pastetext(c.typed);
        } else {
            vx::pushtext(c.typed);
        }
        vx::pushkey(' ');  // the key the converter set-up waits for
        run();
        EXPECT_EQ(vx::keysleft(), 0);
        EXPECT_EQ(vx::period, c.period);
        EXPECT_EQ(vx::acqrate, static_cast<float>(1000000.0 / c.period));
        EXPECT_EQ(vx::screenrow(11), at24(std::string("F6  - ACQUISITION period : ") + c.shown));
    }
}

TEST_F(Menu, F6WithASingleChannelUnitShowsOneChannel) {
    std::string err;
    ASSERT_TRUE(vx::simconfigure("clock=virtual dual=0", &err)) << err;
    vx::channels = 1;
    vx::pushkey(vx::kf6);
    vx::pushtext("100\n");
    vx::pushkey(' ');
    run();
    EXPECT_EQ(vx::channels, 0);
    EXPECT_EQ(vx::screenrow(7), at24("F2  - SCOPE mode : CONTINOUS  Channels 1"));
}

TEST_F(Menu, F1AndF7HandOverTheScreenAndComeBack) {
    struct {
        const char* name;
        std::initializer_list<int> keys;
    } cases[] = {
        {"voltmeter until Esc", {vx::kf1, vx::kesc}},
        // The scope's converter set-up waits for a key, then a key ends the
        // sweeps and is read.
        {"scope until a key", {vx::kf7, ' ', ' '}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vxtest::fresh();
        std::string err;
        ASSERT_TRUE(vx::simconfigure("clock=virtual", &err)) << err;
        vx::pushkeys(c.keys);
        run();
        EXPECT_EQ(vx::keysleft(), 0);
        expectscreen(defaultmenu());
    }
}

// A wait for "a key" takes the whole key. Were a function key's scan code
// left behind, the next wait would take it and not wait: the unit would get
// a control word the user never confirmed, or the scope would close itself.
TEST_F(Menu, KeyWaitsTakeOneWholeKey) {
    const int up = 0x4800;
    struct {
        const char* name;
        int16_t mode;
        std::initializer_list<int> keys;
        int words;  // control words the unit received when the keys ran out
        bool many;  // the scope kept sweeping after the set-up's key
    } cases[] = {
        // The second set-up waits for its key, so its word is not yet sent.
        {"F2 at the set-up, then F6 again",
         0,
         {vx::kf6, '5', '0', vx::kenter, vx::kf2, vx::kf6, '6', '0', vx::kenter},
         1,
         false},
        // The scope's own set-up answered with a cursor key: the sweeps go on
        // until the key that comes later.
        {"Up at the scope's set-up", 0, {vx::kf7, up}, 1, true},
        {"F1 at the scope's set-up", 0, {vx::kf7, vx::kf1}, 1, true},
        // The single sweep's closing key leaves nothing behind for the menu.
        {"F1 closes the scope", 1, {vx::kf7, ' ', vx::kf1}, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vx::usescripted();
        vx::resetsettings();
        std::string err;
        // A wave that crosses the trigger level, so that a single sweep ends.
        ASSERT_TRUE(vx::simconfigure("clock=virtual ch1=sine:1000:1", &err)) << err;
        vx::smode = c.mode;
        vx::pushkeys(c.keys);
        if (c.many) vx::pushkeyat(3000000, ' ');  // ends the sweeps 3 s on
        run();
        EXPECT_EQ(vx::keysleft(), 0);
        EXPECT_EQ(vx::simcontrolwords(), c.words) << vx::screentext();
        if (c.many) {
            EXPECT_GT(vx::simsweeps(), 2);
        }
    }
}

TEST_F(Menu, F9ShowsTheInfoScreenUntilAKey) {
    vx::pushkey(vx::kf9);
    run();  // ends in the info screen's key wait
    std::vector<std::string> rows(25, row(""));
    rows[3] = at24("VELLOX");
    rows[5] = at24("TARVONIC");
    rows[6] = at24("418 Gantry Hollow Road");
    rows[7] = at24("Merrowfield, NV 89990");
    rows[8] = at24("Tel. (555) 555-0147");
    expectscreen(rows);

    vx::usescripted();
    vx::pushkeys({vx::kf9, 0x1071 /* q */});
    run();
    EXPECT_EQ(vx::keysleft(), 0);
    expectscreen(defaultmenu());
}

TEST_F(Menu, InfoReturnsTheCharacterCode) {
    vx::pushkey(0x1071);
    EXPECT_EQ(vx::info(), 'q');
    // A key without a character code gives 0 and takes its scan code with
    // it, so the menu that follows does not see a key of its own.
    vx::pushkeys({vx::kf2, vx::kf4});
    EXPECT_EQ(vx::info(), 0);
    EXPECT_EQ(vx::keysleft(), 1);
}

TEST_F(Menu, F10ExitsWithStatusZeroLeavingTheMenu) {
    vx::pushkey(vx::kf10);
    try {
        vx::menupass();
        FAIL() << "F10 returned";
    } catch (const vx::exitcall& e) {
        EXPECT_EQ(e.status, 0);
    }
    expectscreen(defaultmenu());
}

}  // namespace
