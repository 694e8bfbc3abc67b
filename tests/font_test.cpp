// SPDX-License-Identifier: GPL-3.0-or-later
// The graphics font: every printable character drawn, each one its own.
#include "platform/graphics/font.h"

#include <gtest/gtest.h>

#include <array>
#include <map>

namespace {

std::array<uint8_t, 8> rows(int ch) {
    std::array<uint8_t, 8> r{};
    const uint8_t* g = vx::fontglyph(ch);
    if (g != nullptr)
        for (int i = 0; i < 8; ++i) r[size_t(i)] = g[i];
    return r;
}

TEST(Font, EveryPrintableCharacterButSpaceHasPixels) {
    EXPECT_EQ(rows(' '), (std::array<uint8_t, 8>{}));
    for (int ch = 0x21; ch <= 0x7E; ++ch) {
        ASSERT_NE(vx::fontglyph(ch), nullptr) << char(ch);
        int on = 0;
        for (uint8_t r : rows(ch)) on += __builtin_popcount(r);
        EXPECT_GT(on, 0) << "'" << char(ch) << "' is blank";
    }
}

TEST(Font, NoTwoCharactersLookAlike) {
    std::map<std::array<uint8_t, 8>, int> seen;
    for (int ch = 0x20; ch <= 0x7E; ++ch) {
        auto [it, fresh] = seen.emplace(rows(ch), ch);
        EXPECT_TRUE(fresh) << "'" << char(ch) << "' looks like '" << char(it->second) << "'";
    }
}

// Characters stand side by side in 8-pixel cells; the last column is the
// gap that keeps neighbours from touching.
TEST(Font, RightColumnStaysBlank) {
    for (int ch = 0x20; ch <= 0x7E; ++ch)
        for (uint8_t r : rows(ch)) EXPECT_EQ(r & 0x01, 0) << "'" << char(ch) << "'";
}

TEST(Font, OnlyPrintableAsciiHasGlyphs) {
    for (int ch : {-1, 0, 0x0A, 0x1F, 0x7F, 0x80, 0xFF, 0x100})
        EXPECT_EQ(vx::fontglyph(ch), nullptr) << ch;
}

}  // namespace
