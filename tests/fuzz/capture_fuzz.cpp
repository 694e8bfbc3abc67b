// SPDX-License-Identifier: GPL-3.0-or-later
// Block capture, single conversions and the converter set-up against a port
// whose status register answers whatever the input says. The first bytes
// choose the call and its arguments, the rest are the status bytes read, one
// per read; once they run out the port reads 0xFF (no unit: handshake idle).
// Every access moves the virtual clock on, so that the time-bounded waits
// end. Each call must end, with a ring position (0..1023) or -1 from a
// capture; write only inside the ring (guard bytes around it are checked,
// and ASan sees the rest); and leave the data register at a value the
// protocol allows after that exchange.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "link/capture.h"
#include "link/convert.h"
#include "link/lookup.h"
#include "link/setup.h"
#include "platform/process/clock.h"
#include "platform/unit/port.h"
#include "settings/settings.h"
#include "tests/support/fresh.h"
#include "tests/support/scripted.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "capture_fuzz: %s\n", what);
        std::abort();
    }
}

// The fake port: status bytes from the input, the last data byte kept.
struct fuzzport final : vx::portdev {
    const uint8_t* p = nullptr;
    const uint8_t* end = nullptr;
    int lastdata = -1;
    long accesses = 0;
    void out(int port, uint8_t value) override {
        check(port == vx::dataport, "a write to another address than dataport");
        lastdata = value;
        tick();
    }
    uint8_t in(int port) override {
        check(port == vx::statusport, "a read from another address than statusport");
        tick();
        return p < end ? *p++ : 0xFF;
    }
    // A bus access takes time; 50 us keeps a one-second wait at about
    // 20000 reads, so an iteration stays quick.
    void tick() {
        accesses++;
        vx::advanceus(50);
    }
};

constexpr int guard = 64;
uint8_t ring[guard + 1024 + guard];

int16_t word(const uint8_t*& p, const uint8_t* end) {
    uint16_t v = 0;
    for (int k = 0; k < 2; k++) v = static_cast<uint16_t>(v << 8 | (p < end ? *p++ : 0));
    return static_cast<int16_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    int op = *p++ % 7;
    vxtest::fresh();
    vx::usevirtualclock(true);
    vx::channels = (op & 1);

    static fuzzport port;
    port = fuzzport{};
    vx::setportdev(&port);
    vx::pushkey(' ');  // the key configvellox waits for

    std::memset(ring, 0xA5, sizeof ring);
    std::memset(ring + guard, 0, 1024);
    uint8_t* buf = ring + guard;

    switch (op) {
    case 0:
    case 1: {
        int16_t pre = word(p, end);
        int16_t post = word(p, end);
        int16_t trig = word(p, end);
        int16_t slope = word(p, end);
        port.p = p;
        port.end = end;
        int16_t j = op == 0 ? vx::datain(buf, pre, post, trig, slope)
                            : vx::datain2(buf, pre, post, trig, slope);
        check(j >= -1 && j <= 1023, "capture result outside -1..1023");
        if (post <= 0) {
            check(j == 0 && port.accesses == 0, "an empty capture touched the port");
        } else {
            check(port.lastdata == 0xFF || (j == -1 && port.lastdata == 0x7F),
                  "capture left the data register at a value the protocol does not allow");
        }
        break;
    }
    case 2:
    case 3: {
        int16_t count = word(p, end);
        port.p = p;
        port.end = end;
        int ret = op == 2 ? vx::getconfig() : vx::configvellox(count);
        check(ret >= 0 && ret <= 255, "status byte outside 0..255");
        check(port.lastdata == 0xF0, "set-up left the data register other than 0xF0");
        check(vx::channels == 0 || vx::channels == 1, "channels outside 0..1");
        if (op == 3) check(vx::keysleft() == 0, "configvellox did not take its key");
        break;
    }
    default: {
        port.p = p;
        port.end = end;
        bool two = op == 5;
        int v = two ? vx::getad1() : vx::getad0();
        check(v >= 0 && v <= 255, "reading outside 0..255");
        check(port.lastdata == (two ? 0xE8 : 0xE0), "conversion left the data register wrong");
        check(vx::portval == (two ? 0xE8 : 0xE0), "portval wrong after a conversion");
        break;
    }
    }
    for (int k = 0; k < guard; k++) {
        check(ring[k] == 0xA5, "capture wrote before the ring");
        check(ring[guard + 1024 + k] == 0xA5, "capture wrote after the ring");
    }
    vx::setportdev(nullptr);
    return 0;
}
