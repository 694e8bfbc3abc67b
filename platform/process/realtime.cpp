// SPDX-License-Identifier: GPL-3.0-or-later
// SCHED_FIFO and locked memory for the length of one exchange with the unit.
#include "platform/process/realtime.h"

#include <sched.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/process/fresh.h"

namespace vx {

namespace {

bool used = false;
int depth = 0;
bool raised = false;
bool locked = false;

bool schedrefused = false;
bool refused = false;
int oldpolicy = SCHED_OTHER;
sched_param oldparam{};
char refusal[256];

// Low among the real-time priorities (1..99): above every ordinary process,
// below the kernel's own threads and any real-time work of the user's.
constexpr int rtpriority = 10;

void refuse(const char* what) {
    if (refused) return;
    refused = true;
    std::snprintf(refusal, sizeof refusal, "VELLOX_REALTIME: %s: %s", what, std::strerror(errno));
}

}  // namespace

void userealtime(bool on) {
    used = on;
    refused = schedrefused = false;
    // Locked at once and for the rest of the run: locking takes tens of
    // milliseconds (every page is faulted in), which must not fall inside
    // the first capture, and unlocking between sweeps would only fault the
    // same pages back in at the next one.
    if (on && !locked) {
        if (mlockall(MCL_CURRENT | MCL_FUTURE) == 0) {
            locked = true;
        } else {
            refuse("cannot lock the memory (mlockall)");
        }
    }
}

bool realtimeused() { return used; }

void realtimeenter() {
    if (!used || depth++ > 0) return;
    // A memory limit that refused the lock still leaves the priority.
    if (schedrefused) return;
    oldpolicy = sched_getscheduler(0);
    if (oldpolicy < 0 || sched_getparam(0, &oldparam) != 0) {
        schedrefused = true;
        refuse("cannot read the scheduling policy");
        return;
    }
    sched_param p{};
    p.sched_priority = rtpriority;
    if (sched_setscheduler(0, SCHED_FIFO, &p) != 0) {
        schedrefused = true;
        refuse("cannot run at a real-time priority (sched_setscheduler)");
        return;
    }
    raised = true;
}

void realtimeleave() {
    if (!used || depth == 0) return;
    if (--depth > 0 || !raised) return;
    raised = false;
    if (sched_setscheduler(0, oldpolicy, &oldparam) != 0) {
        // Staying real-time would starve the desktop if the program spun in
        // its menu; it does not (it sleeps in its key waits), so this is
        // told and the run goes on.
        schedrefused = true;
        refuse("cannot go back to the normal scheduling policy");
    }
}

const char* realtimerefusal() { return refused ? refusal : nullptr; }

namespace {
void resetrealtime() { userealtime(false); }
[[maybe_unused]] const bool fresh = onfresh(freshstage::process, "realtime", resetrealtime);
}  // namespace

}  // namespace vx
