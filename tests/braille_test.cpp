// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal picture: the frame's pixels mapped onto braille cells, and the
// kept texts printed over them as characters.
#include "platform/terminal/picture/braille.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "platform/graphics/frame.h"
#include "platform/graphics/graph.h"
#include "tests/support/graphtest.h"

namespace {

using pixel = std::pair<int, int>;

// ---- the terminal picture's cells ------------------------------------------

class Braille : public ::testing::Test {
protected:
    void SetUp() override { std::fill(std::begin(frame), std::end(frame), uint8_t(0)); }
    void set(int x, int y, uint8_t c) { frame[y * vx::graphwidth + x] = c; }
    uint8_t frame[vx::graphwidth * vx::graphheight];
    vx::braillecell cells[vx::braillemaxcols * vx::braillemaxrows];
};

TEST_F(Braille, EachPixelLightsTheDotThatCoversIt) {
    // At half resolution (160 x 60 cells) a dot is 2 x 2 pixels.
    struct dotcase {
        int x, y, cell;
        uint8_t dots;
    };
    const dotcase cases[] = {
        {0, 0, 0, 0x01},   {1, 1, 0, 0x01},
        {2, 0, 0, 0x08},   {0, 2, 0, 0x02},
        {0, 4, 0, 0x04},   {0, 6, 0, 0x40},
        {3, 7, 0, 0x80},   {4, 0, 1, 0x01},
        {0, 8, 160, 0x01}, {639, 479, 160 * 60 - 1, 0x80},
    };
    for (const auto& c : cases) {
        SetUp();
        set(c.x, c.y, 10);
        vx::braillemap(frame, 160, 60, cells);
        for (int i = 0; i < 160 * 60; ++i) {
            if (i == c.cell) {
                EXPECT_EQ(cells[i].dots, c.dots) << c.x << "," << c.y;
                EXPECT_EQ(cells[i].color, 10);
            } else {
                ASSERT_EQ(cells[i].dots, 0) << c.x << "," << c.y << " cell " << i;
            }
        }
    }
}

TEST_F(Braille, SmallTerminalsStillShowEveryLitPixel) {
    // 80 x 24 cells: a dot covers 4 x 5 pixels; a lone pixel must not be lost.
    const pixel spots[] = {{0, 0}, {639, 0}, {0, 479}, {639, 479}, {318, 159}, {3, 4}};
    for (const auto& s : spots) {
        SetUp();
        set(s.first, s.second, 2);
        vx::braillemap(frame, 80, 24, cells);
        int dots = 0;
        for (int i = 0; i < 80 * 24; ++i) dots += __builtin_popcount(cells[i].dots);
        EXPECT_EQ(dots, 1) << s.first << "," << s.second;
    }
}

TEST_F(Braille, CellColourIsTheMajorityOfItsLitPixels) {
    set(0, 0, 3);
    set(1, 0, 3);
    set(2, 2, 3);
    set(3, 3, 14);  // cell 0: three of 3, one of 14
    set(4, 0, 2);
    set(5, 0, 9);  // cell 1: a tie goes to the higher number
    vx::braillemap(frame, 160, 60, cells);
    EXPECT_EQ(cells[0].color, 3);
    EXPECT_EQ(cells[1].color, 9);
    EXPECT_EQ(cells[2].color, 0);
    EXPECT_EQ(cells[2].dots, 0);
}

TEST_F(Braille, OneCellCountsTheWholeFrame) {
    // A one-cell terminal: 237200 pixels of 3 against 70000 of 5, counts
    // far beyond 16 bits.
    std::fill(std::begin(frame), std::end(frame), uint8_t(3));
    std::fill(frame, frame + 70000, uint8_t(5));
    vx::braillemap(frame, 1, 1, cells);
    EXPECT_EQ(cells[0].dots, 0xFF);
    EXPECT_EQ(cells[0].color, 3);
}

TEST_F(Braille, DotsWinTheirCellAndKeptTextIsLeftOut) {
    uint8_t kinds[vx::graphwidth * vx::graphheight] = {};
    auto mark = [&](int x, int y, uint8_t c, uint8_t k) {
        set(x, y, c);
        kinds[y * vx::graphwidth + x] = k;
    };
    // Cell 0: a grid line of four pixels and one dot of the trace.
    for (int x = 0; x < 4; ++x) mark(x, 6, 7, vx::pixplain);
    mark(1, 2, 13, vx::pixdot);
    // Cell 1: dots of two colours, the one with more wins; lines don't count.
    mark(4, 0, 9, vx::pixdot);
    mark(5, 4, 12, vx::pixdot);
    mark(6, 4, 12, vx::pixdot);
    for (int x = 4; x < 8; ++x) mark(x, 7, 15, vx::pixplain);
    // Cell 2: text pixels only, and cell 3 text over a dot.
    mark(8, 1, 15, vx::pixtext);
    mark(9, 3, 15, vx::pixtext);
    mark(12, 0, 15, vx::pixtext);
    mark(13, 6, 10, vx::pixdot);
    vx::braillemap(frame, 160, 60, cells, kinds);
    EXPECT_EQ(cells[0].color, 13);
    EXPECT_EQ(cells[0].dots, 0x02 | 0x40 | 0x80) << "the line's dots still show";
    EXPECT_EQ(cells[1].color, 12);
    EXPECT_EQ(cells[2].dots, 0);
    EXPECT_EQ(cells[2].color, 0);
    EXPECT_EQ(cells[3].dots, 0x40);
    EXPECT_EQ(cells[3].color, 10);
    // Without kinds the same frame is counted pixel by pixel.
    vx::braillemap(frame, 160, 60, cells);
    EXPECT_EQ(cells[0].color, 7);
    EXPECT_EQ(cells[2].color, 15);
}

// An overlay's marks (a cursor's line) show in their colour across the
// grid, and a trace's dots still win their cell.
TEST_F(Braille, MarksWinOverLinesAndDotsOverMarks) {
    uint8_t kinds[vx::graphwidth * vx::graphheight] = {};
    auto put = [&](int x, int y, uint8_t c, uint8_t k) {
        set(x, y, c);
        kinds[y * vx::graphwidth + x] = k;
    };
    // Cell 0: three pixels of a grid line, one of a cursor.
    for (int x = 0; x < 3; ++x) put(x, 6, 7, vx::pixplain);
    put(3, 2, 10, vx::pixmark);
    // Cell 1: the cursor's marks and a dot of the trace.
    put(4, 0, 10, vx::pixmark);
    put(4, 1, 10, vx::pixmark);
    put(5, 3, 14, vx::pixdot);
    vx::braillemap(frame, 160, 60, cells, kinds);
    EXPECT_EQ(cells[0].color, 10);
    EXPECT_EQ(cells[1].color, 14);
}

class Surface : public vxtest::graphtest {};

// Kept texts are printed over the braille cells from the cell under the
// middle of their first character.
TEST_F(Surface, TerminalPicturePrintsKeptTextsAsCharacters) {
    vx::setcolor(11);
    vx::outtextxy(147, 18, "MODE");  // middle of 'M' (151, 22)
    vx::setcolor(15);
    vx::outtextxy(620, 460, "edge");  // cut at the right edge
    vx::outtextxy(0, 300, "a\x01\xB0");
    vx::putpixel(400, 300, 14);
    struct placecase {
        int cols, rows;
        int row, col;
        const char* text;  // what the row holds from col on
        int color;
    };
    const placecase cases[] = {
        {80, 25, 1, 18, "MODE", 11}, {160, 60, 2, 37, "MODE", 11},  {80, 24, 1, 18, "MODE", 11},
        {80, 25, 24, 78, "ed", 15},  {160, 60, 58, 156, "edg", 15}, {80, 25, 15, 0, "a??", 15},
    };
    static vx::termcell out[vx::braillemaxcols * vx::braillemaxrows];
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cols << "x" << c.rows << " " << c.text);
        vx::termpicture(vx::graphframe(), vx::graphkinds(), c.cols, c.rows, true, out);
        std::string got;
        for (int k = c.col; k < c.cols && got.size() < std::string(c.text).size(); ++k) {
            const vx::termcell& cell = out[c.row * c.cols + k];
            got += cell.ch < 0x80 ? char(cell.ch) : '#';
            EXPECT_EQ(cell.color, c.color);
        }
        EXPECT_EQ(got, c.text);
        if (c.col + int(got.size()) < c.cols) {
            EXPECT_EQ(out[c.row * c.cols + c.col + int(got.size())].ch, uint32_t(' '))
                << "more than the text";
        }
    }
    // The dot is braille in its colour; without UTF-8 a plain character.
    vx::termpicture(vx::graphframe(), vx::graphkinds(), 160, 60, true, out);
    EXPECT_EQ(out[37 * 160 + 100].ch & 0xFF00u, 0x2800u);
    EXPECT_EQ(out[37 * 160 + 100].color, 14);
    vx::termpicture(vx::graphframe(), vx::graphkinds(), 160, 60, false, out);
    EXPECT_EQ(out[37 * 160 + 100].ch, uint32_t('.'));
    EXPECT_EQ(out[2 * 160 + 37].ch, uint32_t('M'));
}

// The strip's rows below the picture: only where the picture keeps the 25
// rows of an 80 x 25 terminal above them.
TEST(BrailleStrip, RowsBelowAPictureOfAtLeast25) {
    const std::pair<std::pair<int, int>, int> cases[] = {
        {{25, 3}, 0}, {{27, 3}, 0}, {{28, 3}, 3}, {{60, 3}, 3},
        {{80, 3}, 3}, {{28, 0}, 0}, {{10, 3}, 0}, {{26, 1}, 1},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(vx::braillestrip(in.first, in.second), want)
            << in.first << " lines, " << in.second << " strip rows";
}

}  // namespace
