// The pace of the two instruments on the simulated unit with the real
// clock, next to the limit that the unit's own start pulses and waits set.
//
// Sweep: every sweep gives a 100 ms start pulse and takes 641 samples at the
// sample period; every sweep after the first also reads the range, another
// 100 ms pulse and 1 ms. Before the first sweep the screen sends the control
// word (100 + 5 ms) and reads the range (100 + 1 ms). The ready bit of the
// simulated unit is up at the end of the pulse, so the ready wait adds
// nothing to the limit.
//
// Voltmeter: each pass reads the status byte and both channels, three start
// pulses of 100 ms and three waits of 1 ms: 303 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "display/dvm.h"
#include "display/scope.h"
#include "link/capture.h"
#include "link/lookup.h"
#include "panel/settings.h"
#include "platform/process/clock.h"
#include "platform/graphics/graph.h"
#include "platform/console/keys.h"
#include "tests/support/fresh.h"
#include "tests/support/scripted.h"
#include "platform/unit/sim.h"

namespace {

constexpr int anykey = 0x3920;  // space

bool startsim(benchmark::State& state) {
    vxtest::fresh();
    std::string err;
    if (!vx::simconfigure("clock=real", &err)) {
        state.SkipWithError(err.c_str());
        return false;
    }
    return true;
}

void report(benchmark::State& state, double measured, double limit) {
    state.counters["measured"] = measured;
    state.counters["limit"] = limit;
}

// Milliseconds, as the unit's fixed waits give them.
constexpr double setupms = 105 + 101;
constexpr double firstms = 100 + 641 * 0.1;
constexpr double laterms = 100 + 101 + 641 * 0.1;

void sweeprate(benchmark::State& state) {
    const int sweeps = int(state.range(0));
    for (auto _ : state) {
        if (!startsim(state)) return;
        vx::smode = 0;     // continuous: free run
        vx::channels = 0;  // one channel
        vx::period = 100;
        vx::pushkey(anykey);  // the key that configvellox waits for
        const uint64_t t0 = vx::nowus();
        // The key that ends the screen shows half a sweep before the last
        // sweep's key test, by the limit's own schedule.
        const double keyms = setupms + firstms + (sweeps - 1.5) * laterms;
        vx::pushkeyat(t0 + uint64_t(keyms * 1000), anykey);
        vx::scope();
        const double took = double(vx::nowus() - t0) / 1000.0;
        state.SetIterationTime(took / 1000.0);
        const int done = vx::simsweeps();
        if (done < 2) {
            state.SkipWithError("fewer than two sweeps");
            return;
        }
        // All the time beyond the limit's set-up and first sweep is laid
        // on the later sweeps: the rate of the sweep loop with every cost
        // of the screen counted against it.
        const double later = took - setupms - firstms;
        state.counters["count"] = done;
        report(state, 1000.0 * (done - 1) / later, 1000.0 / laterms);
    }
}

void dvmpass(benchmark::State& state) {
    const int passes = int(state.range(0));
    for (auto _ : state) {
        if (!startsim(state)) return;
        const uint64_t t0 = vx::nowus();
        vx::pushkeyat(t0 + uint64_t((passes - 0.5) * 303000), vx::kesc);
        vx::dvm();
        const double took = double(vx::nowus() - t0) / 1000.0;
        state.SetIterationTime(took / 1000.0);
        const int done = vx::simsingles() / 2;
        if (done < 1) {
            state.SkipWithError("no voltmeter pass");
            return;
        }
        state.counters["count"] = done;
        report(state, took / done, 303.0);
    }
}

BENCHMARK(sweeprate)->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(dvmpass)->Arg(12)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
