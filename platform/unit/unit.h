// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The acquisition unit behind the port: which backend answers, chosen once at
// start from the environment.
#include <string>

namespace vx {

// unit: VELLOX_UNIT ("sim", "ppdev", "io"; nullptr or "" means "sim");
// simlist: VELLOX_SIM (see sim.h); parport: VELLOX_PARPORT (ppdev device
// path, nullptr for the default for the configured dataport).
// Returns true, or false with err naming the bad word. Touches no port.
bool unitsetup(const char* unit, const char* simlist, const char* parport, std::string* err);

// How a backend that cannot open its device tells the user, once: report
// gets one line naming the device and the reason. The start-up installs a
// report that shows it on the console and waits for a key; nullptr for none.
void setunitreport(void (*report)(const char* line));

}  // namespace vx
