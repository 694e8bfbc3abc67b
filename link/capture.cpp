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
int16_t keystop = 0;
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
    keystop = 0;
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

// One loop for both captures. In the two-channel one the channels alternate,
// channel 1 at even ring positions, and only channel-1 samples are tested.
template <bool two>
int16_t capture(uint8_t* buf, int16_t pre, int16_t post, int16_t trig, int16_t slope) {
    // Counts below 0 would only wrap after tens of thousands of samples.
    keystop = 0;
    captured = 0;
    if (pre < 0) pre = 0;
    if (post <= 0) return 0;
    const int16_t pre0 = pre, post0 = post;
    // Samples of the trigger search, the trigger sample included: with the
    // counts before and after it, how many samples the capture stored.
    uint32_t searched = 0;
    const int dp = dataport;
    const int sp = statusport;
    int16_t i = 0;
    int16_t lasttrig = 0;
    int16_t triggered = trig == -1 ? 1 : 0;
    uint16_t keyn = 0;

    while (post != 0) {
        portout(dp, 0x7F);  // request of the first nibble, channel bit 1
        int16_t n = linkreads;
        int lo;
        do {
            lo = portin(sp);
        } while ((lo & handshake) && --n != 0);
        if (lo & handshake) return -1;  // link timeout, data register left at 0x7F
        portout(dp, 0xFF);
        if (waitbit(sp, handshake, handshake) < 0) return -1;
        portout(dp, 0x77);  // request of the second nibble, channel bit 0
        int hi = waitbit(sp, handshake, 0);
        if (hi < 0) {
            portout(dp, 0xFF);  // no request left pending on a unit that stopped
            return -1;
        }
        portout(dp, 0xFF);

        const int s = lookup[(hi & 0xF0) | ((lo >> 4) & 0x0F)];
        buf[i] = static_cast<uint8_t>(s);
        i = (i + 1) & 0x3FF;

        if (pre != 0) {
            --pre;
        } else if (triggered) {
            --post;
        } else {
            ++searched;
            keyn = (keyn + 1) & (keyevery - 1);
            if (keyn == 0 && kbhit()) {
                post = 0;  // abandoned by a key: the ring as it stands
                keystop = 1;
            } else if (!two || (i & 1)) {  // i odd: the sample took an even position
                if (slope) {
                    if (s <= trig) lasttrig = 1;
                    else if (lasttrig) triggered = 1;
                } else {
                    if (s >= trig) lasttrig = 1;
                    else if (lasttrig) triggered = 1;
                }
            }
        }

        if (waitbit(sp, handshake, handshake) < 0) return -1;
    }
    // A key ends the search with no samples after it.
    captured = uint32_t(pre0) + searched + (keystop ? 0u : uint32_t(post0));
    return i;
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
