#pragma once
// The simulated acquisition unit: the box's side of the parallel-port
// protocol, in the same process. It watches data-register bytes and answers
// on status bits 3 to 7 only.
#include <cstdint>
#include <string>

namespace vx {

// Resets the simulated unit to the settings in spec (VELLOX_SIM grammar:
// space-separated key=value, every key optional), installs it as the port
// device and sets the clock (clock=virtual or real). Returns false with err
// naming the bad word when spec is malformed; nothing changes then.
bool simconfigure(const char* spec, std::string* err);

}  // namespace vx
