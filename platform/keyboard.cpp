// The one key queue that kbhit, getch and bioskey read, whoever fills it:
// the terminal backend, the graphics window, or a test's script. Keys are
// kept as BIOS values (scan code * 256 + character code).
#include "platform/keyboard.h"

#include <chrono>
#include <deque>
#include <thread>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "platform/scripted.h"
#include "platform/terminal.h"

namespace vx {

namespace {

struct key {
    uint64_t atus;  // invisible until the clock reaches it
    int value;
};

std::deque<key> queue;
// getch gave 0 for a key without a character code; its scan code is due next.
int halfscan = -1;
conmode mode = conmode::none;

// How long one turn of a blocking terminal wait sleeps: short enough for the
// window presenter to stay smooth, long enough for an idle CPU.
constexpr int turnms = 20;

bool visible() { return !queue.empty() && queue.front().atus <= nowus(); }

// Brings the backend up to date: signals acted on, the screen drawn before
// anything waits, ready terminal keys moved into the queue.
void feed() {
    checksignals();
    if (mode == conmode::terminal && termactive()) {
        termdraw();
        termpoll();
    }
}

// Waits until a key is visible and returns it without removing it.
int waitkey() {
    for (;;) {
        feed();
        runwaithook();
        if (visible()) return queue.front().value;
        if (mode == conmode::terminal && termactive()) {
            termwait(turnms);
            continue;
        }
        // Nothing else can ever deliver a key here: end instead of hanging.
        if (queue.empty()) throw outofkeys{};
        uint64_t at = queue.front().atus;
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
    queue.pop_front();
    return v;
}

}  // namespace

void keypush(int biosvalue) { keypushat(0, biosvalue); }

void keypushat(uint64_t atus, int biosvalue) {
    // 0 means "no key" to bioskey(1); nothing wider than 16 bits exists.
    if (biosvalue <= 0 || biosvalue > 0xffff) return;
    queue.push_back({atus, biosvalue});
}

void keyreset() {
    queue.clear();
    halfscan = -1;
}

int keycount() { return static_cast<int>(queue.size()) + (halfscan >= 0 ? 1 : 0); }

void setconmode(conmode m) { mode = m; }
conmode getconmode() { return mode; }

int getch() {
    if (halfscan >= 0) {
        feed();
        runwaithook();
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
    runwaithook();
    return halfscan >= 0 || visible() ? 1 : 0;
}

int bioskey(int cmd) {
    if (cmd == 0) return takekey();
    feed();
    runwaithook();
    if (cmd == 1) return visible() ? queue.front().value : 0;
    // Command 2 (shift flags) and the rest: no modifier is ever held.
    return 0;
}

}  // namespace vx
