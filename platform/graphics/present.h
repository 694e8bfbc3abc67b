// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The presenters: every way the frame can reach a screen. Each device room
// (platform/window, platform/terminal/picture) defines its row; the start of
// the process adds them in the order an unset VELLOX_DISPLAY tries them.
// initgraph starts the chosen row, the wait hook pumps it and shows the
// frame when it changed, closegraph stops it (present.cpp). Each start
// either succeeds or leaves the reason in err.
#include <cstdint>
#include <string>

namespace vx {

struct presenter {
    const char* name;  // as VELLOX_DISPLAY names it
    bool (*start)(std::string* err);
    void (*show)(const uint8_t* frame);
    // Handles the device's events; true when the frame must be shown again
    // (the window was exposed, the terminal resized).
    bool (*pump)();
    void (*stop)();
    // How often pump must run while a key wait sleeps with the picture up
    // (a window's expose and close come as its events): every pumpms, or,
    // -1, only when the wait wakes anyway (a key, a signal, a resize), so a
    // picture left standing in a terminal wakes the process for nothing.
    int pumpms = 20;
};

// Called by the presenter at work, from its pump, when its device went
// away under the picture (the window's display server ended): it is
// stopped, nothing more is shown, graphresult() gives grnodisplay and
// grapherrormsg that code the presenter's name and why.
void presenterlost(const std::string& why);

// The rows, in the order added; at most presentermax. A row beyond them
// ends the program at start with a message naming the registry.
constexpr int presentermax = 4;
void addpresenter(const presenter* row);
int presentercount();
const presenter* presenterat(int i);
// The row named name, or nullptr.
const presenter* presenternamed(const char* name);

}  // namespace vx
