// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One fresh start for the whole program: every module that keeps state
// registers the function that puts it back to its start values, and
// freshstart() runs them all. The tests begin every case with it, so no case
// depends on what another left behind; the picture tool and the benchmarks
// begin with it too.
//
// A module registers from its own file, beside the state it owns:
//     const bool fresh = onfresh(freshstage::system, "capture", resetcapture);
// so whatever a program links is reset, and nothing it does not link is
// pulled in. The registry is constant-initialised, so registering from
// another file's static initialisation is safe in any order.

namespace vx {

// The order of a fresh start. Within one stage the order is unspecified.
enum class freshstage {
    process,   // clock, signals, the way out
    platform,  // console, graphics, the port's choice, the simulated unit
    devices,   // the real unit backends (they close through the seam)
    seams,     // system-call seams back to the real calls
    settings,  // the instrument's settings
    system,    // what the system keeps beside them
};

// Registers fn, the reset of the module called name (its file's name), to
// run at stage on every freshstart(); returns true. At most freshmax
// functions: one more ends the program (registry.h).
constexpr int freshmax = 64;
bool onfresh(freshstage stage, const char* name, void (*fn)());
// Runs every registered function, stage by stage.
void freshstart();
// The names registered, in the order registered: a test compares them with
// the modules that keep state.
int freshcount();
const char* freshname(int i);

}  // namespace vx
