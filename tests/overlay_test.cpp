// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen keeps beside the frame and over it: the overlay shown over a
// copy of the frame (never in it), the bar and the foot beside the strip,
// the mouse over the picture, and the rows laid out in the 8 x 16 font.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/graphics/display.h"
#include "platform/graphics/font.h"
#include "platform/graphics/frame.h"
#include "platform/graphics/graph.h"
#include "platform/graphics/textscreen.h"
#include "tests/support/graphtest.h"
#include "tests/support/scripted.h"

namespace {

class Overlay : public vxtest::graphtest {
protected:
    static std::vector<uint8_t> frame() {
        return {vx::graphframe(), vx::graphframe() + vx::graphwidth * vx::graphheight};
    }
    static int kindat(int x, int y) { return vx::graphshownkinds()[y * vx::graphwidth + x]; }
};

// With no overlay the frame as shown is the frame itself, its kinds and its
// texts: what F7 draws reaches every presenter byte for byte.
TEST_F(Overlay, WithoutOneTheFrameAsShownIsTheFrame) {
    vx::setcolor(14);
    vx::line(0, 10, 639, 10);
    vx::outtextxy(100, 100, "TEXT");
    EXPECT_EQ(vx::graphshownframe(), vx::graphframe());
    EXPECT_EQ(vx::graphshownkinds(), vx::graphkinds());
    ASSERT_EQ(vx::graphshowntextcount(), 1);
    EXPECT_EQ(vx::graphshowntextat(0), vx::graphtextat(0));
    // Cleared, it is so again.
    vx::overlayhline(0, 10, 20, 10);
    EXPECT_NE(vx::graphshownframe(), vx::graphframe());
    vx::overlayclear();
    EXPECT_EQ(vx::graphshownframe(), vx::graphframe());
}

TEST_F(Overlay, ShapesLieOverACopyNeverInTheFrame) {
    vx::setfillstyle(1, 7);
    vx::bar(0, 0, 639, 479);  // the frame all grey
    const std::vector<uint8_t> before = frame();
    const uint64_t gen = vx::graphgeneration();
    vx::overlayhline(100, 110, 50, 10);
    vx::overlayvline(200, 40, 60, 11);
    vx::overlaybox(300, 300, 303, 301, 0);  // black, behind a text
    vx::overlaytext(400, 400, "A", 15);
    EXPECT_NE(vx::graphgeneration(), gen) << "the presenters would not see the overlay";
    EXPECT_EQ(frame(), before) << "the overlay reached the frame";
    struct pixelcase {
        int x, y, color, kind;
    };
    // 'A' has a pixel in its top row's third column.
    const uint8_t* a = vx::fontglyph('A');
    int ax = 0;
    while (!(a[0] & (0x80 >> ax))) ++ax;
    const pixelcase cases[] = {
        {100, 50, 10, vx::pixmark},  {110, 50, 10, vx::pixmark},       {111, 50, 7, vx::pixplain},
        {200, 40, 11, vx::pixmark},  {200, 61, 7, vx::pixplain},       {300, 300, 0, vx::pixplain},
        {303, 301, 0, vx::pixplain}, {400 + ax, 400, 15, vx::pixtext},
    };
    for (const pixelcase& c : cases) {
        EXPECT_EQ(vx::graphshownpixel(c.x, c.y), c.color) << c.x << "," << c.y;
        EXPECT_EQ(kindat(c.x, c.y), c.kind) << c.x << "," << c.y;
        EXPECT_EQ(vx::getpixel(c.x, c.y), 7) << c.x << "," << c.y;
    }
    // What lies outside is clipped; a shape wholly outside is none.
    vx::overlayhline(-50, 5, -1, 12);
    vx::overlayvline(639, 470, 900, 12);
    EXPECT_EQ(vx::graphshownpixel(639, 479), 12);
    EXPECT_EQ(vx::graphshownpixel(0, 0), 7);
    // The frame drawn again is shown with the overlay over it.
    vx::setfillstyle(1, 2);
    vx::bar(0, 0, 639, 479);
    EXPECT_EQ(vx::graphshownpixel(100, 50), 10);
    EXPECT_EQ(vx::graphshownpixel(101, 51), 2);
}

// A layer stacks with the shapes in the order drawn: its lit pixels over
// what came before, its unlit ones letting it show; its dots are dots of
// the frame as shown, its other pixels marks.
TEST_F(Overlay, LayerOfPixelsStacksWithTheShapes) {
    vx::setfillstyle(1, 7);
    vx::bar(0, 0, 639, 479);
    const std::vector<uint8_t> before = frame();
    static uint8_t layer[vx::graphheight][vx::graphwidth];
    std::memset(layer, 0, sizeof layer);
    layer[10][10] = vx::overlaylit | 14 | vx::overlaydot;
    layer[10][11] = vx::overlaylit | 9;
    layer[10][12] = vx::overlaylit | 0;    // black, lit
    layer[10][13] = 9;                     // not lit: what lies under it shows
    layer[479][639] = vx::overlaylit | 3;  // the last pixel of the frame
    vx::overlayhline(10, 20, 10, 12);      // under the layer
    vx::overlaylayer(&layer[0][0]);
    vx::overlayvline(11, 5, 15, 5);  // over it
    struct pixelcase {
        int x, y, color, kind;
    };
    const pixelcase cases[] = {
        {10, 10, 14, vx::pixdot},  {11, 10, 5, vx::pixmark},   {12, 10, 0, vx::pixmark},
        {13, 10, 12, vx::pixmark}, {639, 479, 3, vx::pixmark}, {0, 0, 7, vx::pixplain},
    };
    for (const pixelcase& c : cases) {
        EXPECT_EQ(vx::graphshownpixel(c.x, c.y), c.color) << c.x << "," << c.y;
        EXPECT_EQ(kindat(c.x, c.y), c.kind) << c.x << "," << c.y;
    }
    EXPECT_EQ(frame(), before) << "the layer reached the frame";
    // The layer is read again when the overlay is drawn anew.
    layer[20][20] = vx::overlaylit | 10;
    vx::overlayclear();
    vx::overlaylayer(&layer[0][0]);
    EXPECT_EQ(vx::graphshownpixel(20, 20), 10);
    EXPECT_EQ(vx::graphshownpixel(11, 10), 9);
    vx::overlaylayer(nullptr);  // no layer: nothing
    EXPECT_EQ(vx::graphshownpixel(0, 0), 7);
}

TEST_F(Overlay, BoxHidesTheTextsItMeetsAndTheOverlaysTextsAreKept) {
    vx::setcolor(15);
    vx::outtextxy(0, 0, "TITLE");
    vx::outtextxy(0, 100, "UNDER");
    vx::overlaybox(20, 96, 200, 120, 0);
    vx::overlaytext(24, 104, "HELP", 11);
    std::vector<std::string> texts;
    for (int i = 0; i < vx::graphshowntextcount(); ++i)
        texts.push_back(vx::graphshowntextat(i)->text);
    EXPECT_EQ(texts, (std::vector<std::string>{"TITLE", "HELP"}));
    const vx::graphtext* help = vx::graphshowntextat(1);
    EXPECT_EQ(help->x, 24);
    EXPECT_EQ(help->y, 104);
    EXPECT_EQ(help->color, 11);
    // The frame keeps both of its texts.
    EXPECT_EQ(vx::graphtextcount(), 2);
}

TEST_F(Overlay, AtMostItsShapesAndNoneAfterClosing) {
    for (int i = 0; i < vx::overlayshapemax + 10; ++i) vx::overlayhline(0, 0, i % 480, 9);
    EXPECT_EQ(vx::graphshownpixel(0, vx::overlayshapemax - 1), 9);
    EXPECT_EQ(vx::graphshownpixel(0, vx::overlayshapemax + 5), 0) << "a shape past the room";
    vx::closegraph();
    ASSERT_NO_FATAL_FAILURE(vxtest::opengraph());
    EXPECT_EQ(vx::graphshownframe(), vx::graphframe());
}

// ---- the bar and the foot --------------------------------------------------------

TEST_F(Overlay, RowsKeptBesideTheFrame) {
    using vx::rowplace;
    // None kept, as F7 has it: lines set are not shown.
    const char* one[] = {"nothing"};
    vx::graphbarset(one, 1);
    EXPECT_EQ(vx::graphrowsreserved(rowplace::bar), 0);
    EXPECT_EQ(vx::graphrowcount(rowplace::bar), 0);
    // Kept rows at most the places' maxima; lines as the strip's are kept.
    vx::graphkeeprows(9, 9);
    EXPECT_EQ(vx::graphrowsreserved(rowplace::bar), vx::graphbarmaxlines);
    EXPECT_EQ(vx::graphrowsreserved(rowplace::foot), vx::graphfootmaxlines);
    const std::string longline(100, 'x');
    const char* lines[] = {"RUN\x1b[31m", longline.c_str(), "third", "fourth"};
    vx::graphbarset(lines, 4);
    EXPECT_EQ(vx::graphrowcount(rowplace::bar), 2);
    EXPECT_STREQ(vx::graphrowline(rowplace::bar, 0), "RUN?[31m");
    EXPECT_EQ(std::string(vx::graphrowline(rowplace::bar, 1)), std::string(80, 'x'));
    EXPECT_STREQ(vx::graphrowline(rowplace::bar, 2), "");
    vx::graphfootset(lines + 2, 1);
    EXPECT_EQ(vx::graphrowcount(rowplace::foot), 1);
    EXPECT_STREQ(vx::graphrowline(rowplace::foot, 0), "third");
    // The strip's place is the strip, VELLOX_MEASURE and all.
    const char* strip[] = {"CH1  Vpp 1 V"};
    vx::graphstripset(strip, 1);
    EXPECT_STREQ(vx::graphrowline(rowplace::strip, 0), "CH1  Vpp 1 V");
    ASSERT_TRUE(vx::stripsetup(0, nullptr, false));
    EXPECT_EQ(vx::graphrowsreserved(rowplace::strip), 0);
    EXPECT_EQ(vx::graphrowsreserved(rowplace::bar), 2) << "VELLOX_MEASURE hid the bar";
    // A new visit: no lines, the rows kept.
    vx::closegraph();
    ASSERT_NO_FATAL_FAILURE(vxtest::opengraph());
    EXPECT_EQ(vx::graphrowcount(rowplace::bar), 0);
    EXPECT_EQ(vx::graphrowsreserved(rowplace::bar), 2);
}

// The window's rows: the bar above the frame, the strip and then the foot
// below it, a line a 16-pixel row from the left edge.
TEST_F(Overlay, RowsInTheFontAboveAndBelowTheFrame) {
    vx::graphkeeprows(2, 3);
    EXPECT_EQ(vx::barheight(), 32);
    EXPECT_EQ(vx::belowheight(), 48 + 48);
    const char* bar[] = {"", "B"};
    const char* foot[] = {"F"};
    const char* strip[] = {"S"};
    vx::graphbarset(bar, 2);
    vx::graphstripset(strip, 1);
    vx::graphfootset(foot, 1);
    std::vector<uint8_t> above(size_t(vx::barmaxheight) * vx::graphwidth, 99);
    std::vector<uint8_t> below(size_t(vx::belowmaxheight) * vx::graphwidth, 99);
    vx::drawbar(above.data());
    vx::drawbelow(below.data());
    // The first row of pixels of a glyph that has any, in rows [top, top + 16).
    auto glyphrow = [](const std::vector<uint8_t>& px, int top) {
        for (int y = top; y < top + 16; ++y)
            for (int x = 0; x < 8; ++x)
                if (px[size_t(y) * vx::graphwidth + size_t(x)] == vx::textcolor) return y;
        return -1;
    };
    const uint8_t* b = vx::textglyph('B');
    int first = 0;
    while (b[first] == 0) ++first;
    EXPECT_EQ(glyphrow(above, 0), -1) << "the bar's first line is empty";
    EXPECT_EQ(glyphrow(above, 16), 16 + first);
    EXPECT_EQ(glyphrow(below, 0), first) << "the strip's line first below the frame";
    EXPECT_EQ(glyphrow(below, 48), 48 + first) << "the foot after the strip's three rows";
    for (uint8_t v : above) EXPECT_NE(v, 99);
}

// ---- the mouse --------------------------------------------------------------------

TEST_F(Overlay, MouseQueuedOnlyWhenTakenEachWithItsKey) {
    vx::graphmousepush({vx::mousepress, 1, 2, 0});
    vx::graphmouse ev;
    EXPECT_FALSE(vx::graphmousenext(&ev)) << "queued while not taken";
    EXPECT_EQ(vx::keycount(), 0);
    vx::graphmousetake(true);
    vx::graphmousepush({vx::mousepress, 10, 20, 0});
    vx::graphmousepush({vx::mousedrag, 11, 21, 0});
    vx::graphmousepush({vx::mousedrag, 12, 22, 0});  // folded into the last
    vx::graphmousepush({vx::mousewheel, 12, 22, -2});
    EXPECT_EQ(vx::keycount(), 3);
    EXPECT_EQ(vx::bioskey(0), vx::kmouse);
    struct want {
        int what, x, y, steps;
    };
    for (const want w : {want{vx::mousepress, 10, 20, 0}, want{vx::mousedrag, 12, 22, 0},
                         want{vx::mousewheel, 12, 22, -2}}) {
        ASSERT_TRUE(vx::graphmousenext(&ev));
        EXPECT_EQ(ev.what, w.what);
        EXPECT_EQ(ev.x, w.x);
        EXPECT_EQ(ev.y, w.y);
        EXPECT_EQ(ev.steps, w.steps);
    }
    EXPECT_FALSE(vx::graphmousenext(&ev));
    // A full queue gives up its oldest.
    for (int i = 0; i < 40; ++i) vx::graphmousepush({vx::mousepress, i, 0, 0});
    ASSERT_TRUE(vx::graphmousenext(&ev));
    EXPECT_EQ(ev.x, 40 - 32);
    // Closing the graphics lets the mouse go.
    vx::closegraph();
    EXPECT_FALSE(vx::graphmousewanted());
    EXPECT_FALSE(vx::graphmousenext(&ev));
}

}  // namespace
