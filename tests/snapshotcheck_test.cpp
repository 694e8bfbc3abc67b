// Checks a scope snapshot written by build/vellox (VELLOX_SNAPSHOT) for the
// end-to-end script tests/e2e/snapshot.sh: a rising trace triggered at 0 V
// crosses the channel-1 0 V grid line (y = 159) at the trigger column.
// Skipped unless VELLOX_CHECK_PNG names the picture.
#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int envint(const char* name, int dflt) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : dflt;
}

// Reads a palette PNG into its colour indices; false with err on failure.
bool readindices(const char* path, int* w, int* h, std::vector<uint8_t>* px, std::string* err) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        *err = std::string("cannot open ") + path;
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        *err = "libpng could not start";
        return false;
    }
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        *err = std::string("not a readable PNG: ") + path;
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    *w = (int)png_get_image_width(png, info);
    *h = (int)png_get_image_height(png, info);
    int type = png_get_color_type(png, info);
    int depth = png_get_bit_depth(png, info);
    if (type != PNG_COLOR_TYPE_PALETTE || depth > 8) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        *err = "not a palette PNG of at most 8 bits";
        return false;
    }
    if (depth < 8) png_set_packing(png);
    png_read_update_info(png, info);
    px->assign((size_t)*w * (size_t)*h, 0);
    rows.resize((size_t)*h);
    for (int y = 0; y < *h; y++) rows[(size_t)y] = px->data() + (size_t)y * (size_t)*w;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

TEST(snapshot, tracecrosseszerovoltlineattriggercolumn) {
    const char* path = std::getenv("VELLOX_CHECK_PNG");
    if (!path || !*path) GTEST_SKIP() << "VELLOX_CHECK_PNG not set";
    const int column = envint("VELLOX_CHECK_COLUMN", 318);
    const int ch1 = envint("VELLOX_CHECK_CH1COLOR", 14);
    const int gridc = envint("VELLOX_CHECK_GRIDCOLOR", 7);

    int w = 0, h = 0;
    std::vector<uint8_t> px;
    std::string err;
    ASSERT_TRUE(readindices(path, &w, &h, &px, &err)) << err;
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    auto at = [&](int x, int y) { return (int)px[(size_t)y * 640 + (size_t)x]; };

    // The channel-1 dot of a column: the one pixel of its colour in the plot.
    auto dot = [&](int x) {
        int found = -1;
        for (int y = 29; y < 480; y++) {
            if (at(x, y) != ch1) continue;
            EXPECT_EQ(found, -1) << "two channel-1 dots in column " << x;
            found = y;
        }
        return found;
    };
    // The 0 V line of channel 1 is drawn in the grid colour.
    EXPECT_EQ(at(5, 159), gridc);
    EXPECT_EQ(at(635, 159), gridc);

    int before = dot(column - 1);
    int trig = dot(column);
    ASSERT_NE(before, -1) << "no dot in column " << column - 1;
    ASSERT_NE(trig, -1) << "no dot in column " << column;
    // Sample <= 127 (0 V) is at or below the line, the trigger sample above.
    EXPECT_GE(before, 159) << "column " << column - 1;
    EXPECT_LT(trig, 159) << "column " << column;
    // Rising: a few columns earlier the trace is below the line, later above.
    EXPECT_GT(dot(column - 10), 159);
    EXPECT_LT(dot(column + 10), 159);
}

}  // namespace
