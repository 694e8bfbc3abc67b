// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum view: each channel's magnitude spectrum of the sweep shown
// (analyse.h: the window, the levels, the peak), 0 Hz at the left to half
// the channel's sample rate at the right, in dBV at 10 dB a division or in
// volts RMS, in the layer over the whole plot area or beneath the time
// picture squeezed into its upper half. Its readouts: each channel's peak,
// and the cursors in Hz and dB.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "analyse/analyse.h"
#include "live/live.h"
#include "measure/measure.h"
#include "platform/graphics/graph.h"
#include "platform/process/fresh.h"
#include "settings/settings.h"

namespace vx {

bool livespectrumsplit = false;
int livespectrumwindow = windowhann;
bool livespectrumlinear = false;
const int livespectrumaverages[livespectrumaveragecount] = {1, 4, 16, 64};
int livespectrumaverage = 0;

namespace {

// The scale: nine divisions down from +20 dBV (10 dB each), or from the
// RMS of a full-scale sine in nine equal steps; ten divisions across.
constexpr int divisionsdown = 9, divisionsacross = 10;
constexpr double topdbv = 20;

spectrum taken[2], averaged[2];
spectrumaverage means[2];
bool have[2];

int areatop() { return livespectrumsplit ? (plottop + plotbottom) / 2 + 1 : plottop; }

const spectrum* shownof(int ch) {
    if (!have[ch]) return nullptr;
    return livespectrumaverages[livespectrumaverage] > 1 ? &averaged[ch] : &taken[ch];
}

double topvolts() {
    const double fs = liveshown.fullscale > 0 ? double(liveshown.fullscale) : 6.0;
    return fs / std::sqrt(2.0);
}

// A bin's level as a row of the area, held to it.
int rowof(double vrms) {
    const int top = areatop(), height = plotbottom - top;
    double f = 0;  // divisions down from the top
    if (livespectrumlinear) f = (1 - vrms / topvolts()) * divisionsdown;
    else f = (topdbv - spectrumdbv(vrms)) / 10.0;
    if (!(f >= 0)) f = f < 0 ? 0 : divisionsdown;  // NaN: the floor
    if (f > divisionsdown) f = divisionsdown;
    return top + int(std::lround(f * height / divisionsdown));
}

void linein(int x0, int y0, int x1, int y1, int color) {
    const int n = std::abs(x1 - x0) > std::abs(y1 - y0) ? std::abs(x1 - x0) : std::abs(y1 - y0);
    for (int i = 0; i <= n; ++i) {
        const int x = n == 0 ? x0 : x0 + (x1 - x0) * i / n;
        const int y = n == 0 ? y0 : y0 + (y1 - y0) * i / n;
        layerpixel(x, y, color, true);
    }
}

void drawspectrum(const spectrum* s, int color) {
    if (s == nullptr || s->bins < 2) return;
    int px = 0, py = rowof(s->level[0]);
    for (int k = 1; k < s->bins; ++k) {
        const int x = k * plotright / (s->bins - 1), y = rowof(s->level[k]);
        linein(px, py, x, y, color);
        px = x;
        py = y;
    }
}

void open() { timeopen(); }

void marks() {
    layerbegin();
    if (livespectrumsplit) {
        layerfill(plottop, plotbottom);
        layergrid(0, plottop, plotright, areatop() - 2, 16, 8);
        if (livepersist != 0) layertrail();
        // The time picture, squeezed: the sweep shown's dots over the
        // persistence's.
        const bool two = liveshown.channels == 2;
        for (int i = 0; liveshown.valid && i < 640; ++i) {
            const int ch = two && (i & 1) ? 1 : 0;
            const int y = (ch == 1 ? 478 : 286) - liveshown.samples[i];
            layerpixel(i, plottop + (y - plottop) / 2, ch == 1 ? ch2color : ch1color, true);
        }
    } else {
        layerfill(plottop, plotbottom);
    }
    layergrid(0, areatop(), plotright, plotbottom, divisionsacross, divisionsdown);
    drawspectrum(shownof(0), ch1color);
    if (liveshown.channels == 2) drawspectrum(shownof(1), ch2color);
    layershow();
    // The cursors read Hz and dB here; the time picture's markers would
    // stand for nothing.
    timecursors();
}

void plot() {
    if (!livespectrumsplit || livepersist == 0) return;
    layernew();
    timeplot(true);
}

const char* shown(double v, int unit, char* out, size_t size) {
    const measurevalue m{v, true, false};
    measureformat(&m, unit, false, false, out, size);
    return out;
}

double levelof(double vrms) { return livespectrumlinear ? vrms : spectrumdbv(vrms); }

int foot(char (*lines)[81], int most) {
    if (most < 1) return 0;
    int n = 0;
    char step[16];
    const spectrum* s0 = shownof(0);
    int at = std::snprintf(
        lines[n], 81, "%s %s avg %d bin %s  peak", windowname(livespectrumwindow),
        livespectrumlinear ? "linear" : "10dB/div", livespectrumaverages[livespectrumaverage],
        s0 != nullptr ? shown(s0->step, uhertz, step, sizeof step) : "-");
    for (int ch = 0; ch < liveshown.channels && ch < 2; ++ch) {
        double hz = 0, dbv = 0;
        char f[16];
        if (at < 80 && spectrumpeakof(ch, &hz, &dbv))
            at += std::snprintf(lines[n] + at, size_t(81 - at), " CH%d %s %.1f dBV", ch + 1,
                                shown(hz, uhertz, f, sizeof f), dbv);
    }
    ++n;
    if (livecur.on && n < most && s0 != nullptr) {
        const double f1 = spectrumhzat(livecur.t[0]), f2 = spectrumhzat(livecur.t[1]);
        const double l1 = spectrumlevelat(cursory(livecur.v[0]));
        const double l2 = spectrumlevelat(cursory(livecur.v[1]));
        char a[16], b[16], d[16];
        const char* unit = livespectrumlinear ? "V" : "dB";
        char line[200];
        std::snprintf(line, sizeof line,
                      "f1 %s  f2 %s  df %s  at f1 %.1f  at f2 %.1f  L1 %.1f  L2 %.1f %s",
                      shown(f1, uhertz, a, sizeof a), shown(f2, uhertz, b, sizeof b),
                      shown(std::fabs(f2 - f1), uhertz, d, sizeof d),
                      levelof(std::pow(10.0, spectrumdbvat(s0, f1) / 20)),
                      levelof(std::pow(10.0, spectrumdbvat(s0, f2) / 20)), l1, l2, unit);
        line[80] = 0;  // the foot's width
        std::memcpy(lines[n++], line, 81);
    }
    return n;
}

}  // namespace

void spectrumtake() {
    for (int ch = 0; ch < 2; ++ch) {
        have[ch] = liveshown.valid && ch < liveshown.channels &&
                   spectrumofsweep(liveshown.samples, 639, liveshown.channels, ch, liveshown.period,
                                   double(liveshown.fullscale), livespectrumwindow, &taken[ch]);
        if (have[ch] && livespectrumaverages[livespectrumaverage] > 1)
            spectrumaverageadd(&means[ch], &taken[ch], livespectrumwindow, &averaged[ch]);
    }
}

void spectrumrestart() {
    for (spectrumaverage& m : means)
        spectrumaverageclear(&m, livespectrumaverages[livespectrumaverage]);
}

bool spectrumpeakof(int ch, double* hz, double* dbv) {
    const spectrum* s = ch == 0 || ch == 1 ? shownof(ch) : nullptr;
    if (s == nullptr || !s->peak) return false;
    *hz = s->peakhz;
    *dbv = s->peakdbv;
    return true;
}

double spectrumhzat(int x) {
    const spectrum* s = shownof(0);
    if (s == nullptr || s->bins < 2) return 0;
    return double(x) * (s->bins - 1) * s->step / plotright;
}

double spectrumlevelat(int y) {
    const int top = areatop();
    const double f = double(y - top) * divisionsdown / (plotbottom - top);
    return livespectrumlinear ? topvolts() * (1 - f / divisionsdown) : topdbv - 10 * f;
}

namespace {

void resetspectrumview() {
    livespectrumsplit = false;
    livespectrumwindow = windowhann;
    livespectrumlinear = false;
    livespectrumaverage = 0;
    have[0] = have[1] = false;
    spectrumrestart();
}

[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "frequencyview", resetspectrumview);

}  // namespace

const liveview livespectrum = {"spectrum", open, timedraw, marks, plot, foot};

}  // namespace vx
