// SPDX-License-Identifier: GPL-3.0-or-later
// Which unit answers behind the port, chosen once at start. Nothing is
// written to any port here: the real backends open their device at the
// first exchange.
#include "platform/unit/unit.h"

#include <cstring>

#include "platform/files/quote.h"
#include "platform/unit/backend.h"
#include "platform/unit/sim.h"
#include "platform/unit/syscalls.h"

namespace vx {

bool unitsetup(const char* unit, const char* simlist, const char* parport, std::string* err) {
    if (unit == nullptr || unit[0] == 0 || std::strcmp(unit, "sim") == 0)
        return simconfigure(simlist, err);
    if (std::strcmp(unit, "ppdev") == 0) {
        if (parport && std::strlen(parport) >= 4096) {
            if (err) *err = "VELLOX_PARPORT is too long";
            return false;
        }
        setbackend(ppdevdev());
        resetppdev(parport && parport[0] ? parport : nullptr);
        setportdev(nullptr);
        return true;
    }
    if (std::strcmp(unit, "io") == 0) {
        if (!haveportio()) {
            if (err) *err = "VELLOX_UNIT \"io\": direct port I/O needs an x86 machine; use ppdev";
            return false;
        }
        setbackend(iodev());
        resetio();
        setportdev(nullptr);
        return true;
    }
    if (err) {
        *err = "bad VELLOX_UNIT word \"";
        err->append(shownword(unit));
        err->append("\": sim, ppdev or io");
    }
    return false;
}

}  // namespace vx
