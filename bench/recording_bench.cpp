// SPDX-License-Identifier: GPL-3.0-or-later
// A recording opened again as vellox view opens it (platform/record's
// reader): a numbered series of 10,000 sweeps, a file a sweep as the
// recorder writes it (VELLOX_RECORD=rec%d.csv, and the same as sigrok
// sessions, rec%d.sr), built in a temporary directory of the benchmark's
// own and taken away at its end.
//
// - open: recordingopen of the series' pattern, every file looked at (its
//   first bytes), against 1 s;
// - step: one sweep to the next as PgDn steps (the next file reached for
//   the first time: its sweeps found, then the sweep read), 200 steps from
//   the series' start and 200 to its end, the slowest against one frame of
//   a 60 Hz screen, 1/60 s (16.7 ms); the figure of the run is the whole
//   400 steps' time, the table's the slowest step.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/record/record.h"
#include "platform/record/recording.h"
#include "tests/support/sweepfiles.h"

namespace {

constexpr long seriessweeps = 10000;
constexpr int steps = 200;  // at each end of the series
constexpr double framems = 1000.0 / 60;

std::string top;  // the benchmark's own directory
const char* const kinds[] = {"csv", "sr"};

std::string patternof(int kind) { return top + "/" + kinds[kind] + "/rec%d." + kinds[kind]; }

// The series of one kind: file k holds sweep k, its own samples.
bool buildseries(int kind) {
    const std::string dir = top + "/" + kinds[kind];
    std::filesystem::create_directory(dir);
    static char out[128 * 1024];
    for (long k = 1; k <= seriessweeps; ++k) {
        vxtest::sweepfixture f = vxtest::knownsweep(2, 0x10, 6.0, 100);
        f.r.n = 639;
        f.r.number = k;
        for (int x = 0; x < 640; ++x) f.samples[x] = uint8_t((x * 7 + k * 31) & 255);
        std::string err;
        const size_t n = kind == 0
                             ? vx::sweepcsv(&f.r, vxtest::sweepwhen, out, sizeof out)
                             : vx::sweepsr(&f.r, vxtest::sweepwhen,
                                           reinterpret_cast<unsigned char*>(out), sizeof out, &err);
        char name[4200];
        std::snprintf(name, sizeof name, "%s/rec%ld.%s", dir.c_str(), k, kinds[kind]);
        std::FILE* file = n > 0 ? std::fopen(name, "wb") : nullptr;
        if (file == nullptr) return false;
        const bool ok = std::fwrite(out, 1, n, file) == n;
        if (std::fclose(file) != 0 || !ok) return false;
    }
    return true;
}

double msince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// The counters of a run, the same for every benchmark (the CSV output
// takes no counter that its first run lacked): the files opened, the limit,
// and the times taken one by one (the open's own; each step's), how many,
// the lowest, the median and the highest.
void report(benchmark::State& state, std::vector<double>* ms, double limit) {
    std::sort(ms->begin(), ms->end());
    state.counters["files"] = vx::recordingfiles();
    state.counters["limit"] = limit;
    state.counters["timed"] = double(ms->size());
    state.counters["minms"] = ms->empty() ? 0 : ms->front();
    state.counters["medianms"] = ms->empty() ? 0 : (*ms)[ms->size() / 2];
    state.counters["maxms"] = ms->empty() ? 0 : ms->back();
}

void open(benchmark::State& state) {
    const std::string pattern = patternof(int(state.range(0)));
    const char* names[] = {pattern.c_str()};
    std::vector<double> ms;
    for (auto _ : state) {
        vx::recordingclose();
        std::string why;
        const auto t = std::chrono::steady_clock::now();
        const bool ok = vx::recordingopen(names, 1, &why);
        ms.push_back(msince(t));
        state.SetIterationTime(ms.back() / 1000);
        if (!ok || vx::recordingfiles() != seriessweeps) {
            state.SkipWithError(("the series did not open whole: " + why).c_str());
            break;
        }
    }
    report(state, &ms, 1000);
    vx::recordingclose();
}

void step(benchmark::State& state) {
    const std::string pattern = patternof(int(state.range(0)));
    const char* names[] = {pattern.c_str()};
    std::vector<double> ms;
    static vx::recordedsweep s;
    for (auto _ : state) {
        vx::recordingclose();
        std::string why;
        if (!vx::recordingopen(names, 1, &why)) {
            state.SkipWithError(("the series did not open: " + why).c_str());
            break;
        }
        ms.clear();
        // From the first sweep on, and from 200 before the last to the
        // last: the sweep stepped from is shown first, untimed.
        const int firsts[] = {0, int(seriessweeps) - steps - 1};
        const auto whole = std::chrono::steady_clock::now();
        int failed = -1;
        for (int from : firsts)
            for (int f = from; f <= from + steps && failed < 0; ++f) {
                const auto t = std::chrono::steady_clock::now();
                const bool ok =
                    vx::recordingsweeps(f) == 1 && vx::recordingread(f, 0, &s) && s.number == f + 1;
                if (f > from) ms.push_back(msince(t));
                if (!ok) failed = f;
            }
        state.SetIterationTime(msince(whole) / 1000);
        if (failed >= 0) {
            state.SkipWithError(("sweep " + std::to_string(failed + 1) +
                                 " not read whole: " + vx::recordingstop(failed))
                                    .c_str());
            break;
        }
    }
    report(state, &ms, framems);
    vx::recordingclose();
}

BENCHMARK(open)->ArgName("format")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(step)->ArgName("format")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::string base = std::filesystem::temp_directory_path().string() + "/vellox-bench.XXXXXX";
    if (mkdtemp(base.data()) == nullptr) {
        std::perror("recording_bench: mkdtemp");
        return 1;
    }
    top = base;
    int status = 0;
    for (int kind = 0; kind < 2 && status == 0; ++kind)
        if (!buildseries(kind)) {
            std::fprintf(stderr, "recording_bench: the %s series could not be written in %s\n",
                         kinds[kind], top.c_str());
            status = 1;
        }
    if (status == 0) {
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) status = 1;
        else benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    std::error_code ec;
    std::filesystem::remove_all(top, ec);
    return status;
}
