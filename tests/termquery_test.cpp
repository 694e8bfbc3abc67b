// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal's answers at start, read byte by byte: which device
// attributes answers name sixel graphics, the window size in pixels, and
// how bytes that are not an answer are told apart from one.
#include "platform/terminal/termquery.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct answercase {
    const char* what;
    const char* bytes;
    bool gotda, sixel;
    int pxw, pxh;
};

vx::answerscan scan(const std::string& bytes, int* lastresult) {
    vx::answerscan s{};
    *lastresult = vx::answernone;
    for (char b : bytes) *lastresult = vx::answerscanbyte(&s, static_cast<unsigned char>(b));
    return s;
}

TEST(TermAnswer, ReadsAttributesAndPixelSize) {
    const answercase cases[] = {
        {"xterm as VT340", "\033[?63;1;2;3;4;6;9;15;16;22;28c", true, true, 0, 0},
        {"xterm as VT420", "\033[?64;1;2;6;9;15;16;17;18;21;22;28c", true, false, 0, 0},
        {"tmux without sixel", "\033[?1;2c", true, false, 0, 0},
        {"sixel last", "\033[?62;22;4c", true, true, 0, 0},
        // The first number is the terminal's class, not an attribute.
        {"class 4 only", "\033[?4;6c", true, false, 0, 0},
        {"4 inside a longer number", "\033[?62;14;44;40c", true, false, 0, 0},
        {"no attributes", "\033[?6c", true, false, 0, 0},
        {"size, then attributes", "\033[4;960;1280t\033[?62;4c", true, true, 1280, 960},
        // A size beyond any real screen is no answer; the largest is taken.
        {"huge size", "\033[4;999999;999999t\033[?62;4c", true, true, 0, 0},
        {"too wide", "\033[4;1080;40000t\033[?62;4c", true, true, 0, 0},
        {"too tall", "\033[4;60000;1920t\033[?62;4c", true, true, 0, 0},
        {"largest size", "\033[4;16384;16384t\033[?62;4c", true, true, 16384, 16384},
        {"keys typed before the answer", "ab\033[A\033[?65;4;1c", true, true, 0, 0},
        {"secondary attributes only", "\033[>41;379;0c", false, false, 0, 0},
        {"no private marker", "\033[62;4c", false, false, 0, 0},
        {"cut short", "\033[?62;4", false, false, 0, 0},
        {"some other report with t", "\033[8;25;80t", false, false, 0, 0},
        {"nothing", "", false, false, 0, 0},
    };
    for (const auto& c : cases) {
        int last;
        vx::answerscan s = scan(c.bytes, &last);
        EXPECT_EQ(s.gotda, c.gotda) << c.what;
        EXPECT_EQ(s.sixel, c.sixel) << c.what;
        EXPECT_EQ(s.pxw, c.pxw) << c.what;
        EXPECT_EQ(s.pxh, c.pxh) << c.what;
    }
}

// The key reader holds back an Esc only as long as the bytes after it can
// still be an attributes answer, and gives them back as keys otherwise.
TEST(TermAnswer, SaysWhereASequenceEnds) {
    struct stepcase {
        const char* what;
        std::string bytes;
        int last;
    };
    const stepcase cases[] = {
        {"plain key", "a", vx::answernone},
        {"Esc then a letter", "\033x", vx::answerother},
        {"arrow key", "\033[A", vx::answerother},
        {"answer", "\033[?1;2c", vx::answerda},
        {"window size", "\033[4;480;640t", vx::answersize},
        {"text area size", "\033[8;25;80t", vx::answerother},
        {"answer not yet ended", "\033[?1;2", vx::answerbusy},
        {"Esc alone", "\033", vx::answerbusy},
    };
    for (const auto& c : cases) {
        int last;
        scan(c.bytes, &last);
        EXPECT_EQ(last, c.last) << c.what;
    }
    // An ncurses key code breaks a sequence off.
    vx::answerscan s{};
    vx::answerscanbyte(&s, 0x1b);
    EXPECT_EQ(vx::answerscanbyte(&s, 0x103), vx::answerother);
    EXPECT_EQ(vx::answerscanbyte(&s, 'c'), vx::answernone);
}

}  // namespace
