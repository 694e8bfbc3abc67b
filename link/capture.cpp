// SPDX-License-Identifier: GPL-3.0-or-later
// Triggered block capture: samples read one by one, as fast as the unit
// hands them over, into the 1024-byte ring, with the trigger found in
// software on the way.
#include "link/capture.h"

#include <cstring>

#include "link/lookup.h"
#include "link/wait.h"
#include "platform/console/console.h"
#include "platform/process/clock.h"
#include "platform/process/fresh.h"
#include "platform/process/realtime.h"
#include "platform/unit/port.h"
#include "settings/settings.h"

namespace vx {

uint8_t data[1024];
int16_t endedbykey = 0;
uint64_t sweepat = 0;
uint32_t captured = 0;

int startsweep() {
    portout(dataport, 0xDF);
    delay(100);
    // The unit starts converting as this write reaches it.
    sweepat = nowus();
    portout(dataport, 0xFF);
    return waitready() < 0 ? -1 : 0;
}

void resetcapture() {
    std::memset(data, 0, sizeof data);
    endedbykey = 0;
    sweepat = 0;
    captured = 0;
}

namespace {

// The first nibble of a sample is the one wait with a bound of its own: the
// unit presents a new sample within this many status reads, or the PC has
// fallen behind it (a data underrun).
constexpr int16_t linkreads = 0x7FFE;

// A trigger that never comes would keep the search going for ever; it looks
// for a key once every this many samples of the search (a power of two, the
// counter is masked with it less one), so its pace stays that of the unit.
constexpr uint16_t keyevery = 1024;

// The rest of the first nibble's wait, its first read made and found the
// handshake bit at 1: linkreads reads in all. The read that found it at 0,
// or -1.
int firstnibblerest(int sp) {
    for (int16_t n = linkreads - 1; n != 0; --n) {
        int lo = portin(sp);
        if (!(lo & handshake)) return lo;
    }
    return -1;
}

// One sample's exchange up to the release of its second nibble: the
// sample's value through the decode table, or -1 on a link timeout. Each
// wait's first read is tested here and only a unit that has not answered
// by then goes to the rest of the wait, out of line, so that a sample the
// unit hands over at once costs its port calls and little else.
[[gnu::always_inline]] inline int takesample(int dp, int sp) {
    portout(dp, 0x7F);  // request of the first nibble, channel bit 1
    int lo = portin(sp);
    if (lo & handshake) {
        lo = firstnibblerest(sp);
        if (lo < 0) return -1;  // link timeout, data register left at 0x7F
    }
    portout(dp, 0xFF);
    if (!(portin(sp) & handshake) && waitbitaftermiss(sp, handshake, handshake) < 0) return -1;
    portout(dp, 0x77);  // request of the second nibble, channel bit 0
    int hi = portin(sp);
    if (hi & handshake) {
        hi = waitbitaftermiss(sp, handshake, 0);
        if (hi < 0) {
            portout(dp, 0xFF);  // no request left pending on a unit that stopped
            return -1;
        }
    }
    portout(dp, 0xFF);
    // Status bytes are 0..255: as unsigned the index needs no more masking.
    return lookup[(unsigned(hi) & 0xF0) | (unsigned(lo) & 0xFF) >> 4];
}

// The end of a sample's exchange: the unit back to idle (handshake 1).
// 0, or -1 on a link timeout.
[[gnu::always_inline]] inline int endsample(int sp) {
    if (!(portin(sp) & handshake) && waitbitaftermiss(sp, handshake, handshake) < 0) return -1;
    return 0;
}

// One procedure for both captures, in three loops: the samples before the
// trigger search, the search (the trigger sample included), the samples
// after it. In the two-channel capture the channels alternate, channel 1 at
// even ring positions, and only channel-1 samples are tested. Each sample
// is stored and counted before the wait that ends its exchange, so a key
// is looked for while the unit still holds the handshake.
template <bool two>
int16_t capture(uint8_t* buf, int16_t pre, int16_t post, int16_t trig, int16_t slope) {
    endedbykey = 0;
    captured = 0;
    if (pre < 0) pre = 0;
    if (post <= 0) return 0;
    const int dp = dataport;
    const int sp = statusport;
    unsigned i = 0;

    for (int n = pre; n != 0; --n) {
        const int s = takesample(dp, sp);
        if (s < 0) return -1;
        buf[i] = static_cast<uint8_t>(s);
        i = (i + 1) & 0x3FF;
        if (endsample(sp) < 0) return -1;
    }

    // Samples of the trigger search, the trigger sample included: with the
    // counts before and after it, how many samples the capture stored.
    uint32_t searched = 0;
    if (trig != -1) {
        bool lasttrig = false;
        uint16_t keyn = 0;
        for (;;) {
            const int s = takesample(dp, sp);
            if (s < 0) return -1;
            buf[i] = static_cast<uint8_t>(s);
            i = (i + 1) & 0x3FF;
            ++searched;
            bool found = false;
            keyn = (keyn + 1) & (keyevery - 1);
            if (keyn == 0 && kbhit()) {
                endedbykey = 1;            // abandoned by a key: the ring as it stands
            } else if (!two || (i & 1)) {  // i odd: the sample took an even position
                if (slope ? s <= trig : s >= trig) lasttrig = true;
                else found = lasttrig;
            }
            if (endsample(sp) < 0) return -1;
            if (endedbykey) {
                // A key ends the search with no samples after it.
                captured = uint32_t(pre) + searched;
                return static_cast<int16_t>(i);
            }
            if (found) break;
        }
    }

    for (int n = post; n != 0; --n) {
        const int s = takesample(dp, sp);
        if (s < 0) return -1;
        buf[i] = static_cast<uint8_t>(s);
        i = (i + 1) & 0x3FF;
        if (endsample(sp) < 0) return -1;
    }
    captured = uint32_t(pre) + searched + uint32_t(post);
    return static_cast<int16_t>(i);
}

}  // namespace

// With VELLOX_REALTIME the capture runs at a real-time priority, so that no
// other process takes the CPU while the unit's FIFO fills.
int16_t datain(uint8_t* buf, int16_t pre, int16_t post, int16_t trig, int16_t slope) {
    realtimeenter();
    int16_t j = capture<false>(buf, pre, post, trig, slope);
    realtimeleave();
    return j;
}

int16_t datain2(uint8_t* buf, int16_t pre, int16_t post, int16_t trig, int16_t slope) {
    realtimeenter();
    int16_t j = capture<true>(buf, pre, post, trig, slope);
    realtimeleave();
    return j;
}

namespace {
[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "capture", resetcapture);
}  // namespace

}  // namespace vx
