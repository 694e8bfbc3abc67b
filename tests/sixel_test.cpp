// SPDX-License-Identifier: GPL-3.0-or-later
// The sixel picture: the encoder's output, read back by libsixel's
// decoder, is the frame at the scale used, pixel for pixel; the scale that
// fits a terminal's pixel area; where the automatic choice takes sixel.
#include "platform/terminal/picture/sixel.h"

#include <gtest/gtest.h>
#include <sixel.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/graphics/frame.h"
#include "platform/graphics/graph.h"
#include "settings/settings.h"
#include "tests/support/graphtest.h"

namespace {

// A scope sweep as the scope draws it (title, grid, a trace that runs off
// the top and bottom), every colour in a strip of blocks, and single
// pixels in the corners and on the rows where six-pixel bands meet.
void drawfixture() {
    vx::setcolor(15);
    vx::outtextxy(259, 5, "TARVONIC VELLOX");
    vx::setcolor(vx::gridcolor);
    for (int x = 0; x < 640; x += 40) vx::line(x, 479, x, 30);
    for (int y = 479; y > 30; y -= 32) vx::line(0, y, 639, y);
    for (int x = 0; x < 640; ++x) vx::putpixel(x, 254 + ((x * 7) % 451) - 225, vx::ch1color);
    for (int c = 0; c < 16; ++c) {
        vx::setfillstyle(1, c);
        vx::bar(c * 40, 20, c * 40 + 38, 27);
    }
    const int spots[][3] = {{0, 0, 14},   {639, 0, 9},  {0, 479, 12}, {639, 479, 10},
                            {100, 5, 13}, {101, 6, 11}, {102, 11, 3}, {103, 12, 6}};
    for (const auto& s : spots) vx::putpixel(s[0], s[1], s[2]);
}

class SixelEncode : public vxtest::graphtest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(graphtest::SetUp());
        drawfixture();
    }
};

// The palette entry nearest to a colour: the sixel palette is given in
// percent, so the colours come back a little off their 8-bit values.
int nearest(const unsigned char* rgb) {
    int best = -1, bestd = 1 << 30;
    for (int c = 0; c < 16; ++c) {
        int d = 0;
        for (int k = 0; k < 3; ++k) {
            int e = int(rgb[k]) - int(vx::vgapalette[c][k]);
            d += e * e;
        }
        if (d < bestd) {
            bestd = d;
            best = c;
        }
    }
    return best;
}

// Decodes the picture of the frame at the scale and compares it with the
// frame, pixel for pixel.
void expectdecodes(const uint8_t* frame, int scale) {
    std::string out, err;
    ASSERT_TRUE(vx::sixelencode(frame, scale, &out, &err)) << err;
    unsigned char* pixels = nullptr;
    unsigned char* palette = nullptr;
    int w = 0, h = 0, ncolors = 0;
    SIXELSTATUS st = sixel_decode_raw(reinterpret_cast<unsigned char*>(out.data()), int(out.size()),
                                      &pixels, &w, &h, &palette, &ncolors, nullptr);
    ASSERT_TRUE(SIXEL_SUCCEEDED(st)) << sixel_helper_format_error(st);
    EXPECT_EQ(w, 640 * scale);
    EXPECT_EQ(h, 480 * scale);
    // Each register the picture defines is one of the 16 colours, to
    // within the percent steps of the format.
    std::vector<int> colorof(size_t(ncolors), -1);
    for (int i = 0; i < ncolors; ++i) {
        int c = nearest(palette + 3 * i);
        for (int k = 0; k < 3; ++k) {
            if (std::abs(int(palette[3 * i + k]) - int(vx::vgapalette[c][k])) > 3) {
                c = -1;
                break;
            }
        }
        colorof[size_t(i)] = c;
    }
    int wrong = 0;
    std::string first;
    for (int y = 0; y < h && y < 480 * scale; ++y) {
        for (int x = 0; x < w && x < 640 * scale; ++x) {
            int idx = pixels[size_t(y) * size_t(w) + size_t(x)];
            int got = idx < ncolors ? colorof[size_t(idx)] : -1;
            int want = frame[(y / scale) * 640 + x / scale];
            if (got != want && wrong++ == 0)
                first = "at " + std::to_string(x) + "," + std::to_string(y) + ": colour " +
                        std::to_string(got) + ", not " + std::to_string(want);
        }
    }
    EXPECT_EQ(wrong, 0) << first;
    free(pixels);
    free(palette);
}

// Every scale the terminal may get, for the scope's sweep and for the
// picture that needs the most characters: every pixel a colour of its
// own, so that a band has every colour and a run at every column, and
// wide stripes, whose runs are longer than one repeat may be.
TEST_F(SixelEncode, DecodesToTheFrameAtEachScale) {
    std::vector<uint8_t> noise(640 * 480), stripes(640 * 480);
    uint32_t seed = 12345;
    for (auto& p : noise) {
        seed = seed * 1103515245u + 12345u;
        p = uint8_t((seed >> 16) & 15);
    }
    for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = uint8_t(((i % 640) / 320 + 1) * 7);
    const struct {
        const char* name;
        const uint8_t* frame;
    } frames[] = {
        {"sweep", vx::graphframe()}, {"noise", noise.data()}, {"stripes", stripes.data()}};
    for (const auto& f : frames) {
        for (int scale : {1, 2, 3, 4}) {
            SCOPED_TRACE(std::string(f.name) + " at scale " + std::to_string(scale));
            expectdecodes(f.frame, scale);
        }
    }
}

TEST_F(SixelEncode, AppendsOnePictureToWhatIsThere) {
    std::string out = "\033[H", err;
    ASSERT_TRUE(vx::sixelencode(vx::graphframe(), 1, &out, &err)) << err;
    // The cursor move stays in front; one DCS picture follows, ended by ST.
    EXPECT_EQ(out.rfind("\033[H", 0), 0u);
    EXPECT_EQ(out.find("\033P"), 3u);
    EXPECT_EQ(out.find("\033P", 4), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 2), "\033\\");
}

TEST(SixelScale, LargestWholeFactorThatFitsAboveOneTextRow) {
    struct scalecase {
        int pxw, pxh, cellh, want;
    };
    const scalecase cases[] = {
        {640, 480 + 16, 16, 1},
        {640, 480 + 15, 16, 1},  // one pixel short of a text row: still 1,
                                 // never 0
        {1279, 2000, 16, 1},     // the width decides
        {1280, 976, 16, 2},      // exactly two frames and a text row
        {1280, 975, 16, 1},      // ... and one pixel less
        {1920, 1080, 20, 2},
        {3840, 2160, 40, 4},
        {0, 0, 0, 1},  // nothing known
        {800, 480, 0, 1},
        // No real screen needs more than scale 4 (2560 x 1920): a bigger
        // area, true or not, never asks for a picture of gigabytes.
        {2560, 1920 + 16, 16, 4},
        {3200, 2400 + 16, 16, 4},
        {40000, 60000, 20, 4},
        {999999, 999999, 16, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vx::sixelscale(c.pxw, c.pxh, c.cellh), c.want)
            << c.pxw << " x " << c.pxh << ", cell " << c.cellh;
}

TEST(SixelStrip, LinesInTheRowsBelowThePictureWithTheLastRowFree) {
    struct stripcase {
        int scale, cellh, rows, want;
        int first, lines;
        int top = 0;  // rows of a screen's bar above the picture
    };
    const stripcase cases[] = {
        // 110 x 40 cells of 13 pixels: the picture takes rows 0 to 36.
        {1, 13, 40, 3, 37, 2},
        {1, 13, 40, 1, 37, 1},
        {1, 13, 41, 3, 37, 3},
        {1, 13, 45, 3, 37, 3},
        // 480 pixels in rows of 16: exactly 30 rows, text from row 30.
        {1, 16, 34, 3, 30, 3},
        {1, 16, 33, 3, 30, 2},
        {1, 16, 31, 3, 30, 0},  // only the free row is left
        {2, 25, 40, 3, 39, 0},  // scale 2 fills the terminal
        {2, 20, 54, 3, 48, 3},
        {1, 16, 40, 0, 30, 0},  // nothing to show
        {1, 0, 40, 3, 0, 0},    // the cell size is not known
        {1, 16, 0, 3, 0, 0},
        // Below a bar of two rows the picture ends two rows further down.
        {1, 16, 38, 6, 32, 5, 2},
        {1, 16, 34, 6, 32, 1, 2},
    };
    for (const auto& c : cases) {
        int n = -1;
        const int first = vx::sixelstrip(c.scale, c.cellh, c.rows, c.want, &n, c.top);
        EXPECT_EQ(n, c.lines) << "scale " << c.scale << ", " << c.rows << " rows of " << c.cellh;
        if (c.lines > 0) {
            EXPECT_EQ(first, c.first) << "scale " << c.scale << ", cell " << c.cellh;
        }
    }
}

// The automatic choice takes sixel where the terminal named it and the
// whole picture fits at scale 1 with a text row below it; asked for by
// name, sixel is always taken.
TEST(SixelChoice, AutomaticOnlyWhereNamedAndTheWholePictureFits) {
    struct choicecase {
        const char* what;
        vx::sixelterm t;
        bool automatic;
        const char* refusal;  // a part of the reason, "" for sixel
    };
    const choicecase cases[] = {
        {"room for the picture", {true, true, 1280, 976, 16}, true, ""},
        {"exactly the picture and a row", {true, true, 640, 496, 16}, true, ""},
        {"one pixel short in width", {true, true, 639, 1000, 16}, true, "larger than the terminal"},
        {"the row below it short", {true, true, 800, 495, 16}, true, "larger than the terminal"},
        {"xterm's 80 x 25 of 6 x 13 cells",
         {true, true, 484, 329, 13},
         true,
         "larger than the terminal (484 x 329 pixels)"},
        {"size unknown", {true, true, 0, 0, 0}, true, ""},
        {"no sixel reported", {false, true, 1280, 976, 16}, true, "does not report sixel"},
        {"no answer", {false, false, 1280, 976, 16}, true, "did not answer"},
        {"asked for in a small terminal", {true, true, 484, 329, 13}, false, ""},
        {"asked for, not reported", {false, false, 0, 0, 0}, false, ""},
    };
    for (const auto& c : cases) {
        std::string why = vx::sixelrefusal(c.t, c.automatic);
        if (c.refusal[0] == 0) EXPECT_EQ(why, "") << c.what;
        else EXPECT_NE(why.find(c.refusal), std::string::npos) << c.what << ": " << why;
    }
}

}  // namespace
