// SPDX-License-Identifier: GPL-3.0-or-later
// The analyses of analyse/ as the live screen's views take them after each
// sweep, and their heap allocations (this binary replaces the C library's
// malloc family with counting ones).
//
// - spectrum: one channel's 640 samples, windowed (Hann), transformed, its
//   bins' levels and the peak found between them (spectrumofsweep), against
//   0.1 ms;
// - views: each view's work on a two-channel sweep at 20 us, the shortest
//   sweep, against 1 % of that sweep's time (bench/floor.h): the spectrum
//   of both channels with the mean of the last 16 (spectrum), the pairs of
//   channel 2 at channel 1's instants and their pixels in the XY square,
//   drawn into the persistence (xy), both channels' traces drawn into the
//   persistence and the whole picture shaded by age (persistence), the
//   pairs and the math trace's values and counts (math). Each allocates
//   nothing: the goal is 0 a sweep.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "analyse/analyse.h"
#include "bench/floor.h"
#include "tests/support/allocount.h"

namespace {

using vxtest::allocarmed;
using vxtest::allocations;

constexpr int columns = 639;
constexpr int period = 20;       // us: the shortest sweep
constexpr double fullscale = 6;  // V

// A one-channel sweep of 640 samples (a 1 kHz sine of 2 V with a tenth of
// its third harmonic) and a two-channel one (the same on channel 1, a
// 1 kHz sine 90 degrees later on channel 2: a circle in XY).
uint8_t onechannel[640];
uint8_t twochannels[640];

void makesweeps() {
    const double pi = std::numbers::pi;
    auto count = [](double v) { return uint8_t(std::lround(127 + v * 128 / fullscale)); };
    for (int x = 0; x < 640; ++x) {
        const double t = x * period * 1e-6;
        const double v = 2 * std::sin(2 * pi * 1000 * t) + 0.2 * std::sin(2 * pi * 3000 * t);
        onechannel[x] = count(v);
        twochannels[x] = (x & 1) == 0 ? count(v) : count(2 * std::cos(2 * pi * 1000 * t));
    }
}

// The allocations a run counted, a sweep.
double persweep(const benchmark::State& state) {
    return double(allocations) / double(state.iterations() ? state.iterations() : 1);
}

void spectrum(benchmark::State& state) {
    static vx::spectrum s;
    // The first transform of a length plans it (and allocates): done before.
    vx::spectrumofsweep(onechannel, 640, 1, 0, period, fullscale, vx::windowhann, &s);
    allocations = 0;
    for (auto _ : state) {
        allocarmed = true;
        vx::spectrumofsweep(onechannel, 640, 1, 0, period, fullscale, vx::windowhann, &s);
        allocarmed = false;
        benchmark::DoNotOptimize(&s);
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = persweep(state);
    state.counters["limit"] = 100;  // us
    // The tone found, a check of the input: 1000 Hz.
    state.counters["peakhz"] = s.peak ? s.peakhz : 0;
}
BENCHMARK(spectrum)->Unit(benchmark::kMicrosecond);

// What every view works with: the pairs, the persistence and its shading.
struct viewstate {
    double a[vx::pairmax], b[vx::pairmax], math[vx::pairmax];
    uint8_t mathcounts[vx::pairmax];
    vx::spectrum ch[2], mean;
    vx::spectrumaverage average;
    vx::persistence persist;
    uint8_t shaded[vx::persistheight * vx::persistwidth];
};
viewstate views;

// Each grade's colours as the frame shows them: the colour itself, then
// dimmer ones.
uint8_t look[4][16];

void spectrumview(uint32_t) {
    for (int ch = 0; ch < 2; ++ch)
        vx::spectrumofsweep(twochannels, columns, 2, ch, period, fullscale, vx::windowhann,
                            &views.ch[ch]);
    vx::spectrumaverageadd(&views.average, &views.ch[0], vx::windowhann, &views.mean);
}

void xyview(uint32_t at) {
    const int n = vx::channelpairs(twochannels, columns, views.a, views.b);
    const vx::xysquare q{80, 0, 480};
    int x0 = 0, y0 = 0;
    for (int k = 0; k < n; ++k) {
        int x, y;
        vx::xypixel(&q, views.a[k], views.b[k], &x, &y);
        if (k > 0) vx::persistline(&views.persist, x0, y0, x, y, at, 14);
        x0 = x;
        y0 = y;
    }
    vx::persistshade(&views.persist, at, at, 2000, look, views.shaded);
}

void persistenceview(uint32_t at) {
    // Each channel's trace as the time view draws it: a column a sample,
    // the count's row, lines between.
    for (int ch = 0; ch < 2; ++ch) {
        int y0 = 0;
        for (int x = ch; x < columns; x += 2) {
            const int y = 479 - twochannels[x] * 479 / 255;
            if (x > ch) vx::persistline(&views.persist, x - 2, y0, x, y, at, ch == 0 ? 14 : 11);
            y0 = y;
        }
    }
    vx::persistshade(&views.persist, at, at, 2000, look, views.shaded);
}

void mathview(uint32_t) {
    const int n = vx::channelpairs(twochannels, columns, views.a, views.b);
    vx::mathvalues(vx::mathdifference, views.a, views.b, n, fullscale, views.math);
    vx::mathcounts(vx::mathdifference, views.math, n, fullscale, views.mathcounts);
}

void (*const viewwork[])(uint32_t) = {spectrumview, xyview, persistenceview, mathview};

void view(benchmark::State& state) {
    void (*work)(uint32_t) = viewwork[state.range(0)];
    vx::persistclear(&views.persist);
    vx::spectrumaverageclear(&views.average, 16);
    uint32_t at = 1;
    work(at);  // the transform's plans made, as the view makes them when it opens
    allocations = 0;
    for (auto _ : state) {
        // A sweep every 214 ms.
        at += 214;
        allocarmed = true;
        work(at);
        allocarmed = false;
        benchmark::DoNotOptimize(&views);
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = persweep(state);
    // 1 % of the shortest later sweep's time is the aim (table: < 0.01).
    state.counters["limit"] = vxbench::laterms(period) * 1000;  // us
}
BENCHMARK(view)
    ->ArgName("view")
    ->Arg(0)  // spectrum
    ->Arg(1)  // xy
    ->Arg(2)  // persistence
    ->Arg(3)  // math
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    makesweeps();
    for (int g = 0; g < 4; ++g)
        for (int c = 0; c < 16; ++c) look[g][c] = uint8_t(g == 0 ? 0 : g == 1 ? c : c / g);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
