// SPDX-License-Identifier: GPL-3.0-or-later
// Single conversions for the voltmeter: a start pulse with the channel on
// data bit 3, then the reading as two nibbles. Unlike block capture, each
// nibble is taken from one more status read after the read that found the
// handshake bit at 0; the unit holds the nibble until the next request.
#include "link/convert.h"

#include "link/lookup.h"
#include "link/wait.h"
#include "platform/process/clock.h"
#include "platform/process/fresh.h"
#include "platform/process/realtime.h"
#include "platform/unit/port.h"
#include "settings/settings.h"

namespace vx {

int portval;
bool adanswered = true;

void resetconvert() {
    portval = 0;
    adanswered = true;
}

namespace {

// chan is the channel-select bit: 0x00 for channel 1, 0x08 for channel 2.
// A unit that stops answering ends the call with the reading assembled so
// far, the strobe left high as after a complete conversion, and adanswered
// false.
int nibbles(int request);

int getad(int chan) {
    portval = 0xC0 | chan;  // start pulse, channel selected
    portout(dataport, portval);
    delay(100);
    portval |= 0x20;  // end of the start pulse, strobe high
    portout(dataport, portval);
    delay(1);
    realtimeenter();
    adanswered = true;
    int val = nibbles(portval & 0x7F);
    realtimeleave();
    return val;
}

// The two nibbles of a reading, low first; the strobe is left high.
int nibbles(int request) {
    int val = 0;

    portout(dataport, request);  // first nibble: the low one
    if (waitlow() < 0) {
        portout(dataport, portval);
        adanswered = false;
        return lookup[val];
    }
    val = (portin(statusport) & 0xFF) >> 4;
    portout(dataport, portval);
    if (waithigh() < 0) {
        adanswered = false;
        return lookup[val];
    }

    portout(dataport, request);  // second nibble: the high one
    if (waitlow() < 0) {
        portout(dataport, portval);
        adanswered = false;
        return lookup[val];
    }
    val |= portin(statusport) & 0xF0;
    portout(dataport, portval);
    return lookup[val];
}

}  // namespace

int getad0() { return getad(0x00); }

int getad1() { return getad(0x08); }

namespace {
[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "convert", resetconvert);
}  // namespace

}  // namespace vx
