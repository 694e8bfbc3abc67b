// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What real-time captures choose from what the system tells: the processor
// to pin them to and the priority to ask for (platform/process/realtime.h).
#include <sched.h>

#include <cstdint>

namespace vx {

// The processor with the fewest device interrupts among those allowed, from
// the text of /proc/interrupts (its CPU header line, then a row a source;
// the numbered rows are the devices'); ties go to the highest-numbered, the
// first processors doing most of the system's own work. -1 when the text
// names none of them.
int quietestcpu(const char* interrupts, const cpu_set_t& allowed);

// The priority to ask for when want was refused: the soft RLIMIT_RTPRIO
// when it is lower (an unprivileged process may take up to it), 0 when the
// limit allows none.
int rtpriorityfor(int want, uint64_t rtpriolimit);

}  // namespace vx
