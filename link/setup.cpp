// SPDX-License-Identifier: GPL-3.0-or-later
// Converter set-up: the unit's status byte and the 9-bit control word.
#include "link/setup.h"

#include "link/lookup.h"
#include "link/wait.h"
#include "platform/console/console.h"
#include "platform/process/clock.h"
#include "platform/unit/port.h"
#include "settings/settings.h"

namespace vx {

namespace {

// The start pulse and the status byte, read 5 ms after it.
int statusbyte() {
    portout(dataport, 0xD0);  // start pulse: data bit 5 low
    delay(100);
    portout(dataport, 0xF0);
    delay(5);
    return lookup[portin(statusport) & 0xFF];
}

// The control word after the status byte ret: the count and the
// two-channel flag (when asked for and the unit has a second channel).
void controlword(int count, int ret) {
    count &= 0xFF;
    if (channels != 0 && (ret & 0xC0) != 0) count |= 0x100;  // two-channel flag
    else channels = 0;

    // Nine bits, least significant first: the bit on data bit 4 with the
    // strobe high, then the strobe falls and the unit answers on the
    // handshake bit. A unit that stops answering ends the transfer; the
    // strobe is left high as after a complete one.
    for (int mask = 0x001; mask <= 0x100; mask <<= 1) {
        if (count & mask) {
            portout(dataport, 0xF0);
            portout(dataport, 0x70);
        } else {
            portout(dataport, 0xE0);
            portout(dataport, 0x60);
        }
        if (waitlow() < 0) break;
        portout(dataport, 0xF0);
        if (waithigh() < 0) break;
    }
    portout(dataport, 0xF0);
}

}  // namespace

int configvellox(int count) {
    int ret = statusbyte();
    printf("configvellox ret %02x\n", ret);
    getkey();  // a function key's scan code must not answer the next wait
    controlword(count, ret);
    return ret;
}

int configunit(int count) {
    int ret = statusbyte();
    controlword(count, ret);
    return ret;
}

int getconfig() {
    portout(dataport, 0xD0);
    delay(100);
    portout(dataport, 0xF0);
    delay(1);
    return lookup[portin(statusport) & 0xFF];
}

double fullscale(int rangecode) {
    switch (rangecode & 0x30) {
    case 0x30: return 12.0;
    case 0x10: return 6.0;
    default: return 2.4;
    }
}

}  // namespace vx
