// SPDX-License-Identifier: GPL-3.0-or-later
// The scope's presenter in the window: the frame as shown, and beside it the
// rows of text (a screen's bar above, the strip and a screen's foot below)
// drawn in the 8 x 16 font.
#include "platform/window/windowpresent.h"

#include <string>

#include "platform/graphics/present.h"
#include "platform/graphics/textscreen.h"
#include "platform/process/clock.h"
#include "platform/window/window.h"
#include "platform/window/windowconsole.h"

namespace vx {

namespace {

bool start(std::string* err) {
    if (winconactive()) {
        winconshowframe(true);
        return true;
    }
    if (!windowreachable()) {
        *err = "no display server (DISPLAY unset)";
        return false;
    }
    if (!windowopen(err)) return false;
    windowonclose(nullptr);
    // The terminal's key wait wakes for the window's events too, so that a
    // key typed in the window is taken at once.
    setwakeinput(windowconnection);
    return true;
}

bool pump() {
    windowevents();
    // The display server went away under the window: the scope ends with
    // the reason; in the window console, the console itself ends.
    if (windowserverlost() && !winconactive()) {
        presenterlost(windowlostwhy());
        return false;
    }
    return windowstale();
}

void show(const uint8_t* frame) {
    // The rows beside the frame, drawn again with every picture (a few
    // dozen characters); the window sends only the tiles that changed.
    static uint8_t above[barmaxheight * graphwidth];
    static uint8_t below[belowmaxheight * graphwidth];
    drawbar(above);
    drawbelow(below);
    windowpaint(frame, above, below);
}

void stop() {
    if (winconactive()) {
        winconshowframe(false);
        return;
    }
    setwakeinput(nullptr);
    windowclose();
}

}  // namespace

const presenter windowpresenter = {"window", start, show, pump, stop};

}  // namespace vx
