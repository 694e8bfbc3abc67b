// SPDX-License-Identifier: GPL-3.0-or-later
// The text screen's picture: the 8 x 16 font and the text drawn from the
// screen model, as the window console and the text pictures show it; the
// strip's lines in the same font, as the window shows them below the frame.
#include "platform/graphics/textscreen.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "platform/console/screen.h"
#include "platform/graphics/display.h"
#include "platform/graphics/font.h"
#include "platform/graphics/frame.h"
#include "platform/graphics/graph.h"

namespace {

std::array<uint8_t, 16> glyph(int ch) {
    std::array<uint8_t, 16> r{};
    const uint8_t* g = vx::textglyph(ch);
    if (g != nullptr) std::memcpy(r.data(), g, r.size());
    return r;
}

// Every printable character legible: lit, unlike every other, inside its
// cell's gaps (the right column, and the top row that parts text rows).
TEST(TextFont, EveryPrintableCharacterIsItsOwnAndKeepsTheGaps) {
    std::map<std::array<uint8_t, 16>, int> seen;
    for (int ch = 0x20; ch <= 0x7E; ++ch) {
        ASSERT_NE(vx::textglyph(ch), nullptr) << char(ch);
        auto g = glyph(ch);
        int on = 0;
        for (uint8_t r : g) on += __builtin_popcount(r);
        if (ch != ' ') {
            EXPECT_GT(on, 0) << "'" << char(ch) << "' is blank";
        }
        EXPECT_EQ(g[0], 0) << "'" << char(ch) << "' touches the row above";
        for (uint8_t r : g) {
            EXPECT_EQ(r & 0x01, 0) << "'" << char(ch) << "' fills the gap column";
        }
        auto [it, fresh] = seen.emplace(g, ch);
        EXPECT_TRUE(fresh) << "'" << char(ch) << "' looks like '" << char(it->second) << "'";
    }
    for (int ch : {-1, 0, 0x1F, 0x7F, 0xFF}) EXPECT_EQ(vx::textglyph(ch), nullptr) << ch;
}

// Each glyph is its 8 x 8 graphics glyph double-scanned: row y of the 8 x
// 16 cell shows 8 x 8 row (y - 1) / 2, except the blank top row and the
// bottom row, which is the descender row once.
TEST(TextFont, EveryGlyphIsTheGraphicsGlyphWithItsRowsDoubled) {
    for (int ch = 0x20; ch <= 0x7E; ++ch) {
        const uint8_t* small = vx::fontglyph(ch);
        ASSERT_NE(small, nullptr) << char(ch);
        auto g = glyph(ch);
        for (int y = 0; y < 16; ++y) {
            const int want = y == 0 ? 0 : y == 15 ? small[7] : small[(y - 1) / 2];
            EXPECT_EQ(g[size_t(y)], want) << "'" << char(ch) << "' row " << y;
        }
    }
}

struct picture {
    std::vector<uint8_t> px = std::vector<uint8_t>(size_t(vx::graphwidth) * vx::graphheight, 99);
    uint8_t at(int x, int y) const { return px[size_t(y) * vx::graphwidth + size_t(x)]; }
};

// A cell of the picture, as 16 row bytes (bit 7 the left pixel), lit where
// the colour is the text's; -1 in a row where a pixel is neither.
std::array<int, 16> cell(const picture& p, int row, int col) {
    std::array<int, 16> out{};
    for (int y = 0; y < 16; ++y) {
        int bits = 0;
        for (int x = 0; x < 8; ++x) {
            uint8_t v = p.at(col * 8 + x, vx::texttop + row * 16 + y);
            if (v == vx::textcolor) {
                bits |= 0x80 >> x;
            } else if (v != 0) {
                bits = -1;
                break;
            }
        }
        out[size_t(y)] = bits;
    }
    return out;
}

std::array<int, 16> wanted(int ch, bool cursor) {
    std::array<int, 16> out{};
    auto g = glyph(ch);
    for (int y = 0; y < 16; ++y) out[size_t(y)] = g[size_t(y)];
    if (cursor) out[14] = out[15] = 0xFF;
    return out;
}

// The screen model's characters at their cells, the bands above and below
// the text black, a control byte blank, the cursor an underline in its cell
// only, and only when it is on.
TEST(TextScreen, ModelDrawnCellByCellWithTheCursor) {
    vx::scrclear();
    const char text[] = "F2  - SCOPE mode\n\n\tx";
    vx::scrwrite(text, int(sizeof text - 1));
    vx::scrput('\n');
    for (bool cursor : {false, true}) {
        picture p;
        vx::drawscreen(p.px.data(), cursor);
        const char* row0 = vx::scrline(0);
        for (int c = 0; c < 20; ++c)
            EXPECT_EQ(cell(p, 0, c), wanted(static_cast<unsigned char>(row0[c]), false)) << c;
        EXPECT_EQ(cell(p, 2, 8), wanted('x', false));
        EXPECT_EQ(cell(p, 3, 0), wanted(' ', cursor)) << "the cursor at row 3, column 0";
        EXPECT_EQ(cell(p, 3, 1), wanted(' ', false));
        EXPECT_EQ(cell(p, 24, 79), wanted(' ', false));
        for (int y : {0, vx::texttop - 1, vx::texttop + 400, vx::graphheight - 1})
            for (int x = 0; x < vx::graphwidth; ++x) ASSERT_EQ(p.at(x, y), 0) << x << "," << y;
    }
    // A blink redraws the cursor's cell alone, and gives the whole picture
    // drawn with the cursor in its new state, also over a character.
    vx::scrwrite("ab\b", 3);  // the cursor over the b
    for (bool from : {false, true}) {
        picture p, whole;
        vx::drawscreen(p.px.data(), from);
        vx::drawcell(p.px.data(), vx::scrcursorrow(), vx::scrcursorcol(),
                     vx::scrline(vx::scrcursorrow())[vx::scrcursorcol()], !from);
        vx::drawscreen(whole.px.data(), !from);
        EXPECT_EQ(p.px, whole.px) << "blink from " << from;
    }

    // Bytes without a glyph, and a cursor outside the screen, draw nothing.
    std::vector<std::string> rows(vx::scrrows, std::string(vx::scrcols, ' '));
    rows[5][3] = '\x01';
    rows[5][4] = '\x7f';
    rows[5][5] = char(0xC3);
    const char* ptr[vx::scrrows];
    for (int r = 0; r < vx::scrrows; ++r) ptr[r] = rows[size_t(r)].c_str();
    for (auto [row, col] : {std::pair{25, 0}, {0, 80}, {-1, 0}}) {
        picture p;
        vx::drawtext(p.px.data(), ptr, row, col, true);
        for (uint8_t v : p.px) ASSERT_EQ(v, 0) << row << "," << col;
    }
}

// Each line of the strip in its text row, every character the 8 x 16 glyph
// in the text colour, the rest of every row black; none with the strip off.
TEST(TextScreen, StripLinesInTheFontBelowTheFrame) {
    vx::graphblank();
    const char* lines[] = {"CH1  Vpp 7.97 V", "CH2  f --"};
    vx::graphstripset(lines, 2);
    ASSERT_EQ(vx::stripheight(), 48);
    std::vector<uint8_t> px(size_t(vx::stripmaxheight) * vx::graphwidth, 99);
    vx::drawstrip(px.data());
    auto cellof = [&](int row, int col) {
        std::array<int, 16> out{};
        for (int y = 0; y < 16; ++y) {
            int bits = 0;
            for (int x = 0; x < 8; ++x) {
                uint8_t v = px[size_t((row * 16 + y) * vx::graphwidth + col * 8 + x)];
                if (v == vx::textcolor) bits |= 0x80 >> x;
                else if (v != 0) bits = -1;
            }
            out[size_t(y)] = bits;
        }
        return out;
    };
    for (int r = 0; r < 3; ++r) {
        const std::string line = r < 2 ? lines[r] : "";
        for (int c = 0; c < vx::scrcols; ++c)
            ASSERT_EQ(cellof(r, c), wanted(c < int(line.size()) ? line[size_t(c)] : ' ', false))
                << "row " << r << " column " << c;
    }
    ASSERT_TRUE(vx::stripsetup(0, "0", false));
    EXPECT_EQ(vx::stripheight(), 0);
    ASSERT_TRUE(vx::stripsetup(5, "all", false));
    EXPECT_EQ(vx::stripheight(), 5 * vx::textfontheight);
    ASSERT_TRUE(vx::stripsetup(3, "", false));
    vx::graphblank();
}

}  // namespace
