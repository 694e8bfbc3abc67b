// SPDX-License-Identifier: GPL-3.0-or-later
// The mouse over the picture: the events a presenter gives, in the frame's
// coordinates, queued for the screen that takes them, each with the key
// that wakes a key wait.
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/graphics/frame.h"
#include "platform/graphics/graph.h"
#include "platform/graphics/surface.h"
#include "platform/process/fresh.h"

namespace vx {

namespace {

// A person's clicks and drags between two looks of the screen; the drags
// of a quick pointer are folded into one.
constexpr int queuemax = 32;
graphmouse queue[queuemax];
int head = 0, count = 0;
bool taken = false;

}  // namespace

void graphmousetake(bool on) {
    taken = on;
    if (!on) head = count = 0;
}

bool graphmousewanted() { return taken; }

void graphmousepush(const graphmouse& ev) {
    if (!taken) return;
    if (count > 0 && ev.what == mousedrag &&
        queue[(head + count - 1) % queuemax].what == mousedrag) {
        queue[(head + count - 1) % queuemax] = ev;
        return;
    }
    if (count == queuemax) {
        head = (head + 1) % queuemax;
        --count;
    }
    queue[(head + count) % queuemax] = ev;
    ++count;
    // The queue holds the event; the key only wakes whoever waits for one
    // (when the key queue is full the screen finds the event at its next
    // look all the same).
    keypush(kmouse);
}

bool graphmousenext(graphmouse* ev) {
    if (count == 0) return false;
    *ev = queue[head];
    head = (head + 1) % queuemax;
    --count;
    return true;
}

void mouseblank() { graphmousetake(false); }

namespace {

[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "mouse", mouseblank);

}  // namespace

}  // namespace vx
