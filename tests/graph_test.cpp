// SPDX-License-Identifier: GPL-3.0-or-later
// The graphics surface: drawing into the frame, clipping, colours, kept
// texts and pixel kinds, opening and closing with its error paths; the
// strip's lines beside the frame and VELLOX_MEASURE.
#include "platform/graphics/graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "measure/measure.h"
#include "platform/graphics/display.h"
#include "platform/graphics/font.h"
#include "platform/graphics/frame.h"
#include "platform/start/words.h"
#include "tests/support/fresh.h"
#include "tests/support/graphtest.h"

namespace {

using pixel = std::pair<int, int>;

class Graph : public vxtest::graphtest {
protected:
    // Colour 0 counts as unlit, so something drawn in the background colour does not appear in the
    // set. Callers that care which colour was used must check it with getpixel as well.
    static std::set<pixel> lit() {
        std::set<pixel> s;
        for (int y = 0; y < vx::graphheight; ++y)
            for (int x = 0; x < vx::graphwidth; ++x)
                if (vx::getpixel(x, y) != 0) s.insert({x, y});
        return s;
    }
};

// ---- lines -----------------------------------------------------------------

struct linecase {
    // An empty want list does not mean that nothing is drawn: it marks the full-width row, which
    // is checked by count and by its two ends.
    const char* what;
    int x1, y1, x2, y2;
    std::vector<pixel> want;
};

TEST_F(Graph, LinesCoverExactlyTheirPixels) {
    // The sloped rows fix how a tie is settled. From (0,0) to (4,2) the exact y at x=1 is 0.5 and
    // the pixel expected is (1,1); at x=3 it is 1.5 and the pixel is (3,2). The line thus takes
    // its sideways step at the tie, seen from the left or top end, and the reversed row demands
    // the same pixels.
    const linecase cases[] = {
        {"single point", 5, 5, 5, 5, {{5, 5}}},
        {"horizontal", 2, 3, 6, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}},
        {"horizontal leftward", 6, 3, 2, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}},
        {"vertical upward", 7, 9, 7, 6, {{7, 6}, {7, 7}, {7, 8}, {7, 9}}},
        {"diagonal down", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"diagonal up", 0, 3, 3, 0, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
        {"shallow", 0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {"shallow reversed", 4, 2, 0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {"steep", 0, 0, 1, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}}},
        {"steep negative slope", 1, 0, 0, 4, {{1, 0}, {1, 1}, {0, 2}, {0, 3}, {0, 4}}},
        {"frame corner to corner row", 0, 479, 639, 479, {}},
    };
    for (const auto& c : cases) {
        vx::cleardevice();
        vx::setcolor(9);
        vx::line(c.x1, c.y1, c.x2, c.y2);
        std::set<pixel> got = lit();
        if (c.want.empty()) {
            // The bottom row, both frame corners included.
            EXPECT_EQ(got.size(), 640u) << c.what;
            EXPECT_EQ(vx::getpixel(0, 479), 9) << c.what;
            EXPECT_EQ(vx::getpixel(639, 479), 9) << c.what;
            continue;
        }
        EXPECT_EQ(got, std::set<pixel>(c.want.begin(), c.want.end())) << c.what;
        // The set comparison proves only that these pixels are not 0; this proves they carry the
        // drawing colour.
        for (const auto& p : c.want) EXPECT_EQ(vx::getpixel(p.first, p.second), 9) << c.what;
    }
}

// Any line: both ends lit, one pixel per step of the longer axis, each step
// at most one pixel sideways, and the reverse line covers the same pixels.
TEST_F(Graph, LinesAreUnbrokenAndSymmetric) {
    // The ends mix shallow and steep lines, all four directions of travel, and a line of just two
    // pixels.
    const int ends[][4] = {
        {10, 10, 630, 470}, {630, 20, 3, 400}, {320, 0, 321, 479}, {100, 200, 101, 200},
        {5, 300, 600, 299}, {639, 479, 0, 0},  {50, 60, 90, 61},   {200, 100, 150, 470},
    };
    for (const auto& e : ends) {
        vx::cleardevice();
        vx::setcolor(1);
        vx::line(e[0], e[1], e[2], e[3]);
        std::set<pixel> fwd = lit();
        vx::cleardevice();
        vx::line(e[2], e[3], e[0], e[1]);
        // Comparing whole sets catches a tie that is settled differently when the ends are
        // swapped.
        EXPECT_EQ(lit(), fwd) << e[0] << "," << e[1] << " " << e[2] << "," << e[3];
        EXPECT_TRUE(fwd.count({e[0], e[1]}));
        EXPECT_TRUE(fwd.count({e[2], e[3]}));
        int dx = std::abs(e[2] - e[0]), dy = std::abs(e[3] - e[1]);
        // For (10,10) to (630,470) dx is 620 and dy is 460, so 621 pixels are expected, one for
        // each x from 10 to 630.
        EXPECT_EQ(fwd.size(), size_t(std::max(dx, dy) + 1));
        bool steep = dy > dx;
        // Keyed by the longer axis, with the other coordinate as the value. Two pixels on the same
        // step would share a key and overwrite each other, which leaves the map smaller than the
        // set.
        std::map<int, int> bymajor;
        for (const auto& p : fwd) bymajor[steep ? p.second : p.first] = steep ? p.first : p.second;
        EXPECT_EQ(bymajor.size(), fwd.size()) << "two pixels on one step";
        // The map is sorted by key, so neighbouring entries are consecutive steps along the line.
        // The loop starts at the second entry because each one is compared with the one before it.
        for (auto it = std::next(bymajor.begin()); it != bymajor.end(); ++it)
            EXPECT_LE(std::abs(it->second - std::prev(it)->second), 1);
    }
}

TEST_F(Graph, ExclusiveOrModeUndoesItself) {
    vx::setfillstyle(1, 6);
    vx::bar(0, 0, 20, 20);
    // In this mode the line colour is combined with what is already there: 6 ^ 3 gives 5 over the
    // bar and 0 ^ 3 gives 3 beyond its right edge at x=20. Drawing the same line again gives 5 ^ 3
    // = 6 and 3 ^ 3 = 0, which restores both pixels.
    vx::setwritemode(1);
    vx::setcolor(3);
    vx::line(0, 10, 40, 10);
    EXPECT_EQ(vx::getpixel(5, 10), 6 ^ 3);
    EXPECT_EQ(vx::getpixel(30, 10), 3);
    vx::line(0, 10, 40, 10);
    EXPECT_EQ(vx::getpixel(5, 10), 6);
    EXPECT_EQ(vx::getpixel(30, 10), 0);
    // Back in mode 0 the line replaces the pixel, so the bar's 6 becomes a plain 3.
    vx::setwritemode(0);
    vx::line(0, 10, 40, 10);
    EXPECT_EQ(vx::getpixel(5, 10), 3);
}

// ---- bars ------------------------------------------------------------------

TEST_F(Graph, BarsFillEdgesIncludedWithoutOutline) {
    vx::setcolor(15);  // an outline would show in the drawing colour
    vx::setfillstyle(1, 4);
    vx::bar(10, 20, 12, 23);
    std::set<pixel> got = lit();
    // Both edges belong to the bar: columns 10 to 12 and rows 20 to 23 make 3 x 4 = 12 pixels.
    EXPECT_EQ(got.size(), 12u);
    for (int y = 20; y <= 23; ++y)
        for (int x = 10; x <= 12; ++x) EXPECT_EQ(vx::getpixel(x, y), 4) << x << "," << y;
    EXPECT_EQ(vx::getpixel(9, 20), 0);
    EXPECT_EQ(vx::getpixel(13, 23), 0);
    EXPECT_EQ(vx::getpixel(10, 19), 0);
    EXPECT_EQ(vx::getpixel(12, 24), 0);

    vx::bar(30, 30, 30, 30);
    EXPECT_EQ(vx::getpixel(30, 30), 4) << "a one-pixel bar";
}

TEST_F(Graph, EmptyPatternFillsWithBackground) {
    vx::setfillstyle(1, 14);
    vx::bar(0, 0, 639, 479);
    vx::setfillstyle(0, 14);  // the colour does not matter for pattern 0
    vx::bar(0, 29, 639, 479);
    EXPECT_EQ(vx::getpixel(0, 28), 14);
    EXPECT_EQ(vx::getpixel(0, 29), 0);
    EXPECT_EQ(vx::getpixel(639, 479), 0);
    // Rows 0 to 28 keep colour 14, which is 29 full rows. The rows below were painted with 0 and
    // lit() does not count them.
    EXPECT_EQ(lit().size(), 640u * 29u);
}

// ---- clipping --------------------------------------------------------------

TEST_F(Graph, FarOffCoordinatesAreClippedNotWrapped) {
    vx::setcolor(2);
    // The distance between these ends is 4294967295, more than an int holds, so clipping has to
    // work in a wider type. The visible part is the 480 pixels from (0,0) to (479,479), since the
    // frame's height runs out before its width.
    vx::line(INT_MIN, INT_MIN, INT_MAX, INT_MAX);  // y = x
    std::set<pixel> diag;
    for (int i = 0; i < 480; ++i) diag.insert({i, i});
    EXPECT_EQ(lit(), diag);

    vx::cleardevice();
    vx::line(INT_MIN, 7, INT_MAX, 7);
    vx::line(3, INT_MAX, 3, INT_MIN);
    // Row 7 has 640 pixels and column 3 has 480, but they share (3,7), so the set holds one fewer
    // than the sum.
    EXPECT_EQ(lit().size(), 640u + 479u);
    EXPECT_EQ(vx::getpixel(0, 7), 2);
    EXPECT_EQ(vx::getpixel(639, 7), 2);
    EXPECT_EQ(vx::getpixel(3, 0), 2);
    EXPECT_EQ(vx::getpixel(3, 479), 2);

    vx::cleardevice();
    // From here to the check nothing may touch the frame, so one test for an empty set covers all
    // these calls. The first line does cross the frame's rows, and is outside only because its x
    // stays negative.
    vx::line(-10, -10, -1, 500);  // wholly left of the frame
    vx::line(640, 0, 700, 479);   // wholly right
    vx::line(0, 480, 639, 9000);  // wholly below
    vx::line(INT_MAX, INT_MIN, INT_MAX, INT_MAX);
    vx::putpixel(-1, 0, 5);
    vx::putpixel(640, 0, 5);
    vx::putpixel(0, INT_MIN, 5);
    vx::putpixel(INT_MAX, 479, 5);
    vx::setfillstyle(1, 5);
    vx::bar(640, 0, INT_MAX, INT_MAX);
    vx::bar(INT_MIN, INT_MIN, -1, 479);
    // Four characters are 32 pixels wide, so the right edge of a text at INT_MAX does not fit in
    // an int.
    vx::outtextxy(INT_MAX, 0, "WWWW");
    vx::outtextxy(0, INT_MIN, "WWWW");
    vx::outtextxy(INT_MIN, INT_MAX, "WWWW");
    EXPECT_TRUE(lit().empty());

    // The fill colour 5 set above is still in force, so each pixel of the frame comes out lit.
    vx::bar(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    EXPECT_EQ(lit().size(), 640u * 480u);
    // Reading off the frame gives -1, which no colour from 0 to 15 can be mistaken for.
    EXPECT_EQ(vx::getpixel(-1, 0), -1);
    EXPECT_EQ(vx::getpixel(0, 480), -1);
}

// A line that runs off the frame shows exactly the pixels that the same line
// shows when it lies wholly inside, so clipping never moves a pixel.
TEST_F(Graph, ClippedLinesKeepTheirPixels) {
    // The shift sx, sy carries the line wholly into the frame, where it can be drawn without
    // clipping as the reference. For the first case x runs from -57 to 43 and, moved by 300, from
    // 243 to 343.
    struct shifted {
        int x1, y1, x2, y2, sx, sy;
    };
    const shifted cases[] = {
        {-57, 100, 43, 137, 300, 0},    // in from the left, shallow
        {600, 50, 703, 91, -300, 0},    // out to the right
        {10, -33, 41, 60, 0, 200},      // in from the top, steep
        {200, 450, 251, 517, 0, -200},  // out at the bottom
        {-90, -70, 30, 20, 200, 200},   // through the corner
    };
    for (const auto& c : cases) {
        vx::cleardevice();
        vx::setcolor(7);
        vx::line(c.x1 + c.sx, c.y1 + c.sy, c.x2 + c.sx, c.y2 + c.sy);
        std::set<pixel> inside;
        for (const auto& p : lit()) {
            // Moves the reference pixels back to the real position and keeps those that fall on
            // the frame. In the first case a pixel at x=299 maps to -1 and is dropped, while one
            // at x=300 maps to 0 and stays.
            int x = p.first - c.sx, y = p.second - c.sy;
            if (x >= 0 && x < 640 && y >= 0 && y < 480) inside.insert({x, y});
        }
        // Without this, a reference with no visible pixels would match a clipped line that draws
        // nothing.
        ASSERT_FALSE(inside.empty());
        vx::cleardevice();
        // Restarting the line from a rounded cut point would settle later steps differently and
        // show up here as moved pixels.
        vx::line(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(lit(), inside) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

// ---- text ------------------------------------------------------------------

TEST_F(Graph, TextIsMeasuredInEightPixelCharacters) {
    // The width is the character count times 8: the 15 characters of the second text give 120 and
    // the 43 of the last give 344. The height stays 8 even for an empty string.
    const std::pair<const char*, int> widths[] = {
        {"", 0},
        {"A", 8},
        {"TARVONIC VELLOX", 120},
        {"MODE cont  X:  4.000 ms/div  Y:  0.60 V/div", 344},
    };
    for (const auto& w : widths) {
        EXPECT_EQ(vx::textwidth(w.first), w.second) << w.first;
        EXPECT_EQ(vx::textheight(w.first), 8) << w.first;
    }
    EXPECT_EQ(vx::textwidth(nullptr), 0);
}

TEST_F(Graph, TextDrawsGlyphsAtTopLeftInTheCurrentColour) {
    vx::setcolor(12);
    // Three characters: an H, the unprintable code 1, and another H, in cells starting at x = 100,
    // 108 and 116. The middle cell must take up its width although nothing is drawn in it.
    vx::outtextxy(100, 50,
                  "H\x01"
                  "H");
    const uint8_t* h = vx::fontglyph('H');
    for (int cell : {0, 2})
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) {
                // A glyph is one byte per row, with the top bit as the leftmost column, so column
                // c is tested with 0x80 shifted right by c.
                bool on = h[r] & (0x80 >> c);
                EXPECT_EQ(vx::getpixel(100 + cell * 8 + c, 50 + r), on ? 12 : 0)
                    << "cell " << cell << " row " << r << " col " << c;
            }
    // Nothing outside the three cells; the unprintable one stays blank.
    for (const auto& p : lit()) {
        EXPECT_TRUE(p.first >= 100 && p.first < 124 && p.second >= 50 && p.second < 58);
        EXPECT_FALSE(p.first >= 108 && p.first < 116);
    }
}

TEST_F(Graph, TextPartlyOffTheFrameShowsItsVisiblePart) {
    vx::setcolor(15);
    vx::outtextxy(200, 200, "M");
    std::set<pixel> whole = lit();
    vx::cleardevice();
    vx::outtextxy(-4, -3, "M");
    vx::outtextxy(636, 476, "M");
    std::set<pixel> want;
    for (const auto& p : whole) {
        // The whole glyph was drawn at (200,200), so moving it to (-4,-3) means subtracting 204
        // and 203. Columns 4 to 7 and rows 3 to 7 of the glyph remain visible.
        int x = p.first - 204, y = p.second - 203;
        if (x >= 0 && y >= 0) want.insert({x, y});
        // The same for (636,476), which adds 436 and 276 and leaves the glyph's first four columns
        // and rows in the bottom right corner.
        x = p.first + 436, y = p.second + 276;
        if (x < 640 && y < 480) want.insert({x, y});
    }
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(lit(), want);
}

// ---- colours ---------------------------------------------------------------

// ---- kept texts and pixel kinds -----------------------------------------------

// The texts the surface keeps, as "x,y,colour:text" oldest first.
std::vector<std::string> kepttexts() {
    std::vector<std::string> v;
    for (int i = 0; i < vx::graphtextcount(); ++i) {
        const vx::graphtext* t = vx::graphtextat(i);
        v.push_back(std::to_string(t->x) + "," + std::to_string(t->y) + "," +
                    std::to_string(t->color) + ":" + t->text);
    }
    return v;
}

// The draw functions capture nothing, which lets the lambdas in the table convert to plain
// function pointers. The expected texts use the format of kepttexts(), oldest first.
struct keptcase {
    const char* what;
    void (*draw)();
    std::vector<std::string> want;
};

TEST_F(Graph, SurfaceKeepsTheTextsNothingCoveredSince) {
    // The bar cases turn on the text's box: "abc" at (100,100) covers x 100 to 123 and y 100 to
    // 107. A bar starting at (123,107) shares a single pixel with it and forgets the text, while
    // bars starting at x=124 or y=108 just miss it.
    const keptcase cases[] = {
        {"two texts",
         [] {
             vx::outtextxy(259, 5, "TITLE");
             vx::setcolor(3);
             vx::outtextxy(147, 18, "status");
         },
         {"259,5,15:TITLE", "147,18,3:status"}},
        {"a bar over one corner forgets it",
         [] {
             vx::outtextxy(100, 100, "abc");
             vx::outtextxy(100, 200, "def");
             vx::bar(123, 107, 200, 150);  // the last pixel of 'c'
         },
         {"100,200,15:def"}},
        {"a bar next to it keeps it",
         [] {
             vx::outtextxy(100, 100, "abc");
             vx::bar(124, 100, 200, 107);
             vx::bar(100, 108, 200, 120);
         },
         {"100,100,15:abc"}},
        {"lines and dots over it keep it",
         [] {
             vx::outtextxy(100, 100, "abc");
             vx::line(0, 103, 639, 103);
             vx::putpixel(101, 101, 4);
         },
         {"100,100,15:abc"}},
        {"cleardevice forgets all",
         [] {
             vx::outtextxy(1, 1, "a");
             vx::outtextxy(1, 300, "b");
             vx::cleardevice();
             vx::outtextxy(9, 9, "c");
         },
         {"9,9,15:c"}},
        {"a newer text over an older one replaces it",
         [] {
             vx::outtextxy(100, 18, "MODE cont");
             vx::outtextxy(300, 18, "apart");
             // This box starts at (104,22), inside the older text's x 100 to 171 and y 18 to 25,
             // so the older one goes. The text at x=300 is on the same row but clear of it.
             vx::outtextxy(104, 22, "MODE CONT");
         },
         {"300,18,15:apart", "104,22,15:MODE CONT"}},
        {"only the part on the frame",
         [] {
             // The cells start at -20, -12 and -4. The first two end before x=0, so the kept text
             // begins at 'c' and its x becomes -4.
             vx::outtextxy(-20, 10, "abcdef");  // 'a', 'b' wholly left; 'c' in part
             // 'z' starts at 636 and is partly visible; 'w' would start at 644 and is cut from the
             // kept text.
             vx::outtextxy(620, 30, "xyzw");    // 'x', 'y', 'z' start on it
             vx::outtextxy(5, -8, "gone");
             vx::outtextxy(5, 480, "gone");
             vx::outtextxy(640, 5, "gone");
             // At y=-7 the last of the eight rows still falls on the frame, so the text is kept;
             // at y=-8 none does.
             vx::outtextxy(5, -7, "top");
         },
         {"-4,10,15:cdef", "620,30,15:xyz", "5,-7,15:top"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing also empties the kept list, and the colour is set again because an earlier case
        // leaves 3 behind.
        vx::cleardevice();
        vx::setcolor(15);
        c.draw();
        EXPECT_EQ(kepttexts(), c.want);
    }
}

TEST_F(Graph, OldestTextGoesWhenEverySlotIsInUse) {
    // The bound is inclusive, so one text more than there are slots is drawn. Steps of 10 keep the
    // 8-pixel boxes apart, so the first text goes for want of a slot and not because another
    // covers it.
    for (int i = 0; i <= vx::graphtextslots; ++i) vx::outtextxy(0, i * 10, "t");
    ASSERT_EQ(vx::graphtextcount(), vx::graphtextslots);
    EXPECT_EQ(vx::graphtextat(0)->y, 10);
    EXPECT_EQ(vx::graphtextat(vx::graphtextslots - 1)->y, vx::graphtextslots * 10);
    EXPECT_EQ(vx::graphtextat(vx::graphtextslots), nullptr);
    // The longest text that can show is kept whole.
    std::string row(200, 'x');
    // Starting at -4, cells begin on the frame up to x=636, which makes 81 visible characters, one
    // more than a row aligned at 0 would show.
    vx::outtextxy(-4, 400, row.c_str());
    EXPECT_EQ(std::string(vx::graphtextat(vx::graphtextslots - 1)->text).size(),
              size_t(vx::graphtextmax));
}

TEST_F(Graph, PixelKindsFollowWhatDrewThemLast) {
    // The kinds lie row by row like the pixels, so (x, y) is at y * width + x. The cast makes a
    // failed check print a number.
    auto kind = [](int x, int y) { return int(vx::graphkinds()[y * vx::graphwidth + x]); };
    vx::putpixel(10, 10, 14);
    vx::putpixel(11, 10, 14);
    vx::line(11, 0, 11, 20);
    EXPECT_EQ(kind(10, 10), vx::pixdot);
    EXPECT_EQ(kind(11, 10), vx::pixplain) << "a line over a dot";
    vx::outtextxy(100, 100, "H");  // strokes in the glyph's columns 1 and 5
    EXPECT_EQ(kind(101, 101), vx::pixtext);
    EXPECT_EQ(kind(103, 100), vx::pixplain) << "between the strokes of the H";
    vx::putpixel(101, 102, 9);
    EXPECT_EQ(kind(101, 102), vx::pixdot);
    // A bar over part of the text forgets it: what is left of it is plain.
    vx::bar(104, 100, 107, 107);
    EXPECT_EQ(vx::graphtextcount(), 0);
    EXPECT_EQ(vx::getpixel(101, 101), 15);
    EXPECT_EQ(kind(101, 101), vx::pixplain);
    EXPECT_EQ(kind(101, 102), vx::pixdot);
    vx::bar(0, 0, 639, 479);
    EXPECT_EQ(kind(10, 10), vx::pixplain);
}

TEST_F(Graph, ColourNumbersUseTheirLowFourBits) {
    // For example 17 is 0x11 and gives 1, and 0x2A gives 10. Negative numbers follow their bit
    // pattern: -1 has all bits set and gives 15, INT_MIN has only the top bit and gives 0.
    const std::pair<int, int> colours[] = {{0, 0},     {15, 15}, {16, 0},      {17, 1},
                                           {0x2A, 10}, {-1, 15}, {INT_MIN, 0}, {INT_MAX, 15}};
    int x = 0;
    for (const auto& c : colours) {
        vx::putpixel(x, 0, c.first);
        EXPECT_EQ(vx::getpixel(x, 0), c.second) << "putpixel " << c.first;
        vx::setcolor(c.first);
        vx::line(x, 1, x, 1);
        EXPECT_EQ(vx::getpixel(x, 1), c.second) << "setcolor " << c.first;
        vx::setfillstyle(1, c.first);
        vx::bar(x, 2, x, 2);
        EXPECT_EQ(vx::getpixel(x, 2), c.second) << "setfillstyle " << c.first;
        // A fresh column for each number keeps one case's pixels from satisfying the next.
        ++x;
    }
}

// ---- opening and closing ---------------------------------------------------

TEST_F(Graph, OpenClearsTheFrameAndCloseEndsIt) {
    EXPECT_TRUE(vx::graphopen());
    vx::putpixel(1, 1, 3);
    vx::closegraph();
    EXPECT_FALSE(vx::graphopen());
    int gd = 9, gm = 2;
    vx::initgraph(&gd, &gm, "");
    EXPECT_EQ(vx::graphresult(), 0);
    EXPECT_TRUE(vx::graphopen());
    // The pixel drawn before closing must not survive into the new visit.
    EXPECT_EQ(vx::getpixel(1, 1), 0);
    EXPECT_TRUE(lit().empty());
    vx::closegraph();
    vx::closegraph();  // twice is harmless
    EXPECT_FALSE(vx::graphopen());
}

TEST_F(Graph, UnknownDriverOrModeFailsWithAMessage) {
    // The fixture left the surface open; closing it first lets the graphopen() check show that the
    // failed call opened nothing.
    vx::closegraph();
    struct opencase {
        int gd, gm, code;
    };
    // Each row has one wrong value beside a good one, so the code must tell a bad driver from a
    // bad mode. Modes 0 and 3 lie on either side of the accepted 2.
    const opencase cases[] = {{0, 2, vx::grinvaliddriver},
                              {3, 2, vx::grinvaliddriver},
                              {9, 0, vx::grinvalidmode},
                              {9, 3, vx::grinvalidmode}};
    for (const auto& c : cases) {
        int gd = c.gd, gm = c.gm;
        vx::initgraph(&gd, &gm, "");
        EXPECT_EQ(vx::graphresult(), c.code) << c.gd << "/" << c.gm;
        EXPECT_FALSE(vx::graphopen());
        std::string msg = vx::grapherrormsg(c.code);
        EXPECT_FALSE(msg.empty());
        EXPECT_EQ(msg.find('\n'), std::string::npos);
    }
    vx::initgraph(nullptr, nullptr, nullptr);
    EXPECT_LT(vx::graphresult(), 0);
}

TEST_F(Graph, FaultSeamFailsReadyingAndOpening) {
    vx::closegraph();
    EXPECT_EQ(vx::readydriver(), 0);
    vx::graphforcefail(-3, 0);
    EXPECT_EQ(vx::readydriver(), -3);
    EXPECT_STRNE(vx::grapherrormsg(-3), "");
    vx::graphforcefail(0, -7);
    EXPECT_EQ(vx::readydriver(), 0);
    int gd = 9, gm = 2;
    vx::initgraph(&gd, &gm, "");
    EXPECT_EQ(vx::graphresult(), -7);
    EXPECT_FALSE(vx::graphopen());
    EXPECT_STREQ(vx::grapherrormsg(-7), "graphics error -7");
    vx::resetgraph();
    EXPECT_EQ(vx::readydriver(), 0);
    vx::initgraph(&gd, &gm, "");
    EXPECT_EQ(vx::graphresult(), 0);
}

// ---- the strip beside the frame ------------------------------------------------

std::vector<std::string> striplines() {
    std::vector<std::string> v;
    for (int i = 0; i < vx::graphstriplinecount(); ++i) v.push_back(vx::graphstripline(i));
    return v;
}

TEST_F(Graph, StripKeepsCopiesOfTheLastLinesBesideTheFrame) {
    EXPECT_EQ(vx::graphstripreserved(), 3);
    EXPECT_EQ(vx::graphstriplinecount(), 0);
    const std::vector<uint8_t> before(vx::graphframe(), vx::graphframe() + 640 * 480);
    const uint64_t gen = vx::graphgeneration();
    char a[] = "CH1  Vpp 7.97 V", b[] = "CH2", c[] = "CH1->CH2  delay --";
    const char* lines[] = {a, b, c};
    vx::graphstripset(lines, 3);
    EXPECT_NE(vx::graphgeneration(), gen) << "the presenters would not show the new lines";
    a[0] = 'x';  // copied, not pointed at
    EXPECT_EQ(striplines(),
              (std::vector<std::string>{"CH1  Vpp 7.97 V", "CH2", "CH1->CH2  delay --"}));
    // Beside the frame, never in it.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), vx::graphframe()));
    EXPECT_EQ(vx::graphtextcount(), 0);

    // Fewer lines replace them all; lines past the count read as "".
    vx::graphstripset(lines, 1);
    EXPECT_EQ(striplines(), std::vector<std::string>{"xH1  Vpp 7.97 V"});
    EXPECT_STREQ(vx::graphstripline(1), "");
    EXPECT_STREQ(vx::graphstripline(-1), "");
    EXPECT_STREQ(vx::graphstripline(3), "");

    // Cut at 80 characters, bytes beyond printable ASCII kept as '?', at
    // most three lines, nothing for no lines.
    const std::string longline(100, 'm');
    const char* odd[] = {longline.c_str(), "90\xc2\xb0 \t\x1b[2J~", "three", "four"};
    vx::graphstripset(odd, 4);
    EXPECT_EQ(striplines(),
              (std::vector<std::string>{std::string(80, 'm'), "90?? ??[2J~", "three"}));
    vx::graphstripset(nullptr, 2);
    EXPECT_EQ(vx::graphstriplinecount(), 0);
    vx::graphstripset(lines, -1);
    EXPECT_EQ(vx::graphstriplinecount(), 0);

    // A new visit starts without the last one's lines.
    vx::graphstripset(lines, 2);
    int gd = 9, gm = 2;
    vx::initgraph(&gd, &gm, "");
    EXPECT_EQ(vx::graphstriplinecount(), 0);
}

TEST_F(Graph, StripHiddenByMeasureZeroKeepsNoRoom) {
    const char* lines[] = {"CH1  Vpp 7.97 V"};
    vx::graphstripset(lines, 1);
    ASSERT_TRUE(vx::stripsetup(0, "0", false));
    EXPECT_FALSE(vx::stripshown());
    EXPECT_EQ(vx::graphstripreserved(), 0);
    EXPECT_EQ(vx::graphstriplinecount(), 0);
    EXPECT_STREQ(vx::graphstripline(0), "");
    ASSERT_TRUE(vx::stripsetup(3, "1", false));
    EXPECT_EQ(vx::graphstripreserved(), 3);
    EXPECT_EQ(striplines(), std::vector<std::string>{"CH1  Vpp 7.97 V"});
}

// The rows the start chose are what every picture keeps and what the
// presenters show of the lines handed over; the choice is kept as written
// for the scope to read back.
TEST_F(Graph, StripKeepsTheRowsItsChoiceTakes) {
    const char* lines[] = {"a", "b", "c", "d", "e", "f"};
    ASSERT_TRUE(vx::stripsetup(5, "vpp,rise", true));
    EXPECT_EQ(vx::graphstripreserved(), 5);
    EXPECT_STREQ(vx::graphstripchoice(), "vpp,rise");
    EXPECT_TRUE(vx::graphstripstats());
    vx::graphstripset(lines, 6);
    EXPECT_EQ(striplines(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    vx::graphstripset(lines, 2);
    EXPECT_EQ(striplines(), (std::vector<std::string>{"a", "b"}));
    // More rows than the strip holds are the most it holds; a choice too
    // long for the copy is refused and changes nothing.
    ASSERT_TRUE(vx::stripsetup(vx::graphstripmaxlines + 1, nullptr, false));
    EXPECT_EQ(vx::graphstripreserved(), vx::graphstripmaxlines);
    EXPECT_STREQ(vx::graphstripchoice(), "");
    EXPECT_FALSE(vx::stripsetup(4, std::string(300, 'x').c_str(), false));
    EXPECT_EQ(vx::graphstripreserved(), vx::graphstripmaxlines);
}

// VELLOX_MEASURE names the values (1 or unset the default, all, 0 none, or
// a list) and VELLOX_MEASURE_STATS whether their statistics are shown; the
// strip keeps the rows they take. A bad word is refused naming the variable,
// the word as messages show words from outside, and what it may be.
TEST(StripSetup, MeasureTakesAListOfValues) {
    struct measurecase {
        const char* value;
        const char* stats;
        int rows;            // -1: refused
        const char* reason;  // in the message of a refusal
    };
    const measurecase cases[] = {
        {nullptr, nullptr, 3, nullptr},
        {"", nullptr, 3, nullptr},
        {"1", "0", 3, nullptr},
        {"0", nullptr, 0, nullptr},
        {"vpp", nullptr, 2, nullptr},          // a line a channel, none between them
        {"delay,phase", nullptr, 1, nullptr},  // the line between the channels alone
        {"VPP,Freq,rise,delay", nullptr, 3, nullptr},
        {"all", nullptr, 11, nullptr},  // five lines a channel, one between
        {"vpp,rise", "1", 5, nullptr},  // a header and a row a value of each channel
        {"1", "1", 13, nullptr},        // a header, 5 + 5 + 2 values
        {"all", "1", vx::graphstripmaxlines, nullptr},  // 39 rows: as many as there is room for
        {"yes", nullptr, -1, "VELLOX_MEASURE: no value is named \"yes\" (use 1, 0, all, or names"},
        {"2", nullptr, -1, "no value is named \"2\""},
        {"01", nullptr, -1, "no value is named \"01\""},
        {" 1", nullptr, -1, "no value is named \" 1\""},
        {"vpp, freq", nullptr, -1, "no value is named \" freq\""},
        {"vpp,,freq", nullptr, -1, "no value is named \"\""},
        {"vpp,", nullptr, -1, "no value is named \"\""},
        {"all,vpp", nullptr, -1, "no value is named \"all\""},
        {"vpp,freq,Vpp", nullptr, -1, "VELLOX_MEASURE: a value named twice, \"Vpp\""},
        {"\x1b[2J", nullptr, -1, "\"\\x1b[2J\""},
        {"1", "yes", -1, "VELLOX_MEASURE_STATS: use 1 (the statistics"},
        {"0", "1", -1,
         "VELLOX_MEASURE_STATS: 1 shows the statistics on the strip, which "
         "VELLOX_MEASURE=0 hides"},
    };
    for (const measurecase& c : cases) {
        SCOPED_TRACE(std::string(c.value ? c.value : "(unset)") + " / " +
                     (c.stats ? c.stats : "(unset)"));
        vxtest::fresh();
        std::string err;
        ASSERT_EQ(vx::measuresetup(c.value, c.stats, &err), c.rows >= 0) << err;
        if (c.rows >= 0) {
            EXPECT_EQ(vx::graphstripreserved(), c.rows);
            EXPECT_STREQ(vx::graphstripchoice(), c.value ? c.value : "");
            EXPECT_EQ(vx::graphstripstats(), c.stats != nullptr && c.stats[0] == '1');
            continue;
        }
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        // A refusal leaves the choice as it was.
        ASSERT_TRUE(vx::measuresetup("0", nullptr, &err));
        EXPECT_FALSE(vx::measuresetup(c.value, c.stats, &err));
        EXPECT_FALSE(vx::stripshown());
    }
    // The message names every value there is, and a list too long.
    std::string err;
    EXPECT_FALSE(vx::measuresetup("bogus", nullptr, &err));
    EXPECT_NE(err.find("max, min, vpp, top, base, amp, overshoot, preshoot, mean, rms, acrms, "
                       "period, freq, pwidth, nwidth, duty, rise, fall, delay, phase)"),
              std::string::npos)
        << err;
    std::string many = "vpp";
    while (many.size() <= vx::measurechoicelength) many += ",vpp";
    EXPECT_FALSE(vx::measuresetup(many.c_str(), nullptr, &err));
    EXPECT_EQ(err.rfind("VELLOX_MEASURE: a list too long, ", 0), 0u) << err;
    vxtest::fresh();
}

}  // namespace
