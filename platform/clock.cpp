// The platform clock, the wait hook, and the note a signal handler leaves.
// The virtual clock makes every bounded wait exact and instant in tests.
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "platform/screen.h"
#include "platform/terminal.h"

namespace vx {

namespace {

using steady = std::chrono::steady_clock;

const steady::time_point epoch = steady::now();
bool isvirtual = false;
uint64_t virtualus = 0;
void (*waithook)() = nullptr;
bool inhook = false;

// Written by signal handlers, so lock-free atomics only.
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free);
void (*sigaction_)(int) = nullptr;
int wakefd = -1;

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

void setwaithook(void (*hook)()) { waithook = hook; }

void runwaithook() {
    checksignals();
    // The presenter may itself look at the keyboard; never re-enter it.
    if (waithook != nullptr && !inhook) {
        inhook = true;
        try {
            waithook();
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
    if (termactive()) termdraw();
    runwaithook();
    if (isvirtual) {
        virtualus += span;
        return;
    }
    uint64_t deadline = realus() + span;
    for (;;) {
        uint64_t now = realus();
        if (now >= deadline) break;
        uint64_t step = deadline - now < turnus ? deadline - now : turnus;
        std::this_thread::sleep_for(std::chrono::microseconds(step));
        if (realus() < deadline) runwaithook();
    }
    checksignals();
}

// ---- signals --------------------------------------------------------------

void recordsignal(int sig) {
    int none = 0;
    // The first signal wins; a second one while cleaning up changes nothing.
    caught.compare_exchange_strong(none, sig);
}

int pendingsignal() { return caught.load(); }

void setsignalaction(void (*action)(int), int fd) {
    sigaction_ = action;
    wakefd = fd;
}

int signalwakefd() { return wakefd; }

void resetsignals() {
    caught.store(0);
    sigaction_ = nullptr;
    wakefd = -1;
}

void checksignals() {
    int sig = caught.load();
    if (sig == 0 || sigaction_ == nullptr) return;
    sigaction_(sig);
}

}  // namespace vx
