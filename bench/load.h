// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Other work on every core: one busy process a core, started and stopped by
// the benchmark itself, at the same priority as the benchmark (as a user's
// compile or render would be), so that the scheduler shares each core.
#include <sys/types.h>

#include <vector>

namespace vxbench {

struct load {
    std::vector<pid_t> kids;
    void start();  // one busy process a core online
    void stop();   // ends them and waits for them
};

}  // namespace vxbench
