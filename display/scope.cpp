// SPDX-License-Identifier: GPL-3.0-or-later
// The oscilloscope screen: sets the unit up, works out the trigger threshold
// and counts, then sweeps and draws one dot per sample until a key.
#include "display/scope.h"

#include <cstdio>

#include "display/sweep.h"
#include "link/capture.h"
#include "platform/console/console.h"
#include "platform/graphics/graph.h"
#include "platform/process/fresh.h"
#include "platform/record/record.h"
#include "settings/settings.h"

namespace vx {

uint8_t buf[1024];

void resetscope() {
    for (auto& b : buf) b = 0;
}

// ---- threshold and counts -------------------------------------------------

int16_t trigthreshold(int16_t mode, float level, float range) {
    if (mode == 0) return -1;
    // Worked in double, in this order: divide, times 127, plus 127. A level
    // that is not finite, a range of 0, or a value far outside the sample
    // scale all fail the range test here, before any conversion to an
    // integer, so the cast below only ever sees 2.0 <= v < 254.0.
    double v = (double)level / (double)range * 127.0 + 127.0;
    if (!(v >= 2.0 && v < 254.0)) return -1;
    return (int16_t)v;  // truncates toward zero
}

void trigcounts(int16_t pos, int16_t* before, int16_t* after) {
    *before = (int16_t)(640 * pos / 8 + 1);
    *after = (int16_t)(640 - *before + 1);
}

// ---- drawing --------------------------------------------------------------

namespace {

const char* modeword(bool caps) {
    if (smode == 0) return caps ? "CONT" : "cont";
    if (smode == 1) return caps ? "SING" : "sing";
    return caps ? "NORM" : "norm";
}

// The status line: mode, ms per division (40 samples), volts per division
// (a quarter of full scale). period * 40 is done in floating point so that
// no 16-bit product or integer division cuts the figure.
void statusline(char* linebuf, int size, bool caps) {
    std::snprintf(linebuf, (size_t)size, "MODE %s  X: %6.3f ms/div  Y: %5.2f V/div", modeword(caps),
                  (double)period * 40.0 / 1000.0, (double)(voltrange / 4));
}

void grid() {
    setcolor(gridcolor);
    for (int position = 0; position < 640; position += 40) line(position, 479, position, 30);
    for (int i = 479; i > 30; i -= 32) line(0, i, 639, i);
    line(639, 479, 639, 30);
}

// ---- the unit -------------------------------------------------------------

int16_t underrun() {
    closegraph();
    printf("Data Underrun Error reduce acquistion rate - press any key\n");
    getkey();
    return -1;
}

}  // namespace

// ---- the picture ----------------------------------------------------------

void scopeopen() {
    char linebuf[128];
    int w;

    setcolor(15);
    setwritemode(0);
    cleardevice();
    setfillstyle(0, 0);

    std::snprintf(linebuf, sizeof linebuf, "%s", "TARVONIC VELLOX");
    w = textwidth(linebuf);
    bar(319 - w / 2, 5, 319 + w / 2, 5 + textheight(linebuf));
    outtextxy(319 - w / 2, 5, linebuf);

    statusline(linebuf, sizeof linebuf, false);
    w = textwidth(linebuf);
    outtextxy(319 - w / 2, 18, linebuf);

    grid();
}

void scopestatus() {
    char linebuf[128];
    int w;

    statusline(linebuf, sizeof linebuf, true);
    w = textwidth(linebuf);
    setcolor(15);
    bar(319 - w / 2, 18, 319 + w / 2, 18 + textheight(linebuf));
    outtextxy(319 - w / 2, 18, linebuf);
}

void scopetrace(bool clear) {
    if (clear) {
        bar(0, 29, 639, 479);
        grid();
    }
    for (int i = 0; i < 640; i++) {
        if (channels != 0 && (i & 1)) putpixel(i, 478 - buf[i], ch2color);
        else putpixel(i, 286 - buf[i], ch1color);
    }
}

// ---- the screen -----------------------------------------------------------

int16_t scope() {
    int gdriver = 9;
    int gmode = 2;
    int errorcode;
    int pass = 0;

    sweepbegin();

    errorcode = readydriver();
    if (errorcode < 0) {
        printf("graphics error: %s\n", grapherrormsg(errorcode));
        printf("press any key\n");
        getkey();
        return 0;
    }
    initgraph(&gdriver, &gmode, "");
    errorcode = graphresult();
    if (errorcode != 0) {
        printf("graphics error: %s\n", grapherrormsg(errorcode));
        printf("press any key\n");
        getkey();
        return 0;
    }

    scopeopen();

    for (;;) {
        int16_t got = sweep(pass);
        if (got < 0) return underrun();

        if (pass != 0 && got == 1) scopestatus();
        scopetrace(pass != 0);
        // A capture cut short by a key is drawn but is no sweep to keep: it
        // is neither measured nor recorded, and the strip goes on showing
        // the last completed sweep's measurements.
        if (endedbykey == 0) {
            graphmarksweep();
            sweeprecord r;
            fillsweeprecord(&r);
            graphstripset(sweepstrip(), sweepstriplines());
            recordsweep(&r);
            trendsweep(&r);
        }
        pass = 1;

        if (kbhit()) break;
        // The picture's screen went away under it (its display server
        // ended): the scope ends with the reason, as when it cannot start.
        if (graphresult() != 0) break;
        if (smode == 1) break;
    }

    if (graphresult() == 0) getkey();
    errorcode = graphresult();
    closegraph();
    if (errorcode != 0) {
        printf("graphics error: %s\n", grapherrormsg(errorcode));
        printf("press any key\n");
        getkey();
    }
    return 0;
}

namespace {
[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "scope", resetscope);
}  // namespace

}  // namespace vx
