// SPDX-License-Identifier: GPL-3.0-or-later
// Channel 2 at channel 1's instants, and the XY figure's pixels: channel
// 2 is taken one sample period after channel 1, so a pair of columns is
// not one instant; its value between its own samples takes the offset
// away, and two equal sines then draw a line.
#include <cmath>

#include "analyse/analyse.h"

namespace vx {

int channelpairs(const uint8_t* samples, int n, double* a, double* b) {
    int k = 0;
    // Column c of channel 1 needs channel 2's columns c - 1 and c + 1.
    for (int c = 2; c + 1 < n && k < pairmax; c += 2, ++k) {
        a[k] = samples[c];
        const double near = samples[c - 1] + samples[c + 1];
        if (c - 3 >= 1 && c + 3 < n) b[k] = (9 * near - samples[c - 3] - samples[c + 3]) / 16.0;
        else b[k] = near / 2.0;
    }
    return k;
}

void xypixel(const xysquare* q, double a, double b, int* x, int* y) {
    const double side = q->size - 1;
    *x = q->left + int(std::lround(a * side / 255.0));
    *y = q->top + int(std::lround((255.0 - b) * side / 255.0));
}

}  // namespace vx
