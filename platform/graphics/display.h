// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The display's choices from the environment: which presenter shows the
// frame (VELLOX_DISPLAY), where the completed sweeps are saved as pictures
// (VELLOX_SNAPSHOT), and the strip of measurements beside the picture
// (VELLOX_MEASURE, VELLOX_MEASURE_STATS).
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

// The strip beside the picture (graph.h, graphstripset) as the start chose it
// from VELLOX_MEASURE and VELLOX_MEASURE_STATS (platform/start/words.h):
// rows, the text rows every picture keeps for it below the frame (at most
// graphstripmaxlines; 0 hides it, and every picture is the frame alone, as the
// original's); values, the list of values as the user wrote it (copied;
// nullptr as ""), which the scope reads back (graphstripchoice); stats,
// whether the strip shows their statistics. False, and nothing changed,
// for a list longer than the copy holds.
bool stripsetup(int rows, const char* values, bool stats);
// Whether the strip is shown, and the rows it keeps (3 after a fresh
// start, the default strip's).
bool stripshown();
int striprows();

}  // namespace vx
