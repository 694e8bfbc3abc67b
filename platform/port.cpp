// The port layer: portout and portin go to one device through one indirect
// call, since block capture runs on them.
#include "platform/port.h"

#include "platform/backend.h"

namespace vx {

namespace {

portdev* override_ = nullptr;  // a test's device
unitdev* backend = nullptr;    // chosen at start; the simulated unit until then

portdev* current();

// Stands in until the first access, so that no access needs a null test.
struct firstuse final : portdev {
    void out(int port, uint8_t value) override;
    uint8_t in(int port) override;
};
firstuse first;
portdev* cur = &first;

unitdev* chosen() { return backend ? backend : simdev(); }

portdev* current() { return override_ ? override_ : chosen(); }

void firstuse::out(int port, uint8_t value) {
    cur = current();
    cur->out(port, value);
}

uint8_t firstuse::in(int port) {
    cur = current();
    return cur->in(port);
}

}  // namespace

void portout(int port, int value) { cur->out(port, static_cast<uint8_t>(value)); }

int portin(int port) { return cur->in(port); }

void setportdev(portdev* dev) {
    override_ = dev;
    cur = current();
}

void setbackend(unitdev* dev) {
    unitdev* old = chosen();
    if (old != dev) old->release();
    backend = dev;
    cur = current();
}

void portrelease() { chosen()->release(); }

}  // namespace vx
