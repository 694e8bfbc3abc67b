// SPDX-License-Identifier: GPL-3.0-or-later
// The scope's pace on the simulated unit with the real clock, next to the
// floor that the unit's protocol sets (bench/floor.h).
//
// Sweep: every sweep gives a 100 ms start pulse and takes 641 samples, the
// last one due 640 periods after the pulse; every sweep after the first
// also reads the range, another 100 ms pulse and 1 ms. Before the first
// sweep the screen sends the control word (100 + 5 ms) and reads the range
// (100 + 1 ms). The ready bit of the simulated unit is up at the end of the
// pulse, so the ready wait adds nothing to the floor.
//
// The unit keeps the real box's rule (pauses=overrun): a pause of the
// process that its four-sample FIFO cannot hold loses samples, and the run
// ends in the data underrun a user of a real unit would see. Such a run is
// a failed run of its cell, never a rate. Beside the grid, the default
// simulated unit (pauses=forgive), which forgives the process's pauses as
// far as its FIFO needs: its rate and what it forgave, for what they are.
//
// A cell is a period (20, 50, 100, 267 us), one or two channels, a presenter
// (none, braille in a terminal, sixel in a terminal, the window, the window
// console, the PNG snapshot, the recorder writing CSV or .sr) and the strip
// of measurements on or off (VELLOX_MEASURE). Beside the grid, at 20 and
// 100 us with the strip on: the PNG snapshot and the recorder (a CSV file
// and a sigrok session a sweep) on a stalled disk, the writer's thread
// held at its first write for the whole run; and at every period and
// channel count, no presenter, the default unit. A run of a cell is one
// visit of the scope screen in free run for as many sweeps as make at least
// VELLOX_SWEEP_SECONDS (9) of later sweeps, ended by a key once the last
// one has started.
//
// The floor itself is checked on the virtual clock (floor/PERIOD/CH): the
// same screen, each access a microsecond and each wait what it asks for;
// its later sweeps' mean length is set against the floor, which it must
// match within 0.01 %.
//
// A wait hook notes when each sweep's start pulse ended (the unit's own
// note of it) and when the screen last ran its hooks. From those:
// - the rate: the later sweeps from the second to the last, (N - 2) sweeps
//   over the time between their pulses' ends, against the floor's rate;
//   every cost of a sweep counts against it (measuring it, drawing it,
//   presenting or writing it during the next start pulse);
// - the opening: from the call to the end of the first sweep's start pulse,
//   less the 306 ms the unit's waits take before it (the presenter's start
//   is most of it);
// - the closing: from the look for a key that found the last key to the
//   screen's return (the last picture shown and the presenter stopped);
// - where the later sweeps' time went, each sweep's cut in two at the
//   first wait after its capture (the range read's): the capture beyond
//   its floor (the unit's pace; with the default unit, the process's
//   pauses it forgave by moving the sweep on), and the rest beyond the
//   range read's and the next start pulse's 201 ms and accesses (the
//   program's own work between the waits, and the waits' lateness), each
//   the mean of a run's sweeps; and the slowest sweep of the run beyond
//   the floor;
// - what of that was the machine's: the pauses of the process that the
//   default unit forgave during the later sweeps (each one lengthens its
//   sweep), and the time the hypervisor took from each processor during
//   the run (steal, from /proc/stat).
// The window's video starts with the first window of the process and stays
// up for the next visit, as in the program: `firstopen` tells the run whose
// opening started it.
// A run that ends otherwise than by the key after its last sweep (a data
// underrun, a graphics error, a departure from the protocol, a file that
// could not be written) is reported as that failure, never as a rate.
//
// The cells are many, each run long: run.sh runs them in lanes, several
// processes at once, each taking every VELLOX_BENCH_LANE-th cell of a round
// ("L/P", lane L of P) in an order shuffled by the round
// (VELLOX_BENCH_ROUND), so that the cells that share a spell of the machine
// change from round to round. Every lane takes the floor's cells first (they
// take milliseconds): Google Benchmark's CSV has one header, made from the
// first run reported, and a failed run reports no counters, so a lane whose
// first cell failed would lose the rest.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/floor.h"
#include "bench/lanes.h"
#include "bench/pty.h"
#include "display/scope.h"
#include "platform/console/keyboard.h"
#include "platform/files/writer.h"
#include "platform/graphics/display.h"
#include "platform/graphics/graph.h"
#include "platform/graphics/snapshot.h"
#include "platform/process/clock.h"
#include "platform/record/record.h"
#include "platform/start/presenters.h"
#include "platform/start/words.h"
#include "platform/terminal/terminal.h"
#include "platform/unit/sim.h"
#include "platform/window/windowconsole.h"
#include "settings/settings.h"
#include "tests/support/fresh.h"
#include "tests/support/scripted.h"

namespace {

constexpr int anykey = 0x3920;  // space

// Which unit a cell sweeps on.
enum class unitrule {
    real,        // the real box's: pauses=overrun, nothing forgiven
    forgiving,   // the default simulated unit: pauses=forgive
    virtualtime  // the virtual clock: the protocol's floor exactly
};

// The simulated unit for a cell; VELLOX_BENCH_SIM adds words of its own
// (fault=stall:N, to see how a failed run is reported).
bool startsim(benchmark::State& state, unitrule rule) {
    vxtest::fresh();
    vx::presentersetup();
    std::string err, words = rule == unitrule::virtualtime ? "clock=virtual" : "clock=real";
    if (rule == unitrule::real) words += " pauses=overrun";
    if (const char* more = std::getenv("VELLOX_BENCH_SIM")) words = words + " " + more;
    if (!vx::simconfigure(words.c_str(), &err)) {
        state.SkipWithError(err.c_str());
        return false;
    }
    return true;
}

// The time the machine's processors were taken by the hypervisor (steal),
// all of them, in ms from boot; -1 when /proc/stat does not tell.
double stealms() {
    std::FILE* f = std::fopen("/proc/stat", "r");
    if (f == nullptr) return -1;
    unsigned long long v[8] = {};
    const int n = std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2],
                              &v[3], &v[4], &v[5], &v[6], &v[7]);
    std::fclose(f);
    if (n != 8) return -1;
    return double(v[7]) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

double threadcpus() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The grid's presenters and recorders, then the three writers again on a
// stalled disk: the writer's thread held at its first write for the whole
// run (the seam of platform/files/writer.h), so that every file waits.
enum presenter : int {
    none,
    braille,
    sixel,
    window,
    wincon,
    png,
    csv,
    sr,
    presenters,  // the grid's
    pngstall = presenters,
    csvstall,
    srstall,
    allpresenters
};
const char* const presentername[] = {"none", "braille", "sixel",    "window",   "wincon", "png",
                                     "csv",  "sr",      "pngstall", "csvstall", "srstall"};

// Whether a window has been opened in this process: the first one starts
// SDL's video, which stays up.
bool videoup = false;

// Where the presenter shows or writes the sweeps, for the length of a run.
struct output {
    vxbench::pty t;
    std::string dir;
    bool termup = false, winup = false;
    bool first = false;    // the window of this run starts the video
    bool stalled = false;  // the writer is held at the stall seam

    bool start(benchmark::State& state, int p) {
        std::string err;
        char tmpl[] = "/tmp/vellox-bench-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            state.SkipWithError("cannot make a temporary directory");
            return false;
        }
        dir = tmpl;
        bool ok = true;
        const char* d = std::getenv("DISPLAY");
        const bool x = d != nullptr && d[0] != 0;
        switch (p) {
        case braille:
        case sixel:
            vxbench::xtermenv();
            // 80 x 25 cells of 20 x 48 pixels: the sixel picture at
            // scale 2 with the strip's rows below it.
            ok = t.open(&err) && t.resize(80, 25, 1600, 1200, &err) && vx::termstart(&err) &&
                 vx::displaysetup(p == braille ? "terminal" : "sixel", nullptr, &err);
            termup = ok;
            if (ok) t.drainalways();
            break;
        case window:
        case wincon:
            if (!x) {
                err = "no display server (DISPLAY unset)";
                ok = false;
                break;
            }
            if (p == wincon) ok = winup = vx::winconstart(&err);
            ok = ok && vx::displaysetup("window", nullptr, &err);
            first = p == window && !videoup;
            videoup = true;
            break;
        case png:
        case pngstall: ok = vx::displaysetup("none", (dir + "/sweep.png").c_str(), &err); break;
        case csv: ok = vx::recordsetup((dir + "/sweep.csv").c_str(), &err); break;
        case sr: ok = vx::recordsetup((dir + "/sweep.sr").c_str(), &err); break;
        // A file a sweep, so that the sweeps the writer cannot keep are
        // counted (one file would take only the newest).
        case csvstall: ok = vx::recordsetup((dir + "/sweep-%d.csv").c_str(), &err); break;
        case srstall: ok = vx::recordsetup((dir + "/sweep-%d.sr").c_str(), &err); break;
        default: break;
        }
        if (ok && p >= presenters) {
            vx::writerstall(vx::safestep::write);
            stalled = true;
        }
        if (!ok) state.SkipWithError(err.c_str());
        return ok;
    }
    void unstall() {
        if (stalled) vx::writerstall(vx::safestep::none);
        stalled = false;
    }
    void stop() {
        unstall();  // the held writes go to disk before the files are removed
        if (termup) vx::termstop();
        termup = false;
        if (winup) vx::winconstop();
        winup = false;
        if (t.master >= 0) t.close();
        vx::resetrecord();
        std::string err;
        vx::displaysetup("none", nullptr, &err);
        if (!dir.empty()) {
            // Every file of the run: the numbered ones of a stalled disk too.
            if (DIR* d = opendir(dir.c_str())) {
                while (dirent* e = readdir(d))
                    if (e->d_name[0] != '.' || std::strlen(e->d_name) > 2)
                        unlink((dir + "/" + e->d_name).c_str());
                closedir(d);
            }
            rmdir(dir.c_str());
        }
    }
};

using vxbench::beforefirstms;
using vxbench::laterms;

double sweepseconds() {
    const char* s = std::getenv("VELLOX_SWEEP_SECONDS");
    const double v = s != nullptr ? std::atof(s) : 0;
    return v > 0 ? v : 9;
}

// Sweeps a run takes: the first, then enough later ones that the span from
// the second to the last is at least the seconds asked for.
int sweepsfor(int period) { return 2 + int(sweepseconds() * 1000 / laterms(period) + 0.999); }

// The run's notes, taken by the wait hook.
constexpr int maxsweeps = 512;
constexpr uint64_t giveupus = 5000000;  // no new sweep for 5 s: the key anyway
struct probe {
    int want = 0;  // sweeps to take
    int seen = 0;  // the newest sweep whose pulse's end is noted
    uint64_t pulseend[maxsweeps + 1] = {};
    uint64_t seenat[maxsweeps + 1] = {};      // when the hooks first ran after it
    uint64_t forgivenat[maxsweeps + 1] = {};  // the unit's forgiven pauses by then
    uint64_t lastnew = 0;                     // when the newest sweep was noted
    uint64_t lasthook = 0;                    // the hooks' last run
    bool keyed = false;                       // the key that ends the screen is queued
} pr;

// At every wait and look for a key of the screen: a sweep whose start pulse
// has ended since the last call is noted; once the last sweep has started,
// or when no sweep has come for a long time (the screen waits for a key
// after a data underrun), the key that ends the screen is typed.
void probehook() {
    const uint64_t now = vx::nowus();
    pr.lasthook = now;
    const int n = vx::simsweeps();
    if (n > pr.seen && n <= maxsweeps) {
        pr.pulseend[n] = vx::simsweepstart();
        pr.seenat[n] = now;
        pr.forgivenat[n] = vx::simforgiven();
        pr.seen = n;
        pr.lastnew = now;
    }
    if (!pr.keyed && (pr.seen >= pr.want || now - pr.lastnew > giveupus)) {
        pr.keyed = true;
        vx::keypush(anykey);
    }
}

// The first line of the text screen that holds `word`, or "".
std::string screenline(const char* word) {
    for (int r = 0; r < 25; ++r) {
        std::string s = vx::screenrow(r);
        if (s.find(word) != std::string::npos) {
            s.erase(s.find_last_not_of(' ') + 1);
            return s;
        }
    }
    return "";
}

// What ended a run otherwise than as it should, or "" for a run that took
// its sweeps and ended by its key.
std::string failure(int16_t res, bool outofkeys, int want) {
    const int done = vx::simsweeps();
    if (!screenline("Underrun").empty())
        return "data underrun after " + std::to_string(done > 0 ? done - 1 : 0) + " sweeps";
    if (res < 0) return "link timeout after " + std::to_string(done) + " sweeps";
    if (const char* why = vx::simdeparturereport()) return why;
    if (const char* why = vx::ledgerfirst(vx::recordledger()))
        return std::string("recorder: ") + why;
    if (const char* why = vx::ledgerfirst(vx::trendledger())) return std::string("trend: ") + why;
    if (const char* why = vx::snapshoterror()) return std::string("snapshot: ") + why;
    std::string shown = screenline("error");
    if (!shown.empty()) return shown + " after " + std::to_string(done) + " sweeps";
    if (outofkeys) return "the screen waited for a key after " + std::to_string(done) + " sweeps";
    if (done != want || pr.seen != want)
        return "ended after " + std::to_string(done) + " sweeps of " + std::to_string(want);
    return "";
}

// Every run reports the same counters, a failed one too, so that they
// share one table.
void nocounters(benchmark::State& state) {
    for (const char* c :
         {"sweeps", "measured", "limit", "slowms", "captureover", "restover", "openms", "closems",
          "firstopen", "cpu", "forgivenms", "stealms", "missed"})
        state.counters[c] = 0;
}

void sweeprate(benchmark::State& state, int period, int p, bool two, bool strip, unitrule rule) {
    nocounters(state);
    for (auto _ : state) {
        if (!startsim(state, rule)) return;
        std::string err;
        if (!vx::measuresetup(strip ? "1" : "0", nullptr, &err)) {
            state.SkipWithError(err.c_str());
            return;
        }
        output out;
        if (!out.start(state, p)) {
            out.stop();
            return;
        }
        vx::smode = 0;  // continuous: free run
        vx::channels = int16_t(two ? 1 : 0);
        vx::period = int16_t(period);
        pr = probe{};
        pr.want = sweepsfor(period);
        vx::addwaithook(probehook, 20);
        vx::keypush(anykey);  // the key that configvellox waits for
        const uint64_t t0 = vx::nowus();
        pr.lastnew = t0;
        const double c0 = threadcpus();
        const double steal0 = stealms();
        int16_t res = 0;
        bool outof = false;
        try {
            res = vx::scope();
        } catch (const vx::outofkeys&) {
            outof = true;
        }
        const uint64_t t1 = vx::nowus();
        const double cpu = threadcpus() - c0;
        const double steal1 = stealms();
        vx::removewaithook(probehook);
        // The disk back before the files are looked at: the recorder's
        // failure waits for its writer, and would give up on a held one.
        const bool held = vx::writerheld() > 0;
        out.unstall();
        std::string why = failure(res, outof, pr.want);
        if (why.empty() && p >= presenters && !held) why = "the stalled disk never held a write";
        // On a stalled disk: the sweeps the writer could not take (all
        // but its slots' worth), a sign that the seam held it.
        const int missed =
            p == pngstall ? vx::snapshotmissed() : vx::ledgermissed(vx::recordledger());
        out.stop();
        state.SetIterationTime(double(t1 - t0) * 1e-6);
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            return;
        }
        const int n = pr.want;
        double slow = 0;
        for (int k = 2; k < n; ++k)
            slow = std::max(slow,
                            double(pr.pulseend[k + 1] - pr.pulseend[k]) / 1000.0 - laterms(period));
        // Where a later sweep's time went: from its pulse's end to the
        // first wait after its capture (the range read's, after its first
        // access), against the capture's floor and that access; from there
        // to the next pulse's end, against the range read's and the start
        // pulse's 201 ms and their other accesses.
        const double capturefloor = (vxbench::captureus(period) + vxbench::accessus) / 1000;
        double capture = 0, rest = 0;
        for (int k = 2; k < n; ++k) {
            capture += double(pr.seenat[k] - pr.pulseend[k]) / 1000.0 - capturefloor;
            rest += double(pr.pulseend[k + 1] - pr.seenat[k]) / 1000.0 -
                    (laterms(period) - capturefloor);
        }
        const double span = double(pr.pulseend[n] - pr.pulseend[2]) / 1000.0;
        state.counters["sweeps"] = n;
        state.counters["missed"] = p >= presenters ? missed : 0;
        state.counters["measured"] = 1000.0 * (n - 2) / span;
        state.counters["limit"] = 1000.0 / laterms(period);
        state.counters["slowms"] = slow;
        state.counters["captureover"] = capture / (n - 2);
        state.counters["restover"] = rest / (n - 2);
        state.counters["openms"] = double(pr.pulseend[1] - t0) / 1000.0 - beforefirstms;
        state.counters["closems"] = double(t1 - pr.lasthook) / 1000.0;
        state.counters["firstopen"] = out.first ? 1 : 0;
        state.counters["cpu"] = cpu / (double(t1 - t0) * 1e-6);
        state.counters["forgivenms"] = double(pr.forgivenat[n] - pr.forgivenat[2]) / 1000.0;
        // Per processor: the hypervisor's share of the run's time, ms.
        state.counters["stealms"] = steal0 < 0 || steal1 < 0
                                        ? -1
                                        : (steal1 - steal0) / double(sysconf(_SC_NPROCESSORS_ONLN));
    }
}

// The scope's later sweeps on the virtual clock, no presenter: their mean
// length (measured), from the second sweep's pulse's end to the last's,
// beside the floor (limit).
void floorcell(benchmark::State& state, int period, bool two) {
    nocounters(state);
    for (auto _ : state) {
        if (!startsim(state, unitrule::virtualtime)) return;
        vx::smode = 0;
        vx::channels = int16_t(two ? 1 : 0);
        vx::period = int16_t(period);
        pr = probe{};
        pr.want = 12;
        vx::addwaithook(probehook, 20);
        vx::keypush(anykey);
        int16_t res = 0;
        bool outof = false;
        try {
            res = vx::scope();
        } catch (const vx::outofkeys&) {
            outof = true;
        }
        vx::removewaithook(probehook);
        state.SetIterationTime(1e-3);
        const std::string why = failure(res, outof, pr.want);
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            return;
        }
        const int n = pr.want;
        state.counters["sweeps"] = n;
        state.counters["measured"] = double(pr.pulseend[n] - pr.pulseend[2]) / 1000.0 / (n - 2);
        state.counters["limit"] = laterms(period);
    }
}

// The cells of a round in the round's order: a shuffle that every lane of
// the round makes alike.
struct cell {
    int period, p;
    bool two, strip;
    unitrule rule;
};

std::vector<cell> cells(unsigned round) {
    std::vector<cell> all;
    for (int period : {20, 50, 100, 267})
        for (bool two : {false, true})
            for (int p = 0; p < presenters; ++p)
                for (bool strip : {true, false})
                    all.push_back({period, p, two, strip, unitrule::real});
    // The stalled disk at the shortest sweep and at the default period.
    for (int period : {20, 100})
        for (bool two : {false, true})
            for (int p = presenters; p < allpresenters; ++p)
                all.push_back({period, p, two, true, unitrule::real});
    // The default unit, which forgives the process's pauses.
    for (int period : {20, 50, 100, 267})
        for (bool two : {false, true})
            all.push_back({period, none, two, true, unitrule::forgiving});
    vxbench::shuffleforround(&all, round);
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    int lane = 0, lanes = 1;
    unsigned round = 0;
    if (!vxbench::benchlane("sweep_bench", &lane, &lanes, &round)) return 2;
    const std::vector<cell> all = cells(round);
    for (int period : {20, 50, 100, 267})
        for (bool two : {false, true})
            benchmark::RegisterBenchmark(
                ("floor/" + std::to_string(period) + (two ? "/2ch" : "/1ch")).c_str(), floorcell,
                period, two)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    for (size_t i = size_t(lane); i < all.size(); i += size_t(lanes)) {
        const cell c = all[i];
        const std::string name =
            std::string(c.rule == unitrule::forgiving ? "defaultunit/" : "sweeprate/") +
            std::to_string(c.period) + "/" + (c.two ? "2ch/" : "1ch/") + presentername[c.p] +
            (c.strip ? "/strip" : "/nostrip");
        benchmark::RegisterBenchmark(name.c_str(), sweeprate, c.period, c.p, c.two, c.strip, c.rule)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
