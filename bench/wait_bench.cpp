// SPDX-License-Identifier: GPL-3.0-or-later
// How late the sweep's timed waits end on the real clock. A later sweep
// waits three times: the range read's start pulse, delay(100), and its
// delay(1), then the sweep's own start pulse, delay(100). Each round here
// makes those three waits, each timed from its call to its return, less
// what was asked; then the same three spans each slept in one plain sleep
// of the machine, as the waits ended before they finished on the clock:
// what the machine's wake-ups alone give, under the same load, the two
// taking turns so that a slow spell of the machine falls on both.
//
// Counters, over the rounds: the lateness of a round's three waits together
// (min, median, max, in us), the median lateness of one wait, the waits
// that ended early (there must be none), and the CPU time of a round in us
// (the part waited on the clock, and the wake-ups); the plain sleeps' the
// same, named sleep...
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench/floor.h"
#include "platform/process/clock.h"
#include "tests/support/fresh.h"

namespace {

double threadcpuus() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

double steadyus() {
    return std::chrono::duration<double, std::micro>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr int sweepwaits[] = {100, 1, 100};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct spread {
    std::vector<double> rounds, waits;
    int early = 0;
    double cpu = 0;

    // One round of the three waits, by delay() or by plain sleeps.
    double round(bool plain) {
        double total = 0;
        double c0 = threadcpuus();
        for (int ms : sweepwaits) {
            double t0 = steadyus();
            if (plain) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            else vx::delay(ms);
            double took = steadyus() - t0, late = took - ms * 1000.0;
            waits.push_back(late);
            if (late < 0) ++early;
            total += took;
        }
        cpu += threadcpuus() - c0;
        rounds.push_back(total - (100 + 1 + 100) * 1000.0);
        return total;
    }
    void report(benchmark::State& state, const std::string& prefix) {
        std::vector<double> r = rounds;
        std::sort(r.begin(), r.end());
        state.counters[prefix + "min"] = r.front();
        state.counters[prefix + "median"] = r[r.size() / 2];
        state.counters[prefix + "max"] = r.back();
        state.counters[prefix + "waitmedian"] = median(waits);
        state.counters[prefix + "early"] = early;
        state.counters[prefix + "cpu"] = cpu / double(rounds.size());
    }
};

// state.range(0): how many rounds.
void waits(benchmark::State& state) {
    vxtest::fresh();
    const int n = int(state.range(0));
    spread timed, plain;
    for (spread* s : {&timed, &plain}) {
        s->rounds.reserve(size_t(n));
        s->waits.reserve(size_t(n) * 3);
    }
    for (auto _ : state) {
        double total = 0;
        for (int i = 0; i < n; ++i) {
            total += timed.round(false);
            plain.round(true);
        }
        state.SetIterationTime(total / 1e6);
    }
    timed.report(state, "");
    plain.report(state, "sleep");
    // The lateness is set against the shortest later sweep, in us.
    state.counters["limit"] = vxbench::laterms(20) * 1000;
}

BENCHMARK(waits)->Arg(20)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
