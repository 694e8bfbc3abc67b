// SPDX-License-Identifier: GPL-3.0-or-later
// The longest capture against its floor (641 samples, the last due 640
// periods of 100 us after the start pulse, and its last accesses),
// over many sweeps on the simulated unit with the real clock while other
// processes keep every core busy: with VELLOX_REALTIME the capture runs at a
// real-time priority and no other process takes the CPU from it; without it
// (for comparison) the scheduler shares the core and captures stretch. The
// same with real-time scheduling and no load of the benchmark's own, for
// comparison too.
//
// Each sweep is the link's own: the start pulse and the ready wait, then the
// one-channel capture in free run; only the capture is timed. A run is 40
// sweeps (10 without real-time scheduling), 5 runs each, the load started
// afresh for each run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/floor.h"
#include "bench/load.h"
#include "link/capture.h"
#include "link/lookup.h"
#include "platform/process/clock.h"
#include "platform/process/realtime.h"
#include "platform/unit/sim.h"
#include "settings/settings.h"
#include "tests/support/fresh.h"

namespace {

void longest(benchmark::State& state) {
    const bool rt = state.range(0) != 0;
    const int sweeps = int(state.range(1));
    const bool loaded = state.range(2) != 0;
    state.SetLabel(rt ? "realtime" : "normal");
    for (const char* c : {"measured", "limit", "lost"}) state.counters[c] = 0;
    for (auto _ : state) {
        vxtest::fresh();
        std::string err;
        if (!vx::simconfigure("clock=real", &err)) {
            state.SkipWithError(err.c_str());
            return;
        }
        vx::period = 100;  // the unit's default schedule: 100 us, one channel
        vx::userealtime(rt);
        vxbench::load l;
        if (loaded) l.start();
        double worst = 0;
        int lost = 0;
        for (int i = 0; i < sweeps; ++i) {
            if (vx::startsweep() < 0) {
                ++lost;
                continue;
            }
            uint64_t t0 = vx::nowus();
            int16_t j = vx::datain(vx::data, 321, 320, -1, 1);
            double us = double(vx::nowus() - t0);
            if (j < 0) ++lost;
            if (us > worst) worst = us;
            if (std::getenv("VELLOX_JITTER_TRACE")) std::fprintf(stderr, "%d %.0f\n", i, us);
        }
        l.stop();
        state.SetIterationTime(worst / 1e6);
        state.counters["measured"] = worst / 1000.0;
        state.counters["limit"] = vxbench::captureus(100) / 1000;
        state.counters["lost"] = lost;
        const char* why = vx::realtimerefusal();
        if (rt && why != nullptr) state.SetLabel(std::string("realtime refused: ") + why);
        vx::userealtime(false);
    }
}

BENCHMARK(longest)
    ->Args({1, 40, 1})
    ->Args({0, 10, 1})
    ->Args({1, 40, 0})
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
