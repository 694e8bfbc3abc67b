// SPDX-License-Identifier: GPL-3.0-or-later
// The port layer: portout and portin go to one device through one indirect
// call, since block capture runs on them.
#include "platform/unit/port.h"

#include "platform/process/fresh.h"
#include "platform/unit/backend.h"
#include "platform/unit/unit.h"

namespace vx {

namespace {

// A port with nothing on it, until a backend is chosen: writes go nowhere
// and the status register reads as a unit that does not answer.
struct nounit final : unitdev {
    void out(int, uint8_t) override {}
    uint8_t in(int) override { return deadstatus; }
};
nounit nothing;

portdev* override_ = nullptr;  // a test's device
unitdev* backend = &nothing;   // chosen by unitsetup (or simconfigure)

// Where the accesses go: always one of the two above, so that no access
// needs a null test; set whenever either changes.
portdev* cur = &nothing;

unitdev* chosen() { return backend; }

portdev* current() { return override_ ? override_ : chosen(); }

}  // namespace

// An I/O address is 16 bits: the settings hold it in a signed 16-bit field,
// so 0xffff arrives as -1 and must still name the same address (and never
// the backends' "nothing reached yet").
void portout(int port, int value) { cur->out(port & 0xffff, static_cast<uint8_t>(value)); }

int portin(int port) { return cur->in(port & 0xffff); }

void setportdev(portdev* dev) {
    override_ = dev;
    cur = current();
}

void setbackend(unitdev* dev) {
    if (dev == nullptr) dev = &nothing;
    if (backend != dev) backend->release();
    backend = dev;
    cur = current();
}

void portrelease() { chosen()->release(); }

}  // namespace vx

namespace vx {

namespace {
void (*reporter)(const char*) = nullptr;
}

void setunitreport(void (*report)(const char* line)) { reporter = report; }

void reportunitfailure(const char* line) {
    if (reporter != nullptr) reporter(line);
}

namespace {

// No test device, no backend chosen (the one held is released), no report.
void resetport() {
    setportdev(nullptr);
    setbackend(nullptr);
    reporter = nullptr;
}

[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "port", resetport);

}  // namespace

}  // namespace vx
