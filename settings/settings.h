// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The instrument's settings: one record of plain globals, alive for the whole
// run, read and written directly by every part of the program.
#include <cstdint>

namespace vx {

extern int16_t dataport;    // data register of the printer port
extern int16_t statusport;  // always dataport + 1
extern int16_t ch1color;    // colour numbers of the scope screen
extern int16_t ch2color;
extern int16_t gridcolor;
extern int16_t smode;      // 0 continuous, 1 single, 2 normal
extern int16_t channels;   // channels in use, less one
extern int16_t trigslope;  // 1 rising, 0 falling
extern int16_t trigpos;    // eighths of the trace width, 0..7
extern int16_t period;     // sample period, microseconds, 20..267
extern float voltrange;    // full-scale volts of the range code in force
extern float triglevel;    // trigger level, volts
extern float acqrate;      // samples per second, 1000000 / period

// Puts every setting back to its built-in default.
void resetsettings();

}  // namespace vx
