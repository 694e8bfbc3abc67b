// SPDX-License-Identifier: GPL-3.0-or-later
// The unit on a real parallel port by direct port I/O (x86 Linux, root or
// CAP_SYS_RAWIO). Only the three standard printer-port addresses are ever
// opened, whatever the configuration file says, so that a crafted file
// cannot point the program at another device's registers.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/process/fresh.h"
#include "platform/unit/backend.h"
#include "platform/unit/syscalls.h"

namespace vx {

namespace {

int curbase = -1;      // the data-register address last reached
bool granted = false;  // ioperm holds for curbase .. curbase + 2
int failedbase = -1;   // the address last reported

bool standard(int base) { return base == 0x378 || base == 0x278 || base == 0x3BC; }

void drop() {
    if (!granted) return;
    // Failing to give the ports back leaves nothing to do: the grant ends
    // with the process.
    (void)unitkernel.ioperm(static_cast<unsigned long>(curbase), 3, 0);
    granted = false;
}

bool reach(int base) {
    if (base == curbase) return granted;
    drop();
    curbase = base;
    if (base == failedbase) return false;  // told already
    char line[160];
    unsigned shown = static_cast<unsigned>(base);
    if (!standard(base)) {
        std::snprintf(
            line, sizeof line,
            "cannot open I/O ports 0x%x: not a standard printer port (0x378, 0x278 or 0x3bc)",
            shown);
    } else if (unitkernel.ioperm(static_cast<unsigned long>(base), 3, 1) < 0) {
        std::snprintf(line, sizeof line, "cannot open I/O ports 0x%x: %s", shown,
                      std::strerror(errno));
    } else {
        granted = true;
        failedbase = -1;
        return true;
    }
    failedbase = base;
    reportunitfailure(line);
    return false;
}

struct ioport final : unitdev {
    void out(int port, uint8_t value) override {
        if (reach(port)) unitkernel.outb(value, static_cast<uint16_t>(port));
    }
    uint8_t in(int port) override {
        if (!reach((port - 1) & 0xffff)) return deadstatus;
        return unitkernel.inb(static_cast<uint16_t>(port));
    }
    void release() override {
        drop();
        curbase = -1;
    }
};

ioport theio;

}  // namespace

unitdev* iodev() { return &theio; }

void resetio() {
    drop();
    curbase = -1;
    failedbase = -1;
}

namespace {
[[maybe_unused]] const bool fresh = onfresh(freshstage::devices, "ioport", resetio);
}  // namespace

}  // namespace vx
