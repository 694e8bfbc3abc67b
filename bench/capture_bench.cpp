// SPDX-License-Identifier: GPL-3.0-or-later
// Capture cost per sample: datain and datain2 against a port that answers at
// once, next to a plain loop that does what a capture must and no more: the
// same port calls, each status read tested as the capture tests it, each
// wait bounded, the sample decoded from its two nibbles, stored in the ring
// and counted, as anyone would write it from the protocol. Beside them, for
// what the port calls alone cost, a bare loop that makes the eight calls and
// tests nothing.
//
// The figure is counted in instructions, which do not depend on the
// machine's load: `counted` makes 100 captures of each kind and 100 of each
// loop, and run.sh runs it under callgrind and divides each function's
// inclusive instructions (the port calls in it included) by its samples.
// Beside it, for information, the timed ratio: the capture and the plain
// loop taken in turn within every run, so that a busy machine slows both
// alike (`datain`, `datain2`, 11 runs each).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>

#include "link/capture.h"
#include "link/lookup.h"
#include "link/wait.h"
#include "platform/unit/port.h"
#include "settings/settings.h"
#include "tests/support/fresh.h"

namespace {

// The handshake bit flips on every status read: the read after a request
// finds it at 0, the read after a release at 1, so no wait ever polls twice.
// The nibble bits move too, so the samples are not all the same.
struct instantport final : vx::portdev {
    uint8_t st = 0x08;
    uint8_t nib = 0;
    void out(int, uint8_t v) override { sink = v; }
    uint8_t in(int) override {
        st ^= 0x08;
        if (st == 0) nib = uint8_t(nib + 0x30);
        return uint8_t(st | nib);
    }
    uint8_t sink = 0;
};

instantport port;

// The counts of the scope screen at the default trigger position.
constexpr int16_t pre = 321, post = 320, total = pre + post;

void setup() {
    vxtest::fresh();
    port.st = 0x08;
    vx::setportdev(&port);
}

// A wait of the plain loop: the status read until the handshake bit reads
// want, at most the capture's bound of reads.
inline int plainwait(int sp, int want) {
    for (int n = 0x7FFE; n != 0; --n) {
        const int s = vx::portin(sp);
        if ((s & vx::handshake) == want) return s;
    }
    return -1;
}

// The plain capture of total samples into buf, free run: request, wait,
// release, wait for each nibble, the sample decoded, stored and counted.
// Returns the ring position after the newest sample, or -1 on a timeout.
// Never inlined, so that callgrind counts it as a function of its own.
[[gnu::noinline]] int16_t fairloop(uint8_t* buf) {
    const int dp = vx::dataport, sp = vx::statusport;
    unsigned i = 0;
    for (int n = 0; n < total; ++n) {
        vx::portout(dp, 0x7F);
        const int lo = plainwait(sp, 0);
        if (lo < 0) return -1;
        vx::portout(dp, 0xFF);
        if (plainwait(sp, vx::handshake) < 0) return -1;
        vx::portout(dp, 0x77);
        const int hi = plainwait(sp, 0);
        if (hi < 0) return -1;
        vx::portout(dp, 0xFF);
        if (plainwait(sp, vx::handshake) < 0) return -1;
        buf[i] = vx::lookup[(unsigned(hi) & 0xF0) | (unsigned(lo) & 0xFF) >> 4];
        i = (i + 1) & 0x3FF;
    }
    return static_cast<int16_t>(i);
}

// The same eight port calls per sample as the capture makes when every
// wait succeeds on its first read, with nothing decoded, stored or tested.
// Never inlined, so that callgrind counts it as a function of its own.
[[gnu::noinline]] int bareloop() {
    const int dp = vx::dataport, sp = vx::statusport;
    int acc = 0;
    for (int n = 0; n < total; ++n) {
        vx::portout(dp, 0x7F);
        acc += vx::portin(sp);
        vx::portout(dp, 0xFF);
        acc += vx::portin(sp);
        vx::portout(dp, 0x77);
        acc += vx::portin(sp);
        vx::portout(dp, 0xFF);
        acc += vx::portin(sp);
    }
    return acc;
}

double nsnow() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// One run: the capture and the plain loop taken in turn, one block of 641
// samples each, many times over, so that a slow spell of a busy machine
// falls on both alike; the ratio of their sums is the run's figure. The
// repetitions are the runs that run.sh takes the median and spread of.
template <int16_t (*capture)(uint8_t*, int16_t, int16_t, int16_t, int16_t)>
void ratio(benchmark::State& state) {
    setup();
    double plain = 0, took = 0;
    bool capturefirst = false;
    for (auto _ : state) {
        // Which goes first changes every time, so that neither always
        // finds the caches and branch predictors as the other left them.
        capturefirst = !capturefirst;
        double t0 = nsnow();
        int16_t j = 0;
        if (capturefirst) j = capture(vx::data, pre, post, -1, 1);
        else benchmark::DoNotOptimize(fairloop(vx::data));
        double t1 = nsnow();
        if (capturefirst) benchmark::DoNotOptimize(fairloop(vx::data));
        else j = capture(vx::data, pre, post, -1, 1);
        double t2 = nsnow();
        if (j != total) state.SkipWithError("capture did not take 641 samples");
        benchmark::DoNotOptimize(j);
        benchmark::ClobberMemory();
        plain += capturefirst ? t2 - t1 : t1 - t0;
        took += capturefirst ? t1 - t0 : t2 - t1;
    }
    state.counters["plain"] = plain / double(state.iterations()) / total;
    state.counters["capture"] = took / double(state.iterations()) / total;
    state.counters["ratio"] = plain > 0 ? took / plain : 0;
    vx::setportdev(nullptr);
}

// For callgrind: every capture and loop once per call, the same number of
// calls each.
constexpr int countedcalls = 100;
void counted(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        for (int i = 0; i < countedcalls; ++i) {
            benchmark::DoNotOptimize(vx::datain(vx::data, pre, post, -1, 1));
            benchmark::DoNotOptimize(vx::datain2(vx::data, pre, post, -1, 1));
            benchmark::DoNotOptimize(fairloop(vx::data));
            benchmark::DoNotOptimize(bareloop());
        }
    }
    state.counters["calls"] = countedcalls;
    state.counters["samples"] = total;
    vx::setportdev(nullptr);
}

BENCHMARK(counted)->Iterations(1);
BENCHMARK(ratio<vx::datain>)->Name("datain")->Repetitions(11)->MinTime(0.3);
BENCHMARK(ratio<vx::datain2>)->Name("datain2")->Repetitions(11)->MinTime(0.3);

}  // namespace

BENCHMARK_MAIN();
