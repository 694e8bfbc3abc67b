// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing one later sweep into the frame, with the strip's line of its
// measurements, and presenting it: as braille in a terminal, in an SDL
// window, as a PNG snapshot, as a sixel picture, and writing it with the
// recorder (CSV, .sr) and as a row of the trend file. Each is set against the
// shortest later sweep, the floor at 20 us (bench/floor.h, the `limit`
// counter, in us); run.sh prints the ratio.
//
// Every benchmark also counts the heap allocations of its timed part: this
// binary replaces the C library's malloc family with counting ones.
//
// The terminal is a pseudo-terminal of this process, so the bytes that
// ncurses writes for a picture can be counted at its other end. The window
// needs a display server (run.sh starts Xvfb); without one it fails, and
// its rows are misses.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>

#include "bench/floor.h"
#include "bench/pty.h"
#include "platform/graphics/display.h"
#include "platform/graphics/frame.h"
#include "platform/graphics/graph.h"
#include "platform/graphics/snapshot.h"
#include "platform/process/clock.h"
#include "platform/record/record.h"
#include "platform/start/presenters.h"
#include "platform/terminal/picture/sixel.h"
#include "platform/terminal/terminal.h"
#include "settings/settings.h"
#include "tests/support/allocount.h"
#include "tests/support/fresh.h"

// ---- counting allocations and writes -------------------------------------------

using vxtest::allocarmed;
using vxtest::allocations;

extern "C" {
// Writes to standard output while armed: how many pieces a picture goes
// out in (the terminal presenter aims at one).
long outwrites = 0;
ssize_t write(int fd, const void* buf, size_t n) {
    // Only what reaches the terminal: the presenter catches ncurses'
    // writes in a file first and sends them on in one.
    if (allocarmed && fd == 1 && isatty(fd)) ++outwrites;
    return syscall(SYS_write, fd, buf, n);
}
}

namespace {

// Two traces half a division apart, as a free-running sine moves between
// sweeps; drawing them in turn makes every sweep differ from the last.
uint8_t traces[2][640];

void maketraces() {
    for (int t = 0; t < 2; ++t)
        for (int x = 0; x < 640; ++x)
            traces[t][x] =
                uint8_t(127 + 100 * std::sin(2 * std::numbers::pi * (x + 20 * t) / 200.0));
}

// A later sweep of the scope screen, one channel: the plot area erased, the
// grid (16 vertical lines, 15 horizontal, the right border), 640 dots, and
// the strip's line of its measurements, whose figures change from sweep to
// sweep as a free-running trace's do.
void drawsweep(const uint8_t* b) {
    vx::setfillstyle(0, 0);
    vx::bar(0, 29, 639, 479);
    vx::setcolor(vx::gridcolor);
    for (int position = 0; position < 640; position += 40) vx::line(position, 479, position, 30);
    for (int i = 479; i > 30; i -= 32) vx::line(0, i, 639, i);
    vx::line(639, 479, 639, 30);
    for (int i = 0; i < 640; i++) vx::putpixel(i, 286 - b[i], vx::ch1color);
    static const char* const lines[2][1] = {
        {"CH1  Vpp 7.97 V  mean 12.3 mV  RMS 2.83 V  f 50.0 Hz  duty 50.0 %"},
        {"CH1  Vpp 7.92 V  mean -4.69 mV  RMS 2.81 V  f 49.9 Hz  duty 49.8 %"}};
    vx::graphstripset(lines[b == traces[0] ? 0 : 1], 1);
}

// Every benchmark of this file reports the same counters, so that they
// share one table; only the terminals write bytes.
void nobytes(benchmark::State& state) {
    state.counters["bytes"] = 0;
    state.counters["fullbytes"] = 0;
    state.counters["allocs"] = 0;
    state.counters["writes"] = 0;
    state.counters["limit"] = vxbench::laterms(20) * 1000;
    allocations = 0;
    outwrites = 0;
}

// Allocations per iteration of the timed part.
void allocs(benchmark::State& state) {
    allocarmed = false;
    state.counters["allocs"] =
        double(allocations) / double(state.iterations() ? state.iterations() : 1);
}

// The graphics open on the display named, after a fresh start (begun
// false: the caller made it, and started the terminal after it).
bool opengraph(benchmark::State& state, const char* display, bool begin = true) {
    if (begin) vxtest::fresh();
    vx::presentersetup();
    std::string err;
    if (!vx::displaysetup(display, nullptr, &err)) {
        state.SkipWithError(err.c_str());
        return false;
    }
    int driver = 9, mode = 2;
    vx::initgraph(&driver, &mode, "");
    if (vx::graphresult() != 0) {
        state.SkipWithError(vx::grapherrormsg(vx::graphresult()));
        return false;
    }
    vx::setcolor(15);
    vx::outtextxy(259, 5, "TARVONIC VELLOX");
    vx::outtextxy(147, 18, "MODE cont  X:  4.000 ms/div  Y:  1.50 V/div");
    drawsweep(traces[1]);
    return true;
}

void draw(benchmark::State& state) {
    nobytes(state);
    if (!opengraph(state, "none")) return;
    int k = 0;
    for (auto _ : state) {
        allocarmed = true;
        drawsweep(traces[k]);
        allocarmed = false;
        k ^= 1;
        benchmark::DoNotOptimize(vx::graphframe());
    }
    allocs(state);
    vx::closegraph();
}

// ---- terminal ----------------------------------------------------------------

void terminal(benchmark::State& state) {
    nobytes(state);
    vxbench::xtermenv();
    vxbench::pty t;
    std::string err;
    // The fresh start first: it gives the console back to the script.
    vxtest::fresh();
    if (!t.open(&err) || !vx::termstart(&err)) {
        t.close();
        state.SkipWithError(err.c_str());
        return;
    }
    t.drain(50);
    if (!opengraph(state, "terminal", false)) {
        vx::termstop();
        t.close();
        return;
    }
    vx::runwaithooks();  // the first picture, drawn whole
    long full = t.drain(100);
    t.bytes = 0;
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        drawsweep(traces[k]);
        k ^= 1;
        t.drain(0);
        state.ResumeTiming();
        allocarmed = true;
        vx::runwaithooks();
        allocarmed = false;
    }
    allocs(state);
    t.drain(100);
    vx::closegraph();
    vx::termstop();
    t.close();
    state.counters["bytes"] = double(t.bytes) / double(state.iterations());
    state.counters["writes"] = double(outwrites) / double(state.iterations());
    state.counters["fullbytes"] = double(full);
}

// ---- window and snapshot -------------------------------------------------------

void window(benchmark::State& state) {
    nobytes(state);
    const char* d = std::getenv("DISPLAY");
    if (d == nullptr || d[0] == 0) {
        state.SkipWithError("no display server (DISPLAY unset)");
        return;
    }
    if (!opengraph(state, "window")) return;
    vx::runwaithooks();
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        drawsweep(traces[k]);
        k ^= 1;
        state.ResumeTiming();
        allocarmed = true;
        vx::runwaithooks();
        allocarmed = false;
    }
    allocs(state);
    vx::closegraph();
}

void snapshot(benchmark::State& state) {
    nobytes(state);
    char dir[] = "/tmp/vellox-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        state.SkipWithError("cannot make a temporary directory");
        return;
    }
    std::string path = std::string(dir) + "/sweep.png";
    if (opengraph(state, "none")) {
        int k = 0;
        for (auto _ : state) {
            state.PauseTiming();
            drawsweep(traces[k]);
            k ^= 1;
            state.ResumeTiming();
            allocarmed = true;
            bool ok = vx::snapshotwrite(path.c_str(), nullptr);
            allocarmed = false;
            if (!ok) {
                state.SkipWithError("the snapshot could not be written");
                break;
            }
        }
        allocs(state);
        vx::closegraph();
    }
    unlink(path.c_str());
    rmdir(dir);
}

// ---- sixel and the recorder -----------------------------------------------------

// The sixel picture of a sweep at a scale, as the presenter sends it: the
// encoding timed, its bytes counted. `sixel` is scale 1, `sixelscale/N`
// the larger scales a terminal's pixel area may give (up to 4).
void sixelat(benchmark::State& state, int scale) {
    nobytes(state);
    if (!opengraph(state, "none")) return;
    std::string out, err;
    out.reserve(1 << 20);
    int k = 0;
    double bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        drawsweep(traces[k]);
        k ^= 1;
        out.clear();
        state.ResumeTiming();
        allocarmed = true;
        bool ok = vx::sixelencode(vx::graphframe(), scale, &out, &err);
        allocarmed = false;
        if (!ok) {
            state.SkipWithError(err.c_str());
            break;
        }
        bytes = double(out.size());
    }
    allocs(state);
    state.counters["bytes"] = bytes;
    vx::closegraph();
}
void sixel(benchmark::State& state) { sixelat(state, 1); }
void sixelscale(benchmark::State& state) { sixelat(state, int(state.range(0))); }

// One sweep's file written by the recorder, through its temporary file.
void record(benchmark::State& state, const char* ext) {
    nobytes(state);
    char dir[] = "/tmp/vellox-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        state.SkipWithError("cannot make a temporary directory");
        return;
    }
    std::string path = std::string(dir) + "/sweep." + ext, err;
    if (!vx::recordsetup(path.c_str(), &err)) {
        state.SkipWithError(err.c_str());
    } else {
        vx::sweeprecord r{};
        r.samples = traces[0];
        r.n = 640;
        r.period = 20;
        r.channels = 1;
        r.rangecode = 0x10;
        r.fullscale = 6.0;
        r.mode = 0;
        r.slope = 1;
        r.trigpos = 4;
        r.triggered = false;
        int k = 0;
        for (auto _ : state) {
            r.samples = traces[k];
            k ^= 1;
            allocarmed = true;
            vx::recordsweep(&r);
            allocarmed = false;
            if (const char* why = vx::ledgerfirst(vx::recordledger())) {
                state.SkipWithError(why);
                break;
            }
        }
        allocs(state);
    }
    vx::resetrecord();
    unlink(path.c_str());
    rmdir(dir);
}
void recordcsv(benchmark::State& state) { record(state, "csv"); }
void recordsr(benchmark::State& state) { record(state, "sr"); }

// One sweep's row of the trend file, appended to the file kept open: every
// column of two channels, as the scope hands them over.
void trend(benchmark::State& state) {
    nobytes(state);
    char dir[] = "/tmp/vellox-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        state.SkipWithError("cannot make a temporary directory");
        return;
    }
    std::string path = std::string(dir) + "/trend.csv", err;
    static char names[42][24];
    static vx::recordvalue values[42];
    for (int i = 0; i < 42; ++i) {
        std::snprintf(names[i], sizeof names[i], "ch%d_value%d_V", 1 + i / 21, i % 21);
        values[i] = {names[i], 1.0 / (i + 3), true, false};
    }
    if (!vx::trendsetup(path.c_str(), &err)) {
        state.SkipWithError(err.c_str());
    } else {
        vx::sweeprecord r{};
        r.samples = traces[0];
        r.n = 640;
        r.period = 20;
        r.channels = 2;
        r.values = values;
        r.nvalues = r.allvalues = 42;
        vx::trendsweep(&r);  // the file made with its header
        for (auto _ : state) {
            allocarmed = true;
            vx::trendsweep(&r);
            allocarmed = false;
            if (const char* why = vx::ledgerfirst(vx::trendledger())) {
                state.SkipWithError(why);
                break;
            }
        }
        allocs(state);
    }
    vx::resettrend();
    unlink(path.c_str());
    rmdir(dir);
}

BENCHMARK(draw)->Unit(benchmark::kMicrosecond);
BENCHMARK(terminal)->Unit(benchmark::kMicrosecond);
BENCHMARK(window)->Unit(benchmark::kMicrosecond);
BENCHMARK(snapshot)->Unit(benchmark::kMicrosecond);
BENCHMARK(sixel)->Unit(benchmark::kMicrosecond);
BENCHMARK(sixelscale)->DenseRange(2, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(recordcsv)->Unit(benchmark::kMicrosecond);
BENCHMARK(recordsr)->Unit(benchmark::kMicrosecond);
BENCHMARK(trend)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    maketraces();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
