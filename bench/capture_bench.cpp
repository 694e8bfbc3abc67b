// Capture cost per sample: datain and datain2 against a port that answers at
// once, next to a bare loop that makes the same port calls and nothing else.
// The ratio of the two is the figure; both run in the same process, so a
// busy machine slows both alike.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "link/capture.h"
#include "link/lookup.h"
#include "panel/settings.h"
#include "platform/unit/port.h"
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

// The same eight port calls per sample as the capture makes when every
// wait succeeds on its first read, with nothing decoded, stored or tested.
void bare(benchmark::State& state) {
    setup();
    const int dp = vx::dataport, sp = vx::statusport;
    for (auto _ : state) {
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
        benchmark::DoNotOptimize(acc);
    }
    state.counters["nspersample"] = benchmark::Counter(
        double(state.iterations()) * total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    vx::setportdev(nullptr);
}

template <int16_t (*capture)(uint8_t*, int16_t, int16_t, int16_t, int16_t)>
void captured(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        int16_t j = capture(vx::data, pre, post, -1, 1);
        if (j != total) state.SkipWithError("capture did not take 641 samples");
        benchmark::DoNotOptimize(j);
        benchmark::ClobberMemory();
    }
    state.counters["nspersample"] = benchmark::Counter(
        double(state.iterations()) * total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    vx::setportdev(nullptr);
}

// Interleaved repetitions, so that a slow spell of the machine hits the
// capture and the bare loop alike; run.sh takes the medians.
BENCHMARK(bare)->Repetitions(11);
BENCHMARK(captured<vx::datain>)->Name("datain")->Repetitions(11);
BENCHMARK(captured<vx::datain2>)->Name("datain2")->Repetitions(11);

}  // namespace

BENCHMARK_MAIN();
