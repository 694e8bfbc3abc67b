// SPDX-License-Identifier: GPL-3.0-or-later
// Checks a screenshot of a terminal showing the scope in sixel graphics for
// tests/e2e/sixel.sh against the snapshot PNG of the same sweep: the picture
// at the top left is the snapshot at the scale given, every pixel in the
// colour of its palette entry; the grid lines are in the grid colour 40
// pixels apart and the trace is in the channel-1 colour.
//
// usage: sixelcheck snapshot.png screen.rgb width height scale
// (screen.rgb: width x height pixels, three bytes each, row by row)
// Exits 0 when it passes; otherwise names what failed on standard error and
// exits 1 (2 when the files cannot be read).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/pngread.h"

namespace {

constexpr int ch1color = 14;  // the configured colours of the script
constexpr int gridcolor = 7;

int failures = 0;

void check(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "sixelcheck: %s\n", what.c_str());
    failures++;
}

// The snapshot's palette entry a screen colour stands for: the nearest one,
// and only within a few steps (sixel colours are given in percent).
int entryof(const std::vector<png_color>& palette, const unsigned char* rgb) {
    int best = -1, bestd = 1 << 30;
    for (size_t i = 0; i < palette.size(); ++i) {
        int dr = rgb[0] - palette[i].red, dg = rgb[1] - palette[i].green,
            db = rgb[2] - palette[i].blue;
        int d = dr * dr + dg * dg + db * db;
        if (d < bestd) {
            bestd = d;
            best = int(i);
        }
    }
    return bestd <= 3 * 4 * 4 ? best : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: sixelcheck snapshot.png screen.rgb width height scale\n");
        return 2;
    }
    vxtest::picture pic;
    std::string err;
    if (!vxtest::readpng(argv[1], &pic, &err)) {
        std::fprintf(stderr, "sixelcheck: %s\n", err.c_str());
        return 2;
    }
    if (pic.type != PNG_COLOR_TYPE_PALETTE || pic.width != 640 || pic.height != 480) {
        std::fprintf(stderr, "sixelcheck: the snapshot is not a 640 x 480 palette PNG\n");
        return 2;
    }
    const int w = std::atoi(argv[3]), h = std::atoi(argv[4]), s = std::atoi(argv[5]);
    std::ifstream in(argv[2], std::ios::binary);
    std::vector<unsigned char> screen((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
    if (s < 1 || w < 640 * s || h < 480 * s || screen.size() != size_t(w) * size_t(h) * 3) {
        std::fprintf(stderr,
                     "sixelcheck: a %d x %d screen (%zu bytes) cannot hold the frame at scale %d\n",
                     w, h, screen.size(), s);
        return 2;
    }
    auto shown = [&](int x, int y) {
        return entryof(pic.palette, &screen[(size_t(y) * size_t(w) + size_t(x)) * 3]);
    };

    // The snapshot is a scope sweep: grid lines every 40 pixels across the
    // plot, and a trace.
    int gridok = 0, trace = 0;
    for (int x = 0; x < 640; x += 40) gridok += pic.at(x, 300) == gridcolor;
    for (int y = 30; y < 480; ++y)
        for (int x = 0; x < 640; ++x) trace += pic.at(x, y) == ch1color;
    check(gridok == 16,
          "the snapshot has " + std::to_string(gridok) + " of 16 grid lines at row 300");
    check(trace >= 600, "the snapshot has only " + std::to_string(trace) + " trace pixels");

    // Every pixel of the screen's picture is the snapshot's pixel under it.
    long wrong = 0;
    std::string first;
    for (int y = 0; y < 480 * s; ++y) {
        for (int x = 0; x < 640 * s; ++x) {
            int want = pic.at(x / s, y / s), got = shown(x, y);
            if (got == want) continue;
            if (wrong++ == 0) {
                const unsigned char* p = &screen[(size_t(y) * size_t(w) + size_t(x)) * 3];
                char buf[160];
                std::snprintf(
                    buf, sizeof buf,
                    "screen %d,%d is #%02x%02x%02x (entry %d), the snapshot's %d,%d is entry %d", x,
                    y, p[0], p[1], p[2], got, x / s, y / s, want);
                first = buf;
            }
        }
    }
    check(wrong == 0, std::to_string(wrong) + " pixels differ; first: " + first);
    // The grid on the screen, counted on its own: a line of grid colour in
    // each column 40 frame pixels apart, s screen pixels wide.
    int screengrid = 0;
    for (int x = 0; x < 640; x += 40) {
        bool all = true;
        for (int k = 0; k < s; ++k) all = all && shown(x * s + k, 300 * s) == gridcolor;
        all = all && shown(x * s + s, 300 * s) != gridcolor;
        screengrid += all;
    }
    check(screengrid == 16, "the screen shows " + std::to_string(screengrid) +
                                " of 16 grid lines " + std::to_string(40 * s) + " pixels apart");
    if (failures == 0)
        std::printf("sixelcheck: %d x %d at scale %d matches the snapshot\n", 640 * s, 480 * s, s);
    return failures == 0 ? 0 : 1;
}
