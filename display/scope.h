// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The oscilloscope screen.
#include <cstdint>

namespace vx {

// The display copy of the last sweep; column x shows buf[x] (640 used).
extern uint8_t buf[1024];

// Runs the scope screen until a key (or after a single sweep). 0, or -1
// after a link timeout. Returns with the display in text mode.
int16_t scope();

// The scope's picture as scope() draws it, for a screen that shows the same
// sweeps: the first picture (cleared, the title, the status line in lower
// case, the grid); the status line again, in capitals (the range or a
// setting changed); the sweep in buf, one dot a sample, the plot area
// cleared and its grid drawn again first when clear.
void scopeopen();
void scopestatus();
void scopetrace(bool clear);

// Trigger threshold of a level: 2..253, or -1 for free run.
int16_t trigthreshold(int16_t mode, float level, float range);

// Capture counts of a trigger position: pre = 80 * pos + 1, post = 641 - pre.
void trigcounts(int16_t pos, int16_t* before, int16_t* after);

// Clears the display copy (start-of-run state).
void resetscope();

}  // namespace vx
