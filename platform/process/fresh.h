#pragma once
// One fresh start for the whole program: every module that keeps state
// registers the function that puts it back to its start values, and
// freshstart() runs them all. The tests begin every case with it, so no case
// depends on what another left behind; the picture tool and the benchmarks
// begin with it too.
//
// A module registers from its own file, beside the state it owns:
//     const bool fresh = onfresh(freshsystem, resetcapture);
// so whatever a program links is reset, and nothing it does not link is
// pulled in. The registry is constant-initialised, so registering from
// another file's static initialisation is safe in any order.

namespace vx {

// The order of a fresh start. Within one stage the order is unspecified.
enum freshstage {
    freshprocess,   // clock, signals, the way out
    freshplatform,  // console, graphics, the port's choice, the simulated unit
    freshdevices,   // the real unit backends (they close through the seam)
    freshseams,     // system-call seams back to the real calls
    freshsettings,  // the instrument's settings
    freshsystem,    // what the system keeps beside them
};

// Registers fn to run at stage on every freshstart(); returns true.
bool onfresh(freshstage stage, void (*fn)());
// Runs every registered function, stage by stage.
void freshstart();

}  // namespace vx
