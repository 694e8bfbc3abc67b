// SPDX-License-Identifier: GPL-3.0-or-later
// The live scope (vellox scope) on the simulated unit with the real clock,
// each figure beside its limit:
//
// - liverate/PERIOD/PRESENTER/PAUSES: the sweeps shown a second while
//   nothing is pressed (free run, so that no trigger search adds its
//   wait), from the second sweep shown to the last, against the floor of a
//   later sweep (bench/floor.h), with the unit forgiving the process's pauses
//   or, as a real unit, not (pauses=overrun), then that with the captures at
//   a real-time priority (VELLOX_REALTIME); and the sweeps lost;
// - keysetting/PRESENTER: from a key that changes a setting (Right and Left
//   in turn, at random moments of the sweep) to the picture that shows it
//   presented, against one sweep's time and 20 ms;
// - keycursor/PRESENTER: from a key that moves a cursor of a stopped sweep
//   to the readouts that show it presented, against 16 ms in a window and
//   50 ms in a terminal; keycursor/windowkeys the same typed into the window
//   beside the terminal console, through the X server;
// - idle/PRESENTER: the screen stopped, its wake-ups a second (the
//   context switches of the thread that runs it) over 4 s;
// - refresh/GATED: the screen's own work after a sweep (the cursors'
//   readouts, the rows beside the frame, the overlay, the strip and, gated,
//   its measurements over the cursors' span, and the frame as shown made
//   with the overlay over it), its time against 0.05 ms and its heap
//   allocations.
//
// A key is typed as a person types it: into the pseudo-terminal that stands
// in for the terminal, or as an event into the window's queue. The answer
// is seen by a wait hook that runs after the graphics' own (it is added
// once the picture is up), so that what it sees has just been presented.
// A run that ends otherwise than by its last key (a graphics error, a
// departure from the protocol, an answer that never came) is reported as
// that failure, never as a figure.
//
// The cells are run in lanes, as the sweep rate's grid is
// (VELLOX_BENCH_LANE, VELLOX_BENCH_ROUND).
#include <SDL.h>
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/floor.h"
#include "bench/lanes.h"
#include "bench/pty.h"
#include "display/scope.h"
#include "link/lookup.h"
#include "live/live.h"
#include "platform/graphics/display.h"
#include "platform/graphics/frame.h"
#include "platform/graphics/graph.h"
#include "platform/process/clock.h"
#include "platform/process/realtime.h"
#include "platform/start/presenters.h"
#include "platform/terminal/terminal.h"
#include "platform/unit/sim.h"
#include "platform/window/window.h"
#include "platform/window/windowconsole.h"
#include "settings/settings.h"
#include "tests/support/allocount.h"
#include "tests/support/fresh.h"

namespace {

using vxtest::allocarmed;
using vxtest::allocations;

int64_t nowns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

enum presenter : int { none, braille, sixel, window, wincon, presenters };
const char* const presentername[] = {"none", "braille", "sixel", "window", "wincon"};

// The console and the picture of a run: the pseudo-terminal with the
// terminal console (and a picture in it, in a window or none), or the window
// console.
struct screen {
    vxbench::pty t;
    bool termup = false, winup = false;
    int p = none;
    // The keys typed into the window rather than the terminal (the window
    // beside the terminal console, as a person at the window types them):
    // key events sent to it through the X server on a connection of the
    // benchmark's own, so that they come in as a person's do.
    bool intowindow = false;
    Display* xd = nullptr;

    bool start(benchmark::State& state, int which, const char* sim) {
        p = which;
        vxtest::fresh();
        vx::presentersetup();
        std::string err, words = std::string("clock=real ") + sim;
        bool ok = vx::simconfigure(words.c_str(), &err);
        const char* d = std::getenv("DISPLAY");
        const bool x = d != nullptr && d[0] != 0;
        if (ok && (p == window || p == wincon) && !x) {
            err = "no display server (DISPLAY unset)";
            ok = false;
        }
        if (ok && p != wincon) {
            vxbench::xtermenv();
            // 80 x 25 cells of 20 x 48 pixels: the sixel picture at scale 2.
            ok = t.open(&err) && t.resize(80, 25, 1600, 1200, &err) && vx::termstart(&err);
            termup = ok;
            if (ok) t.drainalways();
        }
        if (ok && p == wincon) ok = winup = vx::winconstart(&err);
        static const char* const display[] = {"none", "terminal", "sixel", "window", "window"};
        ok = ok && vx::displaysetup(display[p], nullptr, &err);
        if (!ok) state.SkipWithError(err.c_str());
        vx::liveasked.fresh = true;
        return ok;
    }
    // A key as a person types it. A letter or a cursor key.
    void xtype(const char* keys) {
        if (xd == nullptr) xd = XOpenDisplay(nullptr);
        const unsigned long w = vx::windowxid();
        if (xd == nullptr || w == 0) return;
        for (const char* k = keys; *k != 0; ++k) {
            char name[2] = {*k, 0};
            XKeyEvent e{};
            e.display = xd;
            e.window = w;
            e.root = DefaultRootWindow(xd);
            e.time = CurrentTime;
            e.same_screen = True;
            e.keycode = XKeysymToKeycode(xd, XStringToKeysym(*k == ' ' ? "space" : name));
            for (int type : {KeyPress, KeyRelease}) {
                e.type = type;
                XEvent ev{};
                ev.xkey = e;
                XSendEvent(xd, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
            }
        }
        XFlush(xd);
    }
    void type(const char* keys) {
        if (intowindow) {
            xtype(keys);
            return;
        }
        if (p != wincon) {
            if (write(t.master, keys, std::strlen(keys)) < 0) std::perror("write");
            return;
        }
        for (const char* k = keys; *k != 0; ++k) {
            SDL_Event ev{};
            if (*k == '\033' && k[1] == '[') {
                // The cursor keys the runs use: ESC [ C, ESC [ D.
                ev.type = SDL_KEYDOWN;
                ev.key.state = SDL_PRESSED;
                ev.key.keysym.sym = k[2] == 'C' ? SDLK_RIGHT : SDLK_LEFT;
                SDL_PushEvent(&ev);
                k += 2;
                continue;
            }
            ev.type = SDL_TEXTINPUT;
            ev.text.text[0] = *k;
            SDL_PushEvent(&ev);
        }
    }
    void stop() {
        intowindow = false;
        if (xd != nullptr) XCloseDisplay(xd);
        xd = nullptr;
        if (termup) vx::termstop();
        termup = false;
        if (winup) vx::winconstop();
        winup = false;
        if (t.master >= 0) t.close();
        std::string err;
        vx::displaysetup("none", nullptr, &err);
    }
};
screen scr;
// The round (VELLOX_BENCH_ROUND): the typists' pauses differ from round to
// round.
unsigned benchround = 0;

// Every run reports the same counters, a failed one too, so that they share
// one table.
void nocounters(benchmark::State& state) {
    for (const char* c :
         {"measured", "limit", "lost", "sweeps", "minms", "medianms", "maxms", "wakeups", "allocs"})
        state.counters[c] = 0;
}

// ---- the hooks -------------------------------------------------------------------

// Added before the screen starts; once the picture is up it adds the probe,
// which then runs after the graphics' own hook at every wait.
void (*probe)() = nullptr;
bool probeadded = false;
void starter() {
    if (probeadded || !vx::graphopen() || probe == nullptr) return;
    probeadded = true;
    vx::addwaithook(probe);
}
void hooks(void (*p)()) {
    probe = p;
    probeadded = false;
    vx::addwaithook(starter, 20);
}
void unhook() {
    vx::removewaithook(starter);
    if (probe != nullptr) vx::removewaithook(probe);
    probe = nullptr;
}

// What ended a run otherwise than by its last key, or "".
std::string failure(int status) {
    if (status != 0) return "the screen ended with status " + std::to_string(status);
    if (const char* why = vx::simdeparturereport()) return why;
    return "";
}

// ---- the rate --------------------------------------------------------------------

using vxbench::laterms;  // the floor of a later sweep (bench/floor.h)

double sweepseconds() {
    const char* s = std::getenv("VELLOX_SWEEP_SECONDS");
    const double v = s != nullptr ? std::atof(s) : 0;
    return v > 0 ? v : 9;
}

struct ratenotes {
    long want = 0;
    std::vector<uint64_t> shownat;  // the start pulse's end of each sweep shown
    long lastseen = 0;
    bool typed = false;
} rate;

void rateprobe() {
    if (vx::livetaken != rate.lastseen) {
        rate.lastseen = vx::livetaken;
        rate.shownat.push_back(vx::simsweepstart());
    }
    if (!rate.typed && long(rate.shownat.size()) >= rate.want) {
        rate.typed = true;
        scr.type("q");
    }
}

// The unit's rule: it forgives the process's pauses, or overruns as a real
// unit does; and then with the captures at a real-time priority
// (VELLOX_REALTIME), which is how a real unit is run at the shortest periods.
enum pauses : int { forgive, overrun, overrunrealtime };
const char* const pausesname[] = {"forgive", "overrun", "realtime"};

void liverate(benchmark::State& state, int period, int p, int rule) {
    nocounters(state);
    for (auto _ : state) {
        if (!scr.start(state, p, rule == forgive ? "" : "pauses=overrun")) return;
        vx::userealtime(rule == overrunrealtime);
        if (const char* why = vx::realtimerefusal()) {
            vx::userealtime(false);
            state.SkipWithError(why);
            scr.stop();
            return;
        }
        vx::liveasked.mode = true;
        vx::livemode = vx::livefree;
        vx::liveasked.period = true;
        vx::period = int16_t(period);
        rate = ratenotes{};
        rate.want = 2 + long(sweepseconds() * 1000 / laterms(period) + 0.999);
        rate.shownat.reserve(size_t(rate.want) + 8);
        hooks(rateprobe);
        const auto t0 = nowns();
        const int status = vx::live();
        const auto t1 = nowns();
        unhook();
        const long lost = vx::livelost;
        const char* refused = vx::realtimerefusal();
        vx::userealtime(false);
        scr.stop();
        if (refused != nullptr) {
            state.SkipWithError(refused);
            return;
        }
        state.SetIterationTime(double(t1 - t0) * 1e-9);
        std::string why = failure(status);
        if (why.empty() && long(rate.shownat.size()) < rate.want)
            why = "ended after " + std::to_string(rate.shownat.size()) + " sweeps shown";
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            return;
        }
        const size_t n = rate.shownat.size();
        const double span = double(rate.shownat[n - 1] - rate.shownat[1]) / 1e6;
        state.counters["measured"] = double(n - 2) / span;
        state.counters["limit"] = 1000.0 / laterms(period);
        state.counters["lost"] = double(lost);
        state.counters["sweeps"] = double(n);
    }
}

// ---- a key to the picture --------------------------------------------------------

// The key typed and its answer: the text the row shows when the key has
// been acted on and presented.
struct keynotes {
    std::atomic<int64_t> typedns{0};
    std::atomic<int64_t> seenns{0};
    std::string want;  // in the row, the change
    vx::rowplace where = vx::rowplace::bar;
    int line = 0;
    bool armed = false;
} keys;

void keyprobe() {
    if (vx::lookwithoutwait() || keys.seenns.load() != 0 || keys.typedns.load() == 0) return;
    if (std::strstr(vx::graphrowline(keys.where, keys.line), keys.want.c_str()) != nullptr)
        keys.seenns.store(nowns());
}

struct presses {
    std::vector<double> ms;
    std::string why;
};

// The typist: each key typed once the answer to the one before was seen,
// after a pause of its own; then q.
void typist(presses* out, int count, bool setting, int seed) {
    std::mt19937 rng{unsigned(seed)};
    std::uniform_int_distribution<int> pause(50, setting ? 400 : 120);
    // The screen's first picture, and (stopped) its stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(setting ? 1500 : 1200));
    int t1 = 160;
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(rng)));
        keys.typedns.store(0);
        const char* key;
        if (setting) {
            // Right to 125 us (5.00 ms a division), Left back to 100 (4.00).
            key = i % 2 == 0 ? "\033[C" : "\033[D";
            keys.want = i % 2 == 0 ? " 5.00 ms/div" : " 4.00 ms/div";
        } else {
            // t1 a sample right: its time in the first readouts' line.
            key = "l";
            ++t1;
            char t[32];
            std::snprintf(t, sizeof t, "t1 %+.1f ms", (t1 - 318) * 0.1);
            keys.want = t;
        }
        keys.seenns.store(0);
        keys.typedns.store(nowns());
        scr.type(key);
        const int64_t giveup = nowns() + int64_t(3e9);
        while (keys.seenns.load() == 0 && nowns() < giveup)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (keys.seenns.load() == 0) {
            out->why = "no answer to key " + std::to_string(i + 1) + " (\"" + keys.want + "\")";
            break;
        }
        out->ms.push_back(double(keys.seenns.load() - keys.typedns.load()) / 1e6);
    }
    keys.typedns.store(0);
    scr.type("q");
}

void counters(benchmark::State& state, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    state.counters["minms"] = ms.empty() ? 0 : ms.front();
    state.counters["medianms"] = ms.empty() ? 0 : ms[ms.size() / 2];
    state.counters["maxms"] = ms.empty() ? 0 : ms.back();
}

void keysetting(benchmark::State& state, int p) {
    nocounters(state);
    for (auto _ : state) {
        if (!scr.start(state, p, "")) return;
        vx::liveasked.mode = true;
        vx::livemode = vx::livefree;
        keys.where = vx::rowplace::bar;
        keys.line = 0;
        keys.typedns = 0;
        hooks(keyprobe);
        presses got;
        std::thread t(typist, &got, 20, true, int(benchround));
        const auto t0 = nowns();
        const int status = vx::live();
        const auto t1 = nowns();
        t.join();
        unhook();
        scr.stop();
        state.SetIterationTime(double(t1 - t0) * 1e-9);
        std::string why = got.why.empty() ? failure(status) : got.why;
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            return;
        }
        counters(state, got.ms);
        // One sweep at 100 us and 20 ms.
        state.counters["limit"] = laterms(100) + 20;
    }
}

void keycursor(benchmark::State& state, int p, bool intowindow) {
    nocounters(state);
    for (auto _ : state) {
        if (!scr.start(state, p, "")) return;
        scr.intowindow = intowindow;
        keys.where = vx::rowplace::foot;
        keys.line = 0;
        keys.typedns = 0;
        hooks(keyprobe);
        presses got;
        // Stopped, with the cursors on, once the first sweep is shown.
        std::thread stopper([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            scr.type(" c");
        });
        std::thread t(typist, &got, 40, false, int(benchround) + 1000);
        const auto t0 = nowns();
        const int status = vx::live();
        const auto t1 = nowns();
        stopper.join();
        t.join();
        unhook();
        scr.stop();
        state.SetIterationTime(double(t1 - t0) * 1e-9);
        std::string why = got.why.empty() ? failure(status) : got.why;
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            return;
        }
        counters(state, got.ms);
    }
}

// ---- stopped and idle ---------------------------------------------------------------

// The context switches of a thread: every wake-up of a sleeping thread is one.
long switches(long tid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/status", tid);
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) return -1;
    char line[256];
    long n = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        long v = 0;
        if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &v) == 1 ||
            std::sscanf(line, "nonvoluntary_ctxt_switches: %ld", &v) == 1)
            n += v;
    }
    std::fclose(f);
    return n;
}

void idle(benchmark::State& state, int p) {
    nocounters(state);
    for (auto _ : state) {
        if (!scr.start(state, p, "")) return;
        const long main = long(syscall(SYS_gettid));
        double perse = -1;
        std::thread t([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            scr.type(" ");  // stopped
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            const long a = switches(main);
            std::this_thread::sleep_for(std::chrono::milliseconds(4000));
            const long b = switches(main);
            if (a >= 0 && b >= 0) perse = double(b - a) / 4.0;
            scr.type("q");
        });
        const auto t0 = nowns();
        const int status = vx::live();
        const auto t1 = nowns();
        t.join();
        scr.stop();
        state.SetIterationTime(double(t1 - t0) * 1e-9);
        std::string why = failure(status);
        if (why.empty() && perse < 0) why = "the thread's context switches cannot be read";
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            return;
        }
        state.counters["wakeups"] = perse;
    }
}

// ---- the screen's own work after a sweep ------------------------------------------

void refresh(benchmark::State& state) {
    nocounters(state);
    const bool gated = state.range(0) != 0;
    vxtest::fresh();
    std::string err;
    if (!vx::simconfigure("clock=virtual", &err) || !vx::displaysetup("none", nullptr, &err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    vx::makelookup();
    vx::channels = 1;
    int gd = 9, gm = 2;
    vx::graphkeeprows(vx::graphbarmaxlines, vx::graphfootmaxlines);
    vx::initgraph(&gd, &gm, "");
    vx::livetime.open();
    // A two-channel sweep shown, cursors on, the level cursors on channel 2.
    if (vx::livefrom->take() != vx::takenew) {
        state.SkipWithError("no sweep");
        return;
    }
    vx::livetime.draw();
    vx::livecur.on = true;
    vx::livecur.vch = 1;
    vx::livecur.gate = gated;
    vx::liverefresh();
    long allocs = 0;
    for (auto _ : state) {
        // Each sweep draws the frame again, so the frame as shown is made
        // again from it.
        vx::putpixel(0, 479, 1);
        allocations = 0;
        allocarmed = true;
        vx::liverefresh();
        benchmark::DoNotOptimize(vx::graphshownframe());
        benchmark::DoNotOptimize(vx::graphshownkinds());
        benchmark::DoNotOptimize(vx::graphshowntextcount());
        allocarmed = false;
        allocs += allocations;
    }
    state.counters["allocs"] = double(allocs) / double(state.iterations() ? state.iterations() : 1);
    vx::closegraph();
}

// ---- the cells -------------------------------------------------------------------

struct cell {
    std::string name;
    std::function<void(benchmark::State&)> run;
};

std::vector<cell> cells(unsigned round) {
    std::vector<cell> all;
    for (int period : {20, 100})
        for (int p = 0; p < presenters; ++p)
            for (int rule : {forgive, overrun, overrunrealtime}) {
                // A real-time priority matters at the shortest period only.
                if (rule == overrunrealtime && period != 20) continue;
                all.push_back({"liverate/" + std::to_string(period) + "/" + presentername[p] + "/" +
                                   pausesname[rule],
                               [=](benchmark::State& s) { liverate(s, period, p, rule); }});
            }
    for (int p : {braille, sixel, window, wincon}) {
        all.push_back({std::string("keysetting/") + presentername[p],
                       [=](benchmark::State& s) { keysetting(s, p); }});
        all.push_back({std::string("keycursor/") + presentername[p],
                       [=](benchmark::State& s) { keycursor(s, p, false); }});
        all.push_back(
            {std::string("idle/") + presentername[p], [=](benchmark::State& s) { idle(s, p); }});
    }
    // The window beside the terminal console, its keys typed into the window.
    all.push_back(
        {"keycursor/windowkeys", [](benchmark::State& s) { keycursor(s, window, true); }});
    vxbench::shuffleforround(&all, round);
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    int lane = 0, lanes = 1;
    unsigned round = 0;
    if (!vxbench::benchlane("live_bench", &lane, &lanes, &round)) return 2;
    benchround = round;
    const std::vector<cell> all = cells(round);
    for (size_t i = size_t(lane); i < all.size(); i += size_t(lanes)) {
        const cell& c = all[i];
        benchmark::RegisterBenchmark(c.name.c_str(), c.run)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    // The screen's own work, in the first lane only: short and timed alone.
    if (lane == 0)
        for (int gated : {0, 1})
            benchmark::RegisterBenchmark("refresh", refresh)
                ->Arg(gated)
                ->Repetitions(1)
                ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
