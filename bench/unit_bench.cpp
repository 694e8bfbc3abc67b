// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated unit over runs of the whole scope screen, on the real clock.
//
// The real box's rule (pauses=overrun: a pause of the process that the
// unit's four-sample FIFO cannot hold loses samples, and the capture ends
// in a data underrun), at 20 us, one channel, no presenter:
// - runs of 20 sweeps (realrule), 20 runs each, with real-time captures'
//   steps taken one by one (platform/process/realtime.h): none (the normal
//   priority), the memory locked and the stack touched, that and one
//   processor of the capture's own, the memory and the real-time priority
//   (what real-time captures were before), and every step
//   (VELLOX_REALTIME=1); a run is a visit of the scope screen and ends at
//   its twentieth sweep or at a data underrun;
// - long runs: 60 s (VELLOX_LONGRUN_SECONDS to change it) of the scope in
//   free run, one and two channels, on an idle machine and with every core
//   busy with other work (one busy process a core, started and stopped
//   here), and one channel with every core busy and real-time captures (a
//   run the system refuses them fails and says why). A data underrun is
//   counted and the screen started again for the rest of the run; a run
//   without one has its sweeps a second set against the floor's
//   (bench/floor.h), from the end of the second sweep's start pulse to the
//   end of the last's (the unit's own note of when each pulse ended), and
//   the same in spans of at least 6 s of later sweeps each: the lowest, the
//   median and the highest span's rate.
// - the machine alone (machinestall): the capture's processor and priority
//   taken as a real-time capture takes them (every step), and a loop there
//   that does nothing but read the clock for 10 s, 3 runs: every gap
//   between two readings longer than the FIFO holds at 20 us (four samples,
//   80 us) is a pause that no program could have prevented, and would have
//   ended a capture it fell in. From their rate follows the share of runs
//   of 20 sweeps that such pauses alone would end: a run captures for 20 x
//   640 x 20 us = 256 ms, so 20 x (1 - exp(-rate x 0.256 s)) of 20.
//
// The unit light, on the default unit (pauses=forgive, which sleeps while
// its FIFO fills): CPU of every thread of the process but the reader of
// the pseudo-terminal (it stands in for the user's terminal), from the
// scheduler's own count (/proc/self/task/*/schedstat), and the context
// switches a second (every wake-up of a sleeping thread is one), over 10 s
// of the scope at 100 us, one channel, with the braille picture, 5 runs; a
// run with a data underrun fails.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/floor.h"
#include "bench/load.h"
#include "bench/pty.h"
#include "display/scope.h"
#include "platform/graphics/display.h"
#include "platform/graphics/graph.h"
#include "platform/process/clock.h"
#include "platform/process/realtime.h"
#include "platform/start/presenters.h"
#include "platform/terminal/terminal.h"
#include "platform/unit/sim.h"
#include "settings/settings.h"
#include "tests/support/fresh.h"
#include "tests/support/scripted.h"

namespace {

constexpr int anykey = 0x3920;  // space

// CPU seconds and context switches of every thread of this process but
// one (skip, a thread id; 0 for none).
struct usage {
    double cpu = 0;
    long switches = 0;
};

long field(const std::string& path, const char* name) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return 0;
    char line[256];
    long v = 0;
    const size_t n = std::char_traits<char>::length(name);
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::char_traits<char>::compare(line, name, n) == 0) v = std::atol(line + n);
    std::fclose(f);
    return v;
}

usage taskusage(long skip) {
    usage u;
    DIR* d = opendir("/proc/self/task");
    if (d == nullptr) return u;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        if (std::atol(e->d_name) == skip) continue;
        const std::string task = std::string("/proc/self/task/") + e->d_name;
        if (FILE* f = std::fopen((task + "/schedstat").c_str(), "r")) {
            unsigned long long ns = 0;
            if (std::fscanf(f, "%llu", &ns) == 1) u.cpu += double(ns) * 1e-9;
            std::fclose(f);
        }
        u.switches += field(task + "/status", "voluntary_ctxt_switches:") +
                      field(task + "/status", "nonvoluntary_ctxt_switches:");
    }
    closedir(d);
    return u;
}

// The key that ends the screen, typed once the run's time is up: looked at
// in every wait and key test of the screen, so the sweep under way ends and
// the screen leaves at its next key test. An underrun's wait for a key
// ends the screen at once on the scripted console (no key to wait for: the
// screen starts again), at the end of the run on the terminal.
uint64_t endat = 0;
bool ended = false;
// When each sweep's start pulse ended, noted at the next wait or look.
std::vector<uint64_t> pulseends;
void endkey() {
    const size_t n = size_t(vx::simsweeps());
    if (n > pulseends.size() && n <= pulseends.capacity()) pulseends.resize(n, vx::simsweepstart());
    if (!ended && vx::nowus() >= endat) {
        ended = true;
        vx::pushkey(anykey);
    }
}

using vxbench::laterms;

struct run {
    int sweeps = 0;        // sweeps started, over every screen of the run
    int underruns = 0;     // screens that ended in a data underrun
    int firstsweeps = -1;  // sweeps before the first underrun
    double seconds = 0;    // the whole run
    double rate = 0;       // sweeps a second of a run without an underrun
    int spans = 0;         // its spans of 6 s, and their lowest, median, highest rate
    double spanmin = 0, spanmedian = 0, spanmax = 0;
    double forgiven = 0;  // ms of pauses the unit forgave, a later sweep
    usage used;
};

// The scope screen until `seconds` have gone, started again after each
// data underrun.
bool scoperun(benchmark::State& state, int period, bool two, double seconds, long skip, run* r) {
    vx::smode = 0;  // continuous: free run
    vx::channels = int16_t(two ? 1 : 0);
    vx::period = int16_t(period);
    const uint64_t t0 = vx::nowus();
    endat = t0 + uint64_t(seconds * 1e6);
    ended = false;
    // Turns of 20 ms: a key wait on the terminal (the underrun's) then
    // still sees the time run out.
    pulseends.clear();
    pulseends.reserve(size_t(seconds * 1000 / laterms(period)) + 64);
    vx::addwaithook(endkey, 20);
    const usage u0 = taskusage(skip);
    const uint64_t f0 = vx::simforgiven();
    while (!ended) {
        vx::pushkey(anykey);  // the key that configvellox waits for
        const int before = vx::simsweeps();
        int16_t res = 0;
        try {
            res = vx::scope();
        } catch (const vx::outofkeys&) {
            res = -1;  // the underrun's wait for a key, before the time was up
        }
        if (res == -1) {
            if (r->underruns++ == 0) r->firstsweeps = vx::simsweeps() - before;
        } else if (!ended) {
            state.SkipWithError("the scope screen left before its key");
            vx::removewaithook(endkey);
            return false;
        }
    }
    vx::removewaithook(endkey);
    const usage u1 = taskusage(skip);
    r->seconds = double(vx::nowus() - t0) * 1e-6;
    r->sweeps = vx::simsweeps();
    r->used = {u1.cpu - u0.cpu, u1.switches - u0.switches};
    if (r->sweeps >= 2) r->forgiven = double(vx::simforgiven() - f0) / 1000.0 / (r->sweeps - 1);
    // From the second sweep's pulse's end to the last's, as the grid's rate.
    if (r->underruns == 0 && pulseends.size() >= 3 && pulseends.back() > pulseends[1])
        r->rate = 1e6 * double(pulseends.size() - 2) / double(pulseends.back() - pulseends[1]);
    // The spans, from the second sweep on: every pulse's end must have been
    // noted (a sweep a wait goes by without would leave the same time twice).
    const size_t per = size_t(6000 / laterms(period)) + 1;
    std::vector<double> rates;
    for (size_t k = 1; r->underruns == 0 && k + per < pulseends.size(); k += per)
        if (pulseends[k + per] > pulseends[k])
            rates.push_back(1e6 * double(per) / double(pulseends[k + per] - pulseends[k]));
    std::sort(rates.begin(), rates.end());
    if (!rates.empty()) {
        r->spans = int(rates.size());
        r->spanmin = rates.front();
        r->spanmedian = rates[rates.size() / 2];
        r->spanmax = rates.back();
    }
    return true;
}

// The simulated unit on the real clock: the real box's rule, or the
// default unit's.
bool startsim(benchmark::State& state, bool realrule) {
    vxtest::fresh();
    vx::presentersetup();
    std::string err;
    if (!vx::simconfigure(realrule ? "clock=real pauses=overrun" : "clock=real", &err)) {
        state.SkipWithError(err.c_str());
        return false;
    }
    return true;
}

// Every run of this program reports every counter: Google Benchmark's CSV
// has one header, made from the first run reported.
void allcounters(benchmark::State& state) {
    for (const char* c : {"sweeps", "underruns", "measured", "limit", "spans", "spanmin",
                          "spanmedian", "spanmax", "cpu", "wakeups", "forgivenms", "underrun",
                          "processor", "priority", "stalls", "stallmaxus", "stallruns"})
        state.counters[c] = 0;
}

void report(benchmark::State& state, const run& r, int period) {
    state.SetIterationTime(r.seconds);
    state.counters["sweeps"] = r.sweeps;
    state.counters["underruns"] = r.underruns;
    // A run with an underrun has no rate: 0, and the label says why.
    state.counters["measured"] = r.rate;
    state.counters["limit"] = 1000.0 / laterms(period);
    state.counters["spans"] = r.spans;
    state.counters["spanmin"] = r.spanmin;
    state.counters["spanmedian"] = r.spanmedian;
    state.counters["spanmax"] = r.spanmax;
    state.counters["cpu"] = r.used.cpu / r.seconds;
    state.counters["wakeups"] = double(r.used.switches) / r.seconds;
    state.counters["forgivenms"] = r.forgiven;
    if (r.underruns > 0)
        state.SetLabel(std::to_string(r.underruns) + " data underruns; the first after " +
                       std::to_string(r.firstsweeps) + " sweeps");
}

double longrunseconds() {
    const char* s = std::getenv("VELLOX_LONGRUN_SECONDS");
    double v = s != nullptr ? std::atof(s) : 0;
    return v > 0 ? v : 60;
}

void longrun(benchmark::State& state) {
    const int period = int(state.range(0));
    const bool two = state.range(1) != 0;
    const bool loaded = state.range(2) != 0;
    const bool realtime = state.range(3) != 0;
    allcounters(state);
    for (auto _ : state) {
        if (!startsim(state, true)) return;
        vx::userealtime(realtime);
        if (const char* why = vx::realtimerefusal()) {
            state.SkipWithError(why);
            return;
        }
        vxbench::load l;
        if (loaded) l.start();
        run r;
        bool ok = scoperun(state, period, two, longrunseconds(), 0, &r);
        l.stop();
        const char* refused = vx::realtimerefusal();
        vx::userealtime(false);
        if (!ok) return;
        if (refused != nullptr) {
            state.SkipWithError(refused);
            return;
        }
        report(state, r, period);
    }
}

void unitlight(benchmark::State& state) {
    const int period = int(state.range(0));
    allcounters(state);
    for (auto _ : state) {
        if (!startsim(state, false)) return;
        vxbench::pty t;
        std::string err;
        vxbench::xtermenv();
        if (!t.open(&err) || !vx::termstart(&err)) {
            t.close();
            state.SkipWithError(err.c_str());
            return;
        }
        bool ok = vx::displaysetup("terminal", nullptr, &err);
        t.drainalways();
        while (ok && t.readertid == 0) usleep(1000);
        run r;
        ok = ok && scoperun(state, period, false, 10, t.readertid, &r);
        vx::termstop();
        t.close();
        vx::displaysetup("none", nullptr, &err);
        if (!ok) {
            if (!err.empty()) state.SkipWithError(err.c_str());
            return;
        }
        report(state, r, period);
        if (r.underruns > 0)
            state.SkipWithError(
                (std::to_string(r.underruns) + " data underruns on the default unit").c_str());
    }
}

// One run of the real box's rule: a visit of the scope screen at 20 us, one
// channel, no presenter, with the real-time steps given, until its
// twentieth sweep or a data underrun. Counters: underrun (1 or 0), the
// sweeps before it, and the processor and priority the steps took (-1 and
// 0 for none).
// After a run with real-time steps: the processor and priority they took
// as counters, the steps off again; false (the run failed, said why) when
// the system refused one.
bool realtimeended(benchmark::State& state) {
    const char* refused = vx::realtimerefusal();
    state.counters["processor"] = vx::realtimecpu();
    state.counters["priority"] = vx::realtimepriority();
    vx::userealtimesteps(0);
    if (refused != nullptr) {
        state.SkipWithError(refused);
        return false;
    }
    return true;
}

constexpr int realrulesweeps = 20;
int realrulewant = 0;
void realrulekey() {
    if (!ended && vx::simsweeps() > realrulewant) {
        ended = true;
        vx::pushkey(anykey);
    }
}

void realrule(benchmark::State& state) {
    const unsigned steps = unsigned(state.range(0));
    allcounters(state);
    for (auto _ : state) {
        if (!startsim(state, true)) return;
        vx::smode = 0;
        vx::channels = 0;
        vx::period = 20;
        vx::userealtimesteps(steps);
        ended = false;
        realrulewant = realrulesweeps;
        vx::addwaithook(realrulekey, 20);
        vx::pushkey(anykey);  // the key that configvellox waits for
        const uint64_t t0 = vx::nowus();
        int16_t res = 0;
        try {
            res = vx::scope();
        } catch (const vx::outofkeys&) {
            res = -1;  // the underrun's wait for a key
        }
        vx::removewaithook(realrulekey);
        state.SetIterationTime(double(vx::nowus() - t0) * 1e-6);
        if (!realtimeended(state)) return;
        if (res != -1 && !ended) {
            state.SkipWithError("the scope screen left before its key");
            return;
        }
        state.counters["underrun"] = res == -1 ? 1 : 0;
        state.counters["sweeps"] = vx::simsweeps();
    }
}

// The machine's own pauses on the capture's processor: see the top.
void machinestall(benchmark::State& state) {
    allcounters(state);
    constexpr auto fifo = std::chrono::microseconds(80);
    constexpr double runcapture_s = 20 * 640 * 20e-6;
    for (auto _ : state) {
        vx::userealtimesteps(vx::rtall);
        vx::realtimeenter();
        const auto t0 = std::chrono::steady_clock::now();
        auto last = t0;
        long stalls = 0;
        std::chrono::steady_clock::duration longest{};
        while (last - t0 < std::chrono::seconds(10)) {
            const auto t = std::chrono::steady_clock::now();
            if (t - last > fifo) stalls++;
            longest = std::max(longest, t - last);
            last = t;
        }
        vx::realtimeleave();
        if (!realtimeended(state)) return;
        const double seconds = std::chrono::duration<double>(last - t0).count();
        state.SetIterationTime(seconds);
        const double rate = double(stalls) / seconds;
        state.counters["stalls"] = rate;
        state.counters["stallmaxus"] = std::chrono::duration<double, std::micro>(longest).count();
        state.counters["stallruns"] = 20 * (1 - std::exp(-rate * runcapture_s));
    }
}

BENCHMARK(realrule)
    ->ArgName("steps")
    ->Arg(0)
    ->Arg(vx::rtlock)
    ->Arg(vx::rtlock | vx::rtpin)
    ->Arg(vx::rtlock | vx::rtpriority)
    ->Arg(vx::rtall)
    ->Iterations(1)
    ->Repetitions(20)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

BENCHMARK(longrun)
    ->ArgNames({"period", "two", "loaded", "realtime"})
    ->ArgsProduct({{20}, {0, 1}, {0, 1}, {0}})
    ->Args({20, 0, 1, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(machinestall)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(unitlight)
    ->ArgName("period")
    ->Arg(100)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
