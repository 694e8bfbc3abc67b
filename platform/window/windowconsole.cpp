// SPDX-License-Identifier: GPL-3.0-or-later
// The window console: the screen model drawn into the window with the 8 x 16
// font and a blinking cursor, the window's keys fed to the key queue, and
// the window handed to the scope's frame between initgraph and closegraph.
// The window is drawn again only when the screen model changed, the cursor
// blinked or the window was exposed.
#include "platform/window/windowconsole.h"

#include <chrono>
#include <csignal>
#include <cstdio>

#include "platform/console/keyboard.h"
#include "platform/console/screen.h"
#include "platform/graphics/textscreen.h"
#include "platform/process/clock.h"
#include "platform/process/exit.h"
#include "platform/process/fresh.h"
#include "platform/process/signals.h"
#include "platform/window/window.h"

namespace vx {

namespace {

bool active = false;
bool graphshown = false;
bool toldgone = false;
uint8_t textframe[graphheight][graphwidth];
uint64_t drawngen = 0;  // 0: the text is not on the window
bool drawnon = false;

// The PC's cursor blinks with the display's frames, 16 on and 16 off at
// 70 Hz: about 230 ms each way. The machine's clock, not the program's:
// with the virtual clock the program's time stands still between delays,
// and the cursor must blink all the same.
constexpr int blinkms = 230;

int64_t sincestartms() {
    using namespace std::chrono;
    static const auto t0 = steady_clock::now();
    return duration_cast<milliseconds>(steady_clock::now() - t0).count();
}

bool blinkon() { return (sincestartms() / blinkms) % 2 == 0; }

int tonextblink() { return int(blinkms - sincestartms() % blinkms); }

void draw() {
    if (!active || graphshown) return;
    const bool on = blinkon();
    const uint64_t gen = scrgeneration();
    if (!windowstale() && gen == drawngen && on == drawnon) return;
    if (gen == drawngen && !windowstale()) {
        // Only the cursor blinked: one cell changes, and only its part of
        // the window is looked at.
        const int r = scrcursorrow(), c = scrcursorcol();
        if (c < scrcols) {
            drawcell(&textframe[0][0], r, c, scrline(r)[c], on);
            windowpaintpart(&textframe[0][0], nullptr, nullptr, c * fontwidth,
                            texttop + r * textfontheight, fontwidth, textfontheight);
        }
    } else {
        drawscreen(&textframe[0][0], on);
        // The rows beside the frame stay black under the text screen.
        windowpaint(&textframe[0][0], nullptr, nullptr);
    }
    drawngen = gen;
    drawnon = on;
}

// Closing the window is F10: the program ends, status 0, from any screen.
void closed() { exit(0); }

// The window's display server went away: the console's screen is gone, as
// a terminal that closed, and the program ends as after a hang-up (status
// 129, through the way out). Told once on standard error.
bool screengone() {
    if (!windowserverlost()) return false;
    if (!toldgone) {
        toldgone = true;
        std::fprintf(stderr, "vellox: %s\n", windowlostwhy().c_str());
    }
    recordsignal(SIGHUP);
    return true;
}

void pollnow() {
    windowevents();
    if (screengone()) return;
    draw();
}

// ms < 0: until an event; the cursor's next blink bounds it in any case.
void waitnow(int ms) {
    if (screengone()) return;
    const int blink = tonextblink();
    windowwait(ms >= 0 && ms < blink ? ms : blink);
    screengone();
}

// The key queue's backend while the window is the console.
const keysource windowkeys = {pollnow, waitnow, nullptr};

// Wherever the program waits, the window is kept up to date and its
// events (a close, an expose) are handled.
void drawhook() { pollnow(); }

}  // namespace

bool winconstart(std::string* err) {
    if (active) return true;
    if (!windowopen(err)) return false;
    windowonclose(closed);
    windowctrlc(true);
    active = true;
    graphshown = false;
    drawngen = 0;
    windowrepaint();
    setkeysource(&windowkeys);
    addwaithook(drawhook);
    draw();
    return true;
}

void winconstop() {
    if (!active) return;
    active = false;
    if (getkeysource() == &windowkeys) setkeysource(nullptr);
    removewaithook(drawhook);
    windowonclose(nullptr);
    windowctrlc(false);
    windowclose();
}

bool winconactive() { return active; }

void winconshowframe(bool on) {
    if (!active || on == graphshown) return;
    graphshown = on;
    drawngen = 0;
    windowrepaint();
    // Back from the frame, the text is on the window at once.
    if (!on) draw();
}

uint64_t winconshowngeneration() { return active && !graphshown ? drawngen : 0; }

namespace {

// A fresh start has no window console, and nothing told.
void resetwindowconsole() {
    winconstop();
    toldgone = false;
}

[[maybe_unused]] const bool fresh =
    onfresh(freshstage::platform, "windowconsole", resetwindowconsole);

}  // namespace

}  // namespace vx
