// SPDX-License-Identifier: GPL-3.0-or-later
// The 80 x 25 screen model: what a print leaves in the rows and the cursor.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/console/console.h"
#include "tests/support/fresh.h"
#include "tests/support/scripted.h"

namespace {

// Prints text through vx::printf and compares the screen rows and the cursor with what an
// 80-column, 25-row terminal should hold. The table-driven cases cover wrapping, tabs, carriage
// returns and scrolling, and the fixture tests cover clearing, formatting, very long output and
// the joined dump. Rows are compared at full width, so expected text goes through pad, which takes
// at most 80 characters because the unsigned subtraction would wrap beyond that.
std::string pad(const std::string& s) { return s + std::string(80 - s.size(), ' '); }

struct printcase {
    const char* name;
    std::string text;
    // Rows left out of the list are not checked; an empty string demands a fully blank row.
    std::vector<std::pair<int, std::string>> rows;  // rows that must hold text
    int row, col;                                   // cursor afterwards
};

// GoogleTest finds this by argument-dependent lookup and prints the case name for the parameter.
void PrintTo(const printcase& c, std::ostream* os) { *os << c.name; }

class ScreenModel : public ::testing::TestWithParam<printcase> {
protected:
    void SetUp() override { vxtest::fresh(); }
};

TEST_P(ScreenModel, LeavesRowsAndCursor) {
    const printcase& c = GetParam();
    vx::printf("%s", c.text.c_str());
    for (const auto& [r, text] : c.rows) EXPECT_EQ(vx::screenrow(r), pad(text)) << "row " << r;
    EXPECT_EQ(vx::cursorrow(), c.row);
    EXPECT_EQ(vx::cursorcol(), c.col);
}

std::string many(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "line" + std::to_string(i) + "\n";
    return s;
}

// Filling column 79 wraps at once, so 80 characters plus a newline end on row 2, not row 1. A tab
// blanks the cells up to the next multiple of 8: from column 75 it reaches 80 and wraps.
const printcase printcases[] = {
    {"plain", "abc", {{0, "abc"}, {1, ""}}, 0, 3},
    {"newline", "ab\ncd", {{0, "ab"}, {1, "cd"}}, 1, 2},
    {"tabfromzero", "\tx", {{0, "        x"}}, 0, 9},
    {"tabonstop", "12345678\tx", {{0, "12345678        x"}}, 0, 17},
    {"tabmid", "abc\tx", {{0, "abc     x"}}, 0, 9},
    {"tablastwraps", std::string(75, 'a') + "\tx", {{0, std::string(75, 'a')}, {1, "x"}}, 1, 1},
    {"crowerwrites", "hello\rHE", {{0, "HEllo"}}, 0, 2},
    {"tabblanksoldtext", "abcdefghij\r\tX", {{0, "        Xj"}}, 0, 9},
    {"col79wraps", std::string(80, 'x'), {{0, std::string(80, 'x')}, {1, ""}}, 1, 0},
    {"wrapthennewline", std::string(80, 'x') + "\n", {{0, std::string(80, 'x')}, {1, ""}}, 2, 0},
    {"longwraps", std::string(85, 'y'), {{0, std::string(80, 'y')}, {1, "yyyyy"}}, 1, 5},
    {"fillscreen", many(24), {{0, "line0"}, {23, "line23"}, {24, ""}}, 24, 0},
    {"scrollsone", many(25), {{0, "line1"}, {23, "line24"}, {24, ""}}, 24, 0},
    {"scrollsmany", many(30), {{0, "line6"}, {23, "line29"}, {24, ""}}, 24, 0},
    {"lastcellscrolls",
     many(24) + std::string(80, 'z'),
     {{0, "line1"}, {22, "line23"}, {23, std::string(80, 'z')}, {24, ""}},
     24,
     0},
    {"controlsdropped",
     "a\x01\x07"
     "b",
     {{0, "ab"}},
     0,
     2},
};

// The names become test name suffixes, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Prints, ScreenModel, ::testing::ValuesIn(printcases),
                         [](const auto& c) { return std::string(c.param.name); });

class Screen : public ::testing::Test {
protected:
    void SetUp() override { vxtest::fresh(); }
};

TEST_F(Screen, ClrscrBlanksAndHomes) {
    vx::printf("%s\n%s", "first", "second");
    vx::clrscr();
    for (int r = 0; r < 25; ++r) EXPECT_EQ(vx::screenrow(r), pad("")) << r;
    EXPECT_EQ(vx::cursorrow(), 0);
    EXPECT_EQ(vx::cursorcol(), 0);
}

TEST_F(Screen, FormatsAsC) {
    int n = vx::printf("%3d|%02x|%s|%5.2f|%6.2f", 7, 10, "ok", 1.5, -2.25);
    EXPECT_EQ(vx::screenrow(0), pad("  7|0a|ok| 1.50| -2.25"));
    // Field widths 3, 2, 2, 5 and 6 plus four bars make 22.
    EXPECT_EQ(n, 22);
}

TEST_F(Screen, HugePrintIsCutSafely) {
    std::string big(100000, 'q');
    int n = vx::printf("%s", big.c_str());
    EXPECT_GT(n, 0);
    EXPECT_LT(n, 100000);
    EXPECT_EQ(vx::screenrow(0), std::string(80, 'q'));
    EXPECT_EQ(vx::screenrow(23), std::string(80, 'q'));
}

TEST_F(Screen, ScreentextJoinsRows) {
    vx::printf("top");
    std::string all = vx::screentext();
    // A newline separates rows but does not follow the last: 2000 cells plus 24.
    EXPECT_EQ(all.size(), 25u * 80u + 24u);
    EXPECT_EQ(all.substr(0, 81), pad("top") + "\n");
}

}  // namespace
