// SPDX-License-Identifier: GPL-3.0-or-later
// The bounded polls of the link.
#include "link/wait.h"

#include "platform/process/clock.h"
#include "settings/settings.h"

namespace vx {

namespace {

constexpr uint64_t bound = 1000000;  // one second, in microseconds

// On the virtual clock only the device moves time; a device that never
// does (a fake with no cost per access) would leave the deadline out of
// reach. This many polls end such a wait anyway. On the real clock time
// always moves and only the deadline counts.
constexpr long frozencap = 1L << 24;

}  // namespace

int waitbitslow(int port, int mask, int want) {
    const uint64_t deadline = nowus() + bound;
    const bool frozen = virtualclock();
    long polls = 0;
    for (;;) {
        for (int n = 0; n < 256; ++n) {
            int st = portin(port);
            if ((st & mask) == want) return st;
        }
        polls += 256;
        if (nowus() >= deadline) return -1;
        if (frozen && polls >= frozencap) return -1;
    }
}

int waitbitaftermiss(int port, int mask, int want) {
    for (int n = 1; n < 256; ++n) {
        int st = portin(port);
        if ((st & mask) == want) return st;
    }
    return waitbitslow(port, mask, want);
}

int waitlow() { return waitbit(statusport, handshake, 0); }

int waithigh() { return waitbit(statusport, handshake, handshake); }

int waitready() { return waitbit(statusport, readybit, readybit) < 0 ? -1 : 0; }

}  // namespace vx
