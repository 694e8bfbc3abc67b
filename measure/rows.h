// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tables of measure/ that are looked up by a value of an enum (mmax ..
// mphase, uvolts .. udegrees): each row names the value it is for, and
// static_assert(rowsinorder(table, &row::key, count)) beside the table stops
// the build when a row is missing, left over or out of place, instead of a
// lookup reading the wrong row or past the end.
#include <cstddef>

namespace vx {

template <typename Row, size_t n>
constexpr bool rowsinorder(const Row (&rows)[n], int Row::*key, int count) {
    if (static_cast<int>(n) != count) return false;
    for (int k = 0; k < count; ++k)
        if (rows[k].*key != k) return false;
    return true;
}

}  // namespace vx
