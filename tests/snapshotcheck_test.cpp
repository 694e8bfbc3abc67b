// Checks a scope snapshot written by build/vellox (VELLOX_SNAPSHOT) for the
// end-to-end script tests/e2e/snapshot.sh: a rising trace triggered at 0 V
// crosses the channel-1 0 V grid line (y = 159) at the trigger column.
// Skipped unless VELLOX_CHECK_PNG names the picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/pngread.h"

namespace {

int envint(const char* name, int dflt) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : dflt;
}

TEST(SnapshotCheck, TraceCrossesZeroVoltLineAtTriggerColumn) {
    const char* path = std::getenv("VELLOX_CHECK_PNG");
    if (!path || !*path) GTEST_SKIP() << "VELLOX_CHECK_PNG not set";
    const int column = envint("VELLOX_CHECK_COLUMN", 318);
    const int ch1 = envint("VELLOX_CHECK_CH1COLOR", 14);
    const int gridc = envint("VELLOX_CHECK_GRIDCOLOR", 7);

    vxtest::picture pic;
    std::string err;
    ASSERT_TRUE(vxtest::readpng(path, &pic, &err)) << err;
    ASSERT_EQ(pic.type, PNG_COLOR_TYPE_PALETTE) << "not a palette PNG";
    ASSERT_EQ(pic.width, 640);
    ASSERT_EQ(pic.height, 480);
    auto at = [&](int x, int y) { return pic.at(x, y); };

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
