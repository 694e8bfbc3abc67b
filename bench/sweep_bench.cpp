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
// Each period (20, 100, 267 us) runs with each presenter: none, the terminal
// (braille into a pseudo-terminal of the benchmark), the window (skipped
// without a display server), the PNG snapshot and the recorder (CSV, .sr).
// The CPU time of the sweeping thread over the whole run is reported too.
//
// Voltmeter: each pass reads the status byte and both channels, three start
// pulses of 100 ms and three waits of 1 ms: 303 ms.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "bench/pty.h"
#include "display/dvm.h"
#include "display/scope.h"
#include "link/capture.h"
#include "link/lookup.h"
#include "platform/console/keys.h"
#include "platform/graphics/display.h"
#include "platform/graphics/graph.h"
#include "platform/process/clock.h"
#include "platform/record/record.h"
#include "platform/start/presenters.h"
#include "platform/terminal/terminal.h"
#include "platform/unit/sim.h"
#include "settings/settings.h"
#include "tests/support/fresh.h"
#include "tests/support/scripted.h"

namespace {

constexpr int anykey = 0x3920;  // space

bool startsim(benchmark::State& state) {
    vxtest::fresh();
    vx::presentersetup();
    std::string err;
    if (!vx::simconfigure("clock=real", &err)) {
        state.SkipWithError(err.c_str());
        return false;
    }
    return true;
}

// Every run reports the same counters, a skipped one too, so that they
// share one table.
void nocounters(benchmark::State& state) {
    for (const char* c : {"count", "cpu", "measured", "limit"}) state.counters[c] = 0;
}

void report(benchmark::State& state, double measured, double limit) {
    state.counters["measured"] = measured;
    state.counters["limit"] = limit;
}

double threadcpus() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

enum presenter : int { none, terminal, window, png, csv, sr };
const char* const presentername[] = {"none", "terminal", "window", "png", "csv", "sr"};

// Where the presenter shows or writes the sweeps, for the length of a run.
struct output {
    vxbench::pty t;
    std::string dir;
    bool termup = false;

    bool start(benchmark::State& state, int p) {
        std::string err;
        char tmpl[] = "/tmp/vellox-bench-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            state.SkipWithError("cannot make a temporary directory");
            return false;
        }
        dir = tmpl;
        bool ok = true;
        switch (p) {
        case terminal:
            vxbench::xtermenv();
            ok = t.open(&err) && vx::termstart(&err) && vx::displaysetup("terminal", nullptr, &err);
            termup = ok;
            if (ok) t.drainalways();
            break;
        case window: {
            const char* d = std::getenv("DISPLAY");
            if (d == nullptr || d[0] == 0) {
                err = "no display server (DISPLAY unset)";
                ok = false;
            } else {
                ok = vx::displaysetup("window", nullptr, &err);
            }
            break;
        }
        case png: ok = vx::displaysetup("none", (dir + "/sweep.png").c_str(), &err); break;
        case csv: ok = vx::recordsetup((dir + "/sweep.csv").c_str(), &err); break;
        case sr: ok = vx::recordsetup((dir + "/sweep.sr").c_str(), &err); break;
        default: break;
        }
        if (!ok) state.SkipWithError(err.c_str());
        return ok;
    }
    void stop() {
        if (termup) vx::termstop();
        termup = false;
        if (t.master >= 0) t.close();
        vx::resetrecord();
        std::string err;
        vx::displaysetup("none", nullptr, &err);
        for (const char* f : {"/sweep.png", "/sweep.csv", "/sweep.sr"}) unlink((dir + f).c_str());
        if (!dir.empty()) rmdir(dir.c_str());
    }
};

// Milliseconds, as the unit's fixed waits give them, at a period in us.
constexpr double setupms = 105 + 101;
double firstms(int period) { return 100 + 641 * period / 1000.0; }
double laterms(int period) { return 100 + 101 + 641 * period / 1000.0; }

void sweeprate(benchmark::State& state) {
    const int period = int(state.range(0));
    const int p = int(state.range(1));
    const int sweeps = 10;
    state.SetLabel(presentername[p]);
    nocounters(state);
    for (auto _ : state) {
        if (!startsim(state)) return;
        output out;
        if (!out.start(state, p)) {
            out.stop();
            return;
        }
        vx::smode = 0;     // continuous: free run
        vx::channels = 0;  // one channel
        vx::period = int16_t(period);
        vx::pushkey(anykey);  // the key that configvellox waits for
        const uint64_t t0 = vx::nowus();
        const double c0 = threadcpus();
        // The key that ends the screen shows half a sweep before the last
        // sweep's key test, by the limit's own schedule.
        const double keyms = setupms + firstms(period) + (sweeps - 1.5) * laterms(period);
        vx::pushkeyat(t0 + uint64_t(keyms * 1000), anykey);
        vx::scope();
        const double took = double(vx::nowus() - t0) / 1000.0;
        const double cpu = threadcpus() - c0;
        out.stop();
        state.SetIterationTime(took / 1000.0);
        const int done = vx::simsweeps();
        if (done < 2) {
            state.SkipWithError("fewer than two sweeps");
            return;
        }
        // All the time beyond the limit's set-up and first sweep is laid
        // on the later sweeps: the rate of the sweep loop with every cost
        // of the screen counted against it.
        const double later = took - setupms - firstms(period);
        state.counters["count"] = done;
        state.counters["cpu"] = cpu / (took / 1000.0);
        report(state, 1000.0 * (done - 1) / later, 1000.0 / laterms(period));
    }
}

void dvmpass(benchmark::State& state) {
    nocounters(state);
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

BENCHMARK(sweeprate)
    ->ArgsProduct({{20, 100, 267}, {none, terminal, window, png, csv, sr}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(dvmpass)->Arg(12)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
