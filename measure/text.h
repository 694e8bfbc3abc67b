// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the text forms of measure/ share (show.cpp, strip.cpp): a bounded
// writer into a caller's buffer, and the rule that shows a value as zero
// below what its sweep resolves.
#include <cstddef>

#include "measure/measure.h"

namespace vx {

// A bounded writer into a caller's buffer; full is set once anything did
// not fit, and the text is then thrown away.
struct measuretext {
    char* out;
    size_t size;
    size_t len;
    bool full;
};

inline measuretext textinto(char* out, size_t size) { return measuretext{out, size, 0, size == 0}; }

inline void put(measuretext* t, const char* s) {
    for (; *s; ++s) {
        if (t->len + 1 >= t->size) {
            t->full = true;
            return;
        }
        t->out[t->len++] = *s;
    }
}

// The text's length with a NUL after it, or 0 and "" when it did not fit.
inline size_t finish(measuretext* t) {
    if (t->size == 0) return 0;
    if (t->full) {
        t->out[0] = 0;
        return 0;
    }
    t->out[t->len] = 0;
    return t->len;
}

// Value `which` as the screen shows it: a voltage under half a step
// (fullscale / 256) is zero, and so are delay and phase when the delay
// (delay) is under a hundredth of the sample period (period) or within half
// its resolution (resolution).
measurevalue shownvalue(measurevalue v, int which, double fullscale, double period, double delay,
                        double resolution);

}  // namespace vx
