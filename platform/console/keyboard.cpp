// SPDX-License-Identifier: GPL-3.0-or-later
// The one key queue that kbhit, getch and bioskey read, whoever fills it:
// the terminal backend, the graphics window, or a test's script. Keys are
// kept as BIOS values (scan code * 256 + character code).
#include "platform/console/keyboard.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/console/console.h"
#include "platform/process/clock.h"
#include "platform/process/exit.h"
#include "platform/process/fresh.h"
#include "platform/process/signals.h"

namespace vx {

namespace {

struct key {
    uint64_t atus;  // invisible until the clock reaches it
    int value;
};

// As the PC's keyboard buffer: 15 keys wait at most, and one typed beyond
// is dropped. A longer queue only makes the program run on with keys the
// user typed long ago (500 of them hold the voltmeter for minutes). A line
// being read takes its own keys beyond them: its characters and its Enter.
constexpr int ringmax = keylinemax + 1 + keyqueuemax;
key ring[ringmax];
int head = 0;   // the oldest key
int count = 0;  // keys in the ring
// A typed line is being read and its Enter is not queued yet (then every
// key queued is the line's); the keys queued that are the line's, the
// oldest ones (0 outside a line read).
bool lineopen = false;
int linekeys = 0;
// getch gave 0 for a key without a character code; its scan code is due next.
int halfscan = -1;
// A timer's look that ends a search (keylookfinds).
bool lookfinds = false;
const keysource* source = nullptr;

// How long one turn of a wait for a timed key (tests) sleeps at most.
constexpr int turnms = 20;

// How long the backend may sleep: until a wait hook wants its next turn or a
// timed key falls due; -1 (until input or a signal) when neither, so a text
// screen with nothing happening does not wake at all.
int sleepms() {
    int ms = waithookturn();
    if (count > 0) {
        uint64_t now = nowus(), at = ring[head].atus;
        uint64_t due = at > now ? (at - now + 999) / 1000 : 0;
        if (ms < 0 || due < uint64_t(ms)) ms = int(due < uint64_t(turnms) ? due : turnms);
    }
    return ms;
}

bool visible() { return count > 0 && ring[head].atus <= nowus(); }

// What ends a typed line, as the line reader sees it.
bool endsline(int value) {
    int c = value & 0xff;
    return c == '\r' || c == '\n';
}

// Brings the backend up to date: signals acted on, the screen drawn before
// anything waits, ready terminal keys moved into the queue.
void feed() {
    checksignals();
    if (source != nullptr && source->poll != nullptr) source->poll();
    // The backend may have found the terminal gone.
    checksignals();
}

[[noreturn]] void dry() {
    if (source != nullptr && source->dry != nullptr) source->dry();
    std::fputs("vellox: no keyboard to wait for\n", stderr);
    exit(1);
}

// Waits until a key is visible and returns it without removing it.
int waitkey() {
    for (;;) {
        feed();
        runwaithooks();
        if (visible()) return ring[head].value;
        if (source != nullptr && source->wait != nullptr) {
            source->wait(sleepms());
            continue;
        }
        // Nothing else can ever deliver a key here: end instead of hanging.
        if (count == 0) dry();
        uint64_t at = ring[head].atus;
        uint64_t now = nowus();
        if (virtualclock()) {
            advanceus(at - now);
        } else {
            uint64_t step = at - now < turnms * 1000u ? at - now : turnms * 1000u;
            std::this_thread::sleep_for(std::chrono::microseconds(step));
        }
    }
}

int takekey() {
    int v = waitkey();
    head = (head + 1) % ringmax;
    --count;
    if (linekeys > 0) --linekeys;
    return v;
}

}  // namespace

void keypush(int biosvalue) { keypushat(0, biosvalue); }

bool keypushat(uint64_t atus, int biosvalue) {
    // 0 means "no key" to bioskey(1); nothing wider than 16 bits exists.
    if (biosvalue <= 0 || biosvalue > 0xffff) return true;
    if (lineopen) {
        // A paste at the prompt comes in one read of the terminal: the line
        // keeps its characters and its Enter, not only the first 15 keys.
        const bool enter = endsline(biosvalue);
        if (linekeys >= (enter ? keylinemax + 1 : keylinemax)) return false;
        ++linekeys;
        if (enter) lineopen = false;
    } else if (count - linekeys >= keyqueuemax) {
        return false;
    }
    ring[(head + count) % ringmax] = {atus, biosvalue};
    ++count;
    return true;
}

void keylinebegin() {
    // Keys typed ahead of the prompt: those up to the first Enter are the
    // line's; without one, the line is still open.
    linekeys = count;
    lineopen = true;
    for (int i = 0; i < count; ++i) {
        if (endsline(ring[(head + i) % ringmax].value)) {
            linekeys = i + 1;
            lineopen = false;
            break;
        }
    }
}

void keylineend() {
    lineopen = false;
    linekeys = 0;
    if (count > keyqueuemax) count = keyqueuemax;
}

void keyreset() {
    head = 0;
    count = 0;
    halfscan = -1;
    keylineend();
}

int keycount() { return count + (halfscan >= 0 ? 1 : 0); }

void setkeysource(const keysource* src) { source = src; }
const keysource* getkeysource() { return source; }

int getch() {
    if (halfscan >= 0) {
        feed();
        runwaithooks();
        int scan = halfscan;
        halfscan = -1;
        return scan;
    }
    int v = takekey();
    int c = v & 0xff;
    if (c == 0) halfscan = (v >> 8) & 0xff;
    return c;
}

int getkey() {
    int c = getch();
    if (c == 0) getch();
    return c;
}

int kbhit() {
    feed();
    runlookhooks();
    return halfscan >= 0 || visible() || lookfinds ? 1 : 0;
}

void keylookfinds(bool on) { lookfinds = on; }

int bioskey(int cmd) {
    if (cmd == 0) return takekey();
    feed();
    runlookhooks();
    if (cmd == 1) return visible() ? ring[head].value : 0;
    // Command 2 (shift flags) and the rest: no modifier is ever held.
    return 0;
}

namespace {

// An empty queue and no backend.
void resetkeys() {
    keyreset();
    lookfinds = false;
    setkeysource(nullptr);
}

[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "keyboard", resetkeys);

}  // namespace

}  // namespace vx
