// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window console: the 80 x 25 text screen and the scope's 640 x 480
// frame in one SDL window, the keys typed in it going to the key queue as
// the terminal's do.
#include <cstdint>
#include <string>

namespace vx {

// Opens the window with the text screen and makes it the console: the key
// queue's backend, the text drawn wherever the program waits. Closing the
// window ends the program with status 0, from whatever screen. False with
// err when no display server answers or the window cannot open.
bool winconstart(std::string* err);
// Closes the window and gives the key queue back. Safe to call more than
// once and on the way out.
void winconstop();
bool winconactive();

// On while the window shows the scope's frame instead of the text screen
// (initgraph to closegraph); off draws the text again.
void winconshowframe(bool on);

// The screen model's generation that the window shows, 0 while it shows
// the frame (benchmarks: a key's answer has reached the screen).
uint64_t winconshowngeneration();

}  // namespace vx
