// SPDX-License-Identifier: GPL-3.0-or-later
// Measuring one sweep of two channels (639 columns, as the scope hands it
// on): the time of measuresweep and of adding the sweep to the statistics
// over sweeps (visitstatsadd), as every completed sweep of the scope
// takes them, and the heap allocations they make (this binary replaces the
// C library's malloc family with counting ones). The goal is under 0.05 ms
// a sweep, 1 % of the shortest sweep being 2.1 ms, and no allocation.
//
// Three sweeps: the simulated unit's default inputs (a 50 Hz sine and an
// 80 Hz square at 100 us, 3 and 5 cycles), the same with 40 cycles of each
// channel (the most crossings a channel of 320 samples measures well, so
// the pairing of the channels' edges has the most to do), and noise on
// both (crossings everywhere, an irregular signal).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "measure/measure.h"
#include "tests/support/allocount.h"

namespace {

using vxtest::allocarmed;
using vxtest::allocations;

constexpr int columns = 639;
uint8_t sweeps[3][640];

// Column x is taken at x * 100 us; channel 1 in the even columns.
void makesweeps() {
    const double pi = std::numbers::pi;
    uint64_t h = 1;
    for (int x = 0; x < columns; ++x) {
        double t = x * 100e-6;
        bool two = x & 1;
        for (int k = 0; k < 2; ++k) {
            double f1 = k == 0 ? 50 : 40 / 0.0639, f2 = k == 0 ? 80 : 40 / 0.0639;
            double v =
                two ? (std::fmod(t * f2, 1.0) < 0.5 ? 2.5 : -2.5) : 4 * std::sin(2 * pi * f1 * t);
            sweeps[k][x] = uint8_t(127 + std::lround(v * 128 / 6));
        }
        h = h * 6364136223846793005ull + 1442695040888963407ull;
        sweeps[2][x] = uint8_t(40 + (h >> 33) % 176);
    }
}

void measure(benchmark::State& state) {
    const uint8_t* s = sweeps[state.range(0)];
    vx::sweepmeasure m;
    static vx::visitstats stats;
    vx::visitstatsclear(&stats);
    allocations = 0;
    for (auto _ : state) {
        allocarmed = true;
        vx::measuresweep(s, columns, 2, 100, 6, &m);
        vx::visitstatsadd(&stats, &m);
        allocarmed = false;
        benchmark::DoNotOptimize(&m);
        benchmark::DoNotOptimize(&stats);
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] =
        double(allocations) / double(state.iterations() ? state.iterations() : 1);
    state.counters["cycles"] = m.ch[0].wholecycles;  // channel 1's, a check of the input
    // Every sweep counted in the statistics, a check that they were taken.
    state.counters["counted"] =
        double(stats.sweeps) / double(state.iterations() ? state.iterations() : 1);
}

BENCHMARK(measure)->ArgName("sweep")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    makesweeps();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
