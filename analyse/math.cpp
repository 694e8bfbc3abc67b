// SPDX-License-Identifier: GPL-3.0-or-later
// The math trace: channel 1 and channel 2 at channel 1's instants
// (channelpairs) taken together, and as counts for the measurements.
#include <cmath>

#include "analyse/analyse.h"

namespace vx {

const char* mathname(int op) {
    switch (op) {
    case mathdifference: return "CH1-CH2";
    case mathsum: return "CH1+CH2";
    case mathproduct: return "CH1*CH2";
    default: return "";
    }
}

void mathvalues(int op, const double* a, const double* b, int n, double fullscale, double* out) {
    for (int k = 0; k < n; ++k) {
        // Count 127 is zero volts: at a full scale of 6, count 191 gives 64 * 6 / 128 = 3 V.
        const double v1 = (a[k] - 127) * fullscale / 128.0, v2 = (b[k] - 127) * fullscale / 128.0;
        switch (op) {
        case mathdifference: out[k] = v1 - v2; break;
        case mathsum: out[k] = v1 + v2; break;
        case mathproduct: out[k] = v1 * v2; break;
        default: out[k] = 0; break;
        }
    }
}

double mathfullscale(int op, double fullscale) {
    return op == mathproduct ? fullscale * fullscale : 2 * fullscale;
}

// Takes the channels' full scale, not the math trace's, which it works out itself; op must be the
// one the values were made with.
void mathcounts(int op, const double* values, int n, double fullscale, uint8_t* out) {
    const double scale = mathfullscale(op, fullscale);
    for (int k = 0; k < n; ++k) {
        const double c = std::round(127 + values[k] * 128 / scale);
        // The cubic in channelpairs can overshoot 0 to 255, so the count is held before the cast,
        // which is undefined for a double outside uint8_t's range.
        out[k] = uint8_t(c < 0 ? 0 : c > 255 ? 255 : c);
    }
}

}  // namespace vx
