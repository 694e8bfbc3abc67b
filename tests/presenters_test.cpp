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
    msg = vx::grapherrormsg(vx::grnodisplay);
    EXPECT_NE(msg.find("DISPLAY unset"), std::string::npos) << msg;
    EXPECT_NE(msg.find("terminal"), std::string::npos) << msg;
    for (const auto& s : saved) setenv(s.first.c_str(), s.second.c_str(), 1);
    ASSERT_TRUE(vx::displaysetup("none", nullptr, &err));
}

}  // namespace
