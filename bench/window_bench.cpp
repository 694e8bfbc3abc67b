// SPDX-License-Identifier: GPL-3.0-or-later
// The window console: from a key event to the changed screen presented.
//
// The menu runs pass by pass in the window (menupass: clear, print, wait for
// a key, act on it). A second thread, while the menu sleeps in its key wait,
// puts an F2 key-down event into SDL's queue, as the X server's key press
// arrives there, and notes the time. The menu wakes, takes the key, steps
// the mode, prints the menu again and presents it; a wait hook added after
// the console's own notes the time when the window shows the new screen
// (SDL has sent it to the X server and waited for it there). Needs a display
// server (run.sh starts Xvfb); without one it is skipped.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "panel/menu.h"
#include "platform/console/screen.h"
#include "platform/process/clock.h"
#include "platform/window/windowconsole.h"
#include "tests/support/fresh.h"

namespace {

using clock_ = std::chrono::steady_clock;

std::atomic<int64_t> pushedns{0};  // when the typist's key went in
// The main thread's record of the key taken last: when it went in, the
// screen shown then, and when the changed screen was shown (0: not yet).
int64_t takenns = 0;
uint64_t genattake = 0;
int64_t shownns = 0;

int64_t nowns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(clock_::now().time_since_epoch())
        .count();
}

// Runs wherever the menu waits, after the console has drawn and presented.
void watch() {
    if (takenns == 0 || shownns != 0) return;
    if (vx::scrgeneration() != genattake && vx::winconshowngeneration() == vx::scrgeneration())
        shownns = nowns();
}

// One menu pass with F2 typed while it sleeps in its key wait; the pass
// presents the answer to the key before, then takes this one.
void passwithkey() {
    std::thread typist([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        SDL_Event ev{};
        ev.type = SDL_KEYDOWN;
        ev.key.state = SDL_PRESSED;
        ev.key.keysym.sym = SDLK_F2;
        ev.key.keysym.scancode = SDL_SCANCODE_F2;
        pushedns.store(nowns());
        SDL_PushEvent(&ev);
    });
    vx::menupass();
    typist.join();
}

void keytoscreen(benchmark::State& state) {
    vxtest::fresh();
    std::string err;
    if (!vx::winconstart(&err)) {
        state.SkipWithError(("no window: " + err).c_str());
        return;
    }
    vx::addwaithook(watch);
    std::vector<double> ms;
    passwithkey();
    for (auto _ : state) {
        (void)_;
        takenns = pushedns.load();
        genattake = vx::scrgeneration();
        shownns = 0;
        passwithkey();
        if (shownns == 0) {
            state.SkipWithError("the answer to a key was not seen presented");
            break;
        }
        double t = double(shownns - takenns) / 1e6;
        ms.push_back(t);
        state.SetIterationTime(t / 1e3);
    }
    vx::removewaithook(watch);
    vx::winconstop();
    if (!ms.empty()) {
        std::sort(ms.begin(), ms.end());
        state.counters["minms"] = ms.front();
        state.counters["medianms"] = ms[ms.size() / 2];
        state.counters["maxms"] = ms.back();
    }
}
BENCHMARK(keytoscreen)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
