// SPDX-License-Identifier: GPL-3.0-or-later
// The platform clock and the wait hooks. The virtual clock makes every
// bounded wait exact and instant in tests.
#include "platform/process/clock.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/process/fresh.h"
#include "platform/process/realtime.h"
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
int (*inputfd)() = nullptr;
int (*wakefd)() = nullptr;

uint64_t machineus() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(steady::now() - epoch).count());
}

void machinesleep(uint64_t us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

// The machine's clock and sleep, or a test's.
uint64_t (*clocknow)() = machineus;
void (*clocksleep)(uint64_t us) = machinesleep;

uint64_t realus() { return clocknow(); }

// A long real wait is cut into turns of this length so that the window
// presenter keeps running and a signal is acted on soon.
constexpr uint64_t turnus = 20000;

// A sleep ends some time after it was asked to: the timer's slack and the
// scheduler's wake-up, from about 50 us on an idle machine to hundreds of
// them, a millisecond now and then, on a loaded one. A wait's last sleep is
// asked to end this much before its deadline and the rest is waited on the
// clock, so that the wait ends on time, never before. The margin follows
// the sleeps' lateness: up by a quarter of the difference after a later
// wake-up, down by a thirty-second after an earlier one, so that it settles
// where the time waited on the clock is about eight times what the wake-ups
// later than the margin still lose. Never more than marginmax (a sleep woken
// later than that is the machine taking the processor away, which no
// margin fixes) and never less than marginmin.
constexpr uint64_t marginmin = 50;
constexpr uint64_t marginmax = 1000;
constexpr uint64_t marginstart = 250;
uint64_t lateus = marginstart;

// Sleeps us microseconds and learns from how late the sleep woke.
void sleepnoting(uint64_t us) {
    uint64_t from = realus();
    clocksleep(us);
    uint64_t took = realus() - from;
    uint64_t late = took > us ? took - us : 0;
    if (late > marginmax) late = marginmax;
    if (late > lateus) lateus += (late - lateus + 3) / 4;
    else lateus -= (lateus - late) / 32;
}

// One turn of a long delay: asleep for us, or less when the input given by
// setwaitinput has something to read (true then). A descriptor that has hung
// up or failed reads as ready for ever: the turn then sleeps whole, and the
// hooks see the hang-up at its end.
bool sleepturn(uint64_t us) {
    const int fd = inputfd != nullptr && clocksleep == machinesleep ? inputfd() : -1;
    if (fd < 0) {
        sleepnoting(us);
        return false;
    }
    pollfd p = {fd, POLLIN, 0};
    const int r = poll(&p, 1, int(us / 1000));
    if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0) return true;
    // A signal ends the turn: it is acted on at the hooks.
    if (r < 0 && errno == EINTR) return false;
    // A descriptor that cannot tell: the turn asleep, so that the delay
    // never becomes a busy loop.
    if (r != 0) sleepnoting(us);
    return false;
}

}  // namespace

void setwaitinput(int (*fd)()) { inputfd = fd; }

void setwakeinput(int (*fd)()) { wakefd = fd; }

int wakeinput() { return wakefd != nullptr ? wakefd() : -1; }

uint64_t nowus() { return isvirtual ? virtualus : realus(); }

uint64_t wakemargin() { return lateus < marginmin ? marginmin : lateus; }

void setmachineclock(uint64_t (*now)(), void (*sleep)(uint64_t us)) {
    clocknow = now != nullptr ? now : machineus;
    clocksleep = sleep != nullptr ? sleep : machinesleep;
    lateus = marginstart;
}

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

bool lookwithoutwait() { return looking; }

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
        uint64_t rest = deadline - now, margin = wakemargin();
        if (rest > turnus + margin) {
            sleepturn(turnus);
            if (realus() < deadline) runwaithooks();
            continue;
        }
        // The last piece: asleep until just before the deadline, then on
        // the clock past it (the clock counts whole microseconds, and the
        // call fell somewhere in the one it began at). The hooks do not run
        // here: what they do would end the wait late. With real-time
        // captures asked for it runs at their priority: with every core
        // busy a wake-up at the normal one waits for a processor, and the
        // start pulse or the range read ends late.
        realtimeenter();
        if (rest > margin) sleepnoting(rest - margin);
        while (realus() <= deadline) {
        }
        realtimeleave();
        break;
    }
    checksignals();
}

namespace {

// The real clock, no hooks.
void resetclock() {
    isvirtual = false;
    virtualus = 0;
    clocknow = machineus;
    clocksleep = machinesleep;
    lateus = marginstart;
    nhooks = 0;
    inhook = false;
    inputfd = nullptr;
    wakefd = nullptr;
}

[[maybe_unused]] const bool fresh = onfresh(freshstage::process, "clock", resetclock);

}  // namespace

}  // namespace vx
