// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/lanes.h"

#include <cstdio>
#include <cstdlib>

namespace vxbench {

// Takes a process's share of the grid and its shuffle round from the environment, with the whole
// grid as the default.
bool benchlane(const char* program, int* lane, int* lanes, unsigned* round) {
    *lane = 0;
    *lanes = 1;
    if (const char* l = std::getenv("VELLOX_BENCH_LANE")) {
        // Lanes count from 0: 3/4 is the last of four, 4/4 is refused.
        if (std::sscanf(l, "%d/%d", lane, lanes) != 2 || *lanes < 1 || *lane < 0 ||
            *lane >= *lanes) {
            std::fprintf(stderr, "%s: VELLOX_BENCH_LANE is L/P with 0 <= L < P\n", program);
            return false;
        }
    }
    // Text without a leading number gives round 0, like unset.
    const char* r = std::getenv("VELLOX_BENCH_ROUND");
    *round = r != nullptr ? unsigned(std::atoi(r)) : 0;
    return true;
}

}  // namespace vxbench
