// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The display's choices from the environment: which presenter shows the
// frame (VELLOX_DISPLAY), where the completed sweeps are saved as pictures
// (VELLOX_SNAPSHOT), and whether the strip of measurements is shown beside
// the picture (VELLOX_MEASURE).
#include <string>

namespace vx {

struct presenter;

// Chooses the presenter from VELLOX_DISPLAY (a presenter's name or "none";
// nullptr or "" for the first row that starts, in the order added) and the
// snapshot file from VELLOX_SNAPSHOT (nullptr for none), which
// snapshottarget must accept. Returns false with err naming the variable
// and the bad word or the reason; nothing changes then.
bool displaysetup(const char* display, const char* snapshot, std::string* err);

// True when the presenter was left to the table (VELLOX_DISPLAY unset):
// then a row that needs the terminal's word for it starts only with it.
bool displayautomatic();
// The row VELLOX_DISPLAY named, or nullptr (none, or automatic).
const presenter* displaychoice();

// The snapshot file chosen, or nullptr.
const char* snapshotfile();

// The strip beside the picture (graph.h, graphstripset) from VELLOX_MEASURE:
// "1", or nullptr or "" (unset), shows it; "0" hides it, and every picture
// is the frame alone, as the original's. Anything else is refused: false
// with err naming the variable and the bad word; nothing changes then.
bool stripsetup(const char* measure, std::string* err);
// Whether the strip is shown (on after a fresh start).
bool stripshown();

}  // namespace vx
