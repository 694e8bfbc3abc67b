// The platform clock and the wait hooks. The virtual clock makes every
// bounded wait exact and instant in tests.
#include "platform/process/clock.h"

#include <chrono>
#include <thread>

#include "platform/process/fresh.h"
#include "platform/process/registry.h"
#include "platform/process/signals.h"

namespace vx {

namespace {

using steady = std::chrono::steady_clock;

const steady::time_point epoch = steady::now();
bool isvirtual = false;
uint64_t virtualus = 0;
void (*hooks[waithookmax])() = {};
int turns[waithookmax] = {};
int nhooks = 0;
bool inhook = false;

uint64_t realus() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(steady::now() - epoch).count());
}

// A long real wait is cut into turns of this length so that the window
// presenter keeps running and a signal is acted on soon.
constexpr uint64_t turnus = 20000;

}  // namespace

uint64_t nowus() { return isvirtual ? virtualus : realus(); }

void usevirtualclock(bool on) {
    isvirtual = on;
    if (on) virtualus = 0;
}

bool virtualclock() { return isvirtual; }

void advanceus(uint64_t us) {
    if (isvirtual) virtualus += us;
}

void addwaithook(void (*hook)(), int turnms) {
    for (int i = 0; i < nhooks; ++i)
        if (hooks[i] == hook) return;
    if (nhooks == waithookmax) registryfull("wait hooks", waithookmax);
    turns[nhooks] = turnms;
    hooks[nhooks++] = hook;
}

int waithookturn() {
    int ms = -1;
    for (int i = 0; i < nhooks; ++i)
        if (turns[i] >= 0 && (ms < 0 || turns[i] < ms)) ms = turns[i];
    return ms;
}

void removewaithook(void (*hook)()) {
    for (int i = 0; i < nhooks; ++i) {
        if (hooks[i] != hook) continue;
        for (int j = i + 1; j < nhooks; ++j) {
            hooks[j - 1] = hooks[j];
            turns[j - 1] = turns[j];
        }
        --nhooks;
        return;
    }
}

void clearwaithooks() { nhooks = 0; }

bool looking = false;

void runlookhooks() {
    bool was = looking;
    looking = true;
    try {
        runwaithooks();
    } catch (...) {
        looking = was;
        throw;
    }
    looking = was;
}

bool lookingonly() { return looking; }

void runwaithooks() {
    checksignals();
    // A hook may itself look at the keyboard; never re-enter the hooks.
    if (!inhook) {
        inhook = true;
        try {
            // A hook may remove itself (the graphics closing on a signal).
            for (int i = 0; i < nhooks; ++i) hooks[i]();
        } catch (...) {
            inhook = false;
            throw;
        }
        inhook = false;
    }
    checksignals();
}

void delay(int ms) {
    if (ms < 0) ms = 0;
    uint64_t span = static_cast<uint64_t>(ms) * 1000;
    // The wait counts from its call: what the hooks do (presenting the
    // sweep just drawn, during the next start pulse) is part of it, not
    // added to it.
    uint64_t deadline = nowus() + span;
    runwaithooks();
    if (isvirtual) {
        if (virtualus < deadline) virtualus = deadline;
        return;
    }
    for (;;) {
        uint64_t now = realus();
        if (now >= deadline) break;
        uint64_t step = deadline - now < turnus ? deadline - now : turnus;
        std::this_thread::sleep_for(std::chrono::microseconds(step));
        if (realus() < deadline) runwaithooks();
    }
    checksignals();
}

namespace {

// The real clock, no hooks.
void resetclock() {
    isvirtual = false;
    virtualus = 0;
    nhooks = 0;
    inhook = false;
}

[[maybe_unused]] const bool fresh = onfresh(freshstage::process, "clock", resetclock);

}  // namespace

}  // namespace vx
