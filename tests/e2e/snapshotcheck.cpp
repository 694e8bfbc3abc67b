// SPDX-License-Identifier: GPL-3.0-or-later
// Checks a scope snapshot written by vellox (VELLOX_SNAPSHOT) for the
// end-to-end script tests/e2e/snapshot.sh: a rising trace triggered at 0 V
// crosses the channel-1 0 V grid line (y = 159) at the trigger column.
//
// usage: snapshotcheck picture.png [column]   (column 318 unless given)
// Exits 0 when the picture passes; otherwise names every failed check on
// standard error and exits 1 (2 when the picture cannot be read).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/pngread.h"

namespace {

constexpr int ch1color = 14;  // the default channel-1 colour
constexpr int gridcolor = 7;

int failures = 0;

void check(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "snapshotcheck: %s\n", what.c_str());
    failures++;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: snapshotcheck picture.png [column]\n");
        return 2;
    }
    const int column = argc == 3 ? std::atoi(argv[2]) : 318;
    vxtest::picture pic;
    std::string err;
    if (!vxtest::readpng(argv[1], &pic, &err)) {
        std::fprintf(stderr, "snapshotcheck: %s\n", err.c_str());
        return 2;
    }
    if (pic.type != PNG_COLOR_TYPE_PALETTE || pic.width != 640 || pic.height != 480) {
        std::fprintf(stderr, "snapshotcheck: not a 640 x 480 palette PNG\n");
        return 1;
    }
    if (column < 10 || column > 629) {
        std::fprintf(stderr, "snapshotcheck: column %d is too near the edge\n", column);
        return 2;
    }

    // The channel-1 dot of a column: the one pixel of its colour in the plot.
    auto dot = [&](int x) {
        int found = -1;
        for (int y = 29; y < 480; y++) {
            if (pic.at(x, y) != ch1color) continue;
            check(found == -1, "two channel-1 dots in column " + std::to_string(x));
            found = y;
        }
        return found;
    };
    // The 0 V line of channel 1 is drawn in the grid colour.
    check(pic.at(5, 159) == gridcolor, "no grid colour at (5, 159)");
    check(pic.at(635, 159) == gridcolor, "no grid colour at (635, 159)");

    int before = dot(column - 1);
    int trig = dot(column);
    if (before == -1 || trig == -1) {
        check(false, "no dot in column " + std::to_string(before == -1 ? column - 1 : column));
        return 1;
    }
    // Sample <= 127 (0 V) is at or below the line, the trigger sample above.
    check(before >= 159, "column " + std::to_string(column - 1) + " is above the 0 V line");
    check(trig < 159, "column " + std::to_string(column) + " is not above the 0 V line");
    // Rising: a few columns earlier the trace is below the line, later above.
    int early = dot(column - 10), late = dot(column + 10);
    check(early > 159, "ten columns before the trigger the trace is not below the line");
    check(late != -1 && late < 159,
          "ten columns after the trigger the trace is not above the line");
    return failures ? 1 : 0;
}
