// SPDX-License-Identifier: GPL-3.0-or-later
// The display's choice among the presenters of every device: a bad name is
// refused, and a presenter that cannot start says why.
#include "platform/start/presenters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/display.h"
#include "platform/graphics/graph.h"
#include "platform/graphics/present.h"
#include "platform/process/clock.h"
#include "tests/support/fresh.h"

namespace {

class Presenters : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::fresh();
        vx::presentersetup();
    }
    void TearDown() override { vx::resetgraph(); }
};

TEST_F(Presenters, DisplayChoiceIsCheckedAndPresentersFailWithTheirReason) {
    vx::closegraph();
    std::string err;
    EXPECT_FALSE(vx::displaysetup("vga", nullptr, &err));
    EXPECT_NE(err.find("\"vga\""), std::string::npos) << err;

    // The tests have no ncurses terminal, so the terminal picture cannot start.
    ASSERT_TRUE(vx::displaysetup("terminal", nullptr, &err));
    int gd = 9, gm = 2;
    vx::initgraph(&gd, &gm, "");
    EXPECT_EQ(vx::graphresult(), vx::grnodisplay);
    EXPECT_FALSE(vx::graphopen());
    EXPECT_NE(std::string(vx::grapherrormsg(vx::grnodisplay)).find("terminal"), std::string::npos);

    // Without a display server the window names that reason.
    const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* n : names)
        if (const char* v = std::getenv(n)) saved.push_back({n, v});
    for (const char* n : names) unsetenv(n);
    ASSERT_TRUE(vx::displaysetup("window", nullptr, &err));
    vx::initgraph(&gd, &gm, "");
    EXPECT_EQ(vx::graphresult(), vx::grnodisplay);
    std::string msg = vx::grapherrormsg(vx::grnodisplay);
    EXPECT_NE(msg.find("no display server (DISPLAY unset)"), std::string::npos) << msg;
    // The default choice falls back to the terminal, which cannot start here
    // either: both reasons are named.
    ASSERT_TRUE(vx::displaysetup(nullptr, nullptr, &err));
    vx::initgraph(&gd, &gm, "");
    EXPECT_EQ(vx::graphresult(), vx::grnodisplay);
    // The scope's line has room for the first; the whole is told at exit.
    msg = vx::grapherrormsg(vx::grnodisplay);
    EXPECT_NE(msg.find("DISPLAY unset"), std::string::npos) << msg;
    EXPECT_LE(msg.size(), size_t(vx::grapherrormax)) << msg;
    ASSERT_NE(vx::graphfullreason(), nullptr);
    std::string whole = vx::graphfullreason();
    EXPECT_NE(whole.find("DISPLAY unset"), std::string::npos) << whole;
    EXPECT_NE(whole.find("terminal"), std::string::npos) << whole;
    for (const auto& s : saved) setenv(s.first.c_str(), s.second.c_str(), 1);
    ASSERT_TRUE(vx::displaysetup("none", nullptr, &err));
}

// A presenter that fails with the reason a row gives it, or starts when
// there is none; like a terminal's picture it asks a key wait for no turns.
// (The table is the process's: every test of this binary shares one row.)
std::string fakewhy;
bool fakestart(std::string* err) {
    *err = fakewhy;
    return fakewhy.empty();
}
void fakeshow(const uint8_t*) {}
bool fakepump() { return false; }
void fakestop() {}
const vx::presenter fake = {"fake", fakestart, fakeshow, fakepump, fakestop, -1};

// The scope shows "graphics error: " and the reason on one row of the text
// screen: a longer reason is cut where a reason or its detail ends, else at
// a word, and the whole of it is kept to be told at exit.
TEST_F(Presenters, LongReasonIsShortenedToOneRowAndKeptWhole) {
    const struct {
        const char* why;
        const char* shown;  // grapherrormsg(grnodisplay)
        bool kept;          // the whole reason kept for the exit
    } rows[] = {
        {"no display server answers (DISPLAY=:97)", "fake: no display server answers (DISPLAY=:97)",
         false},
        {"no display server answers (DISPLAY=:97): x11 not available",
         "fake: no display server answers (DISPLAY=:97) ...", true},
        {"no window: no display server (DISPLAY unset); no sixel: the terminal is not in use",
         "fake: no window: no display server (DISPLAY unset) ...", true},
        {"the reason is a long sentence of many words without any separator in it at all",
         "fake: the reason is a long sentence of many words without ...", true},
        {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
         "fake: xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx ...", true},
        // 63 characters in all: the line and its newline still fit a row.
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "fake: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        vxtest::fresh();
        vx::presentersetup();
        vx::addpresenter(&fake);
        std::string err;
        ASSERT_TRUE(vx::displaysetup("fake", nullptr, &err)) << err;
        fakewhy = r.why;
        int gd = 9, gm = 2;
        vx::initgraph(&gd, &gm, "");
        ASSERT_EQ(vx::graphresult(), vx::grnodisplay);
        const std::string msg = vx::grapherrormsg(vx::grnodisplay);
        EXPECT_EQ(msg, r.shown);
        EXPECT_LT(std::string("graphics error: ").size() + msg.size(), 80u) << msg;
        if (r.kept) {
            ASSERT_NE(vx::graphfullreason(), nullptr);
            EXPECT_EQ(std::string(vx::graphfullreason()), std::string("fake: ") + r.why);
        } else {
            EXPECT_EQ(vx::graphfullreason(), nullptr);
        }
    }
    // The first reason cut short is the one told: a display that is gone
    // fails every visit alike.
    fakewhy = "another reason, as long as the others, that the scope's row has no room for";
    int gd = 9, gm = 2;
    vx::initgraph(&gd, &gm, "");
    fakewhy = "a third reason, as long as the others, that the scope's row has no room for";
    vx::initgraph(&gd, &gm, "");
    ASSERT_NE(vx::graphfullreason(), nullptr);
    EXPECT_EQ(std::string(vx::graphfullreason()),
              "fake: another reason, as long as the others, that the scope's row has no room for");
    std::string err;
    ASSERT_TRUE(vx::displaysetup("none", nullptr, &err)) << err;
}

// A key wait with a picture up sleeps in the turns its presenter asks for:
// a terminal's none (a key, a signal or a resize wakes the wait anyway), so a
// picture left standing in a terminal wakes the process for nothing; the
// rows that need their events pumped (the window) ask for 20 ms.
TEST_F(Presenters, KeyWaitTurnsAreThePresentersOwn) {
    vxtest::fresh();
    vx::presentersetup();
    vx::addpresenter(&fake);
    fakewhy.clear();
    std::string err;
    ASSERT_TRUE(vx::displaysetup("fake", nullptr, &err)) << err;
    int gd = 9, gm = 2;
    vx::initgraph(&gd, &gm, "");
    ASSERT_EQ(vx::graphresult(), vx::grok);
    EXPECT_EQ(vx::waithookturn(), -1) << "the picture asks the key wait for turns";
    vx::closegraph();
    const vx::presenter* window = vx::presenternamed("window");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->pumpms, 20);
    ASSERT_TRUE(vx::displaysetup("none", nullptr, &err)) << err;
}

}  // namespace
