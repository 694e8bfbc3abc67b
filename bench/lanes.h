// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A grid of cells shared among processes run at once (bench/run.sh's lanes):
// each process takes the cells of its lane, every lanes-th one, from a list
// shuffled by the round, so that no cell keeps the same neighbours in time
// from round to round and every round is the same on every run.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vxbench {

// The lane of this process from VELLOX_BENCH_LANE ("L/P", 0 <= L < P; unset:
// 0 of 1) and the round from VELLOX_BENCH_ROUND (unset: 0). False, with a
// line on standard error naming program, when the lane is malformed.
bool benchlane(const char* program, int* lane, int* lanes, unsigned* round);

// The cells in the round's order (a Fisher-Yates shuffle on a fixed
// generator seeded by the round).
template <typename Cell>
void shuffleforround(std::vector<Cell>* cells, unsigned round) {
    if (cells->size() < 2) return;
    uint64_t h = 0x9E3779B97F4A7C15ull * (round + 1);
    for (std::size_t i = cells->size() - 1; i > 0; --i) {
        h = h * 6364136223846793005ull + 1442695040888963407ull;
        std::swap((*cells)[i], (*cells)[std::size_t(h >> 33) % (i + 1)]);
    }
}

}  // namespace vxbench
