// SPDX-License-Identifier: GPL-3.0-or-later
// The window: its whole-number fit of the frame, and the key values of what is
// typed in it.
#include "platform/window/window.h"

#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "platform/window/windowkeys.h"

namespace {

TEST(WindowFit, LargestWholeScaleCentred) {
    struct fitcase {
        int w, h, height;
        vx::windowfit want;
    };
    // The frame alone (VELLOX_MEASURE=0) and with the strip's three text
    // rows below it (480 + 48).
    const fitcase cases[] = {
        {640, 480, 480, {1, 0, 0}},
        {700, 500, 480, {1, 30, 10}},
        {1279, 959, 480, {1, 319, 239}},
        {1280, 960, 480, {2, 0, 0}},
        {1280, 1024, 480, {2, 0, 32}},
        {1920, 1080, 480, {2, 320, 60}},
        {3840, 2160, 480, {4, 640, 120}},
        {2000, 500, 480, {1, 680, 10}},
        // Smaller than the frame: scale 1 at the corner (the window asks to
        // be made larger).
        {600, 400, 480, {1, 0, 0}},
        {640, 528, 528, {1, 0, 0}},
        {700, 548, 528, {1, 30, 10}},
        {1280, 1055, 528, {1, 320, 263}},
        {1280, 1056, 528, {2, 0, 0}},
        {1920, 1080, 528, {2, 320, 12}},
        {3840, 2160, 528, {4, 640, 24}},
        {640, 500, 528, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        vx::windowfit got = vx::fitframe(c.w, c.h, c.height);
        EXPECT_EQ(got.scale, c.want.scale) << c.w << "x" << c.h << " for " << c.height;
        EXPECT_EQ(got.x, c.want.x) << c.w << "x" << c.h << " for " << c.height;
        EXPECT_EQ(got.y, c.want.y) << c.w << "x" << c.h << " for " << c.height;
    }
}

TEST(WindowKeys, KeysGiveTheBiosValuesOfTheTerminal) {
    struct keycase {
        int sym;
        unsigned mod;
        int want;
    };
    const keycase cases[] = {
        {SDLK_F1, 0, 0x3B00},
        {SDLK_F7, 0, 0x4100},
        {SDLK_F10, 0, 0x4400},
        {SDLK_F1, KMOD_LSHIFT, 0x5400},
        {SDLK_F1, KMOD_LCTRL, 0x5E00},
        {SDLK_F1, KMOD_LALT, 0x6800},
        {SDLK_F11, 0, 0x8500},
        {SDLK_F12, KMOD_RALT, 0x8C00},
        {SDLK_ESCAPE, 0, 0x011B},
        {SDLK_RETURN, 0, 0x1C0D},
        {SDLK_KP_ENTER, 0, 0x1C0D},
        {SDLK_BACKSPACE, 0, 0x0E08},
        {SDLK_TAB, 0, 0x0F09},
        {SDLK_TAB, KMOD_LSHIFT, 0x0F00},
        {SDLK_UP, 0, 0x4800},
        {SDLK_UP, KMOD_LSHIFT, 0xB800},
        {SDLK_RIGHT, KMOD_RSHIFT, 0xBB00},
        {SDLK_UP, KMOD_LSHIFT | KMOD_LCTRL, 0x8D00},  // Ctrl wins, as on a PC
        {SDLK_DELETE, 0, 0x5300},
        {SDLK_LEFT, KMOD_LCTRL, 0x7300},
        {SDLK_c, KMOD_LCTRL, 0x2E03},
        {SDLK_x, KMOD_LALT, 0x2D00},
        {SDLK_1, KMOD_LALT, 0x3B00},
        {SDLK_0, KMOD_LALT, 0x4400},
        {SDLK_a, 0, 0},  // comes as text
        {SDLK_SPACE, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vx::windowkeybios(c.sym, c.mod), c.want) << std::hex << c.sym << " " << c.mod;

    const std::pair<int, int> text[] = {{'a', 0x1E61}, {'A', 0x1E41}, {' ', 0x3920}, {'7', 0x0837},
                                        {'?', 0x353F}, {0x7F, 0},     {0xE9, 0}};
    for (const auto& t : text) EXPECT_EQ(vx::windowtextbios(t.first), t.second) << t.first;
}

}  // namespace

namespace {

// The display the environment names is shown in the message as a word from
// outside: escaped, so that it cannot act on the terminal.
TEST(WindowVideo, DisplayNamedInTheMessageIsEscaped) {
    const char* saved = std::getenv("DISPLAY");
    const std::string keep = saved ? saved : "";
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((driver && driver[0]) || (wayland && wayland[0]))
        GTEST_SKIP() << "SDL_VIDEODRIVER or WAYLAND_DISPLAY chooses another display system";
    setenv("DISPLAY", "\x1b]2;PWNED\x07:99\x1b[2J", 1);
    std::string err;
    const bool up = vx::windowvideo(&err);
    if (saved) setenv("DISPLAY", keep.c_str(), 1);
    else unsetenv("DISPLAY");
    ASSERT_FALSE(up) << "a display server answered a name that names none";
    EXPECT_NE(err.find("(DISPLAY=\\x1b]2;PWNED\\x07:99\\x1b[2J)"), std::string::npos) << err;
    for (char ch : err) {
        const auto c = static_cast<unsigned char>(ch);
        EXPECT_TRUE(c >= 0x20 && c < 0x7f) << err;
    }
}

}  // namespace
