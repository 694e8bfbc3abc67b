// SPDX-License-Identifier: GPL-3.0-or-later
// The math trace: CH1 - CH2, CH1 + CH2 or CH1 x CH2 of the sweep shown, with
// channel 2 at channel 1's instants (analyse.h, channelpairs), as counts of
// a full scale of its own (twice the channels' for the difference and the
// sum, its square for the product), drawn in the time picture on channel 1's
// rows and measured as a sweep of one channel taken every two columns.
#include <cstdio>
#include <cstring>

#include "analyse/analyse.h"
#include "live/live.h"
#include "measure/measure.h"
#include "platform/process/fresh.h"

namespace vx {

int livemath = mathoff;

namespace {

double a[pairmax], b[pairmax], values[pairmax];
uint8_t counts[pairmax];
int points = 0;
sweepmeasure measured;

}  // namespace

void mathtake() {
    points = 0;
    measured = sweepmeasure{};
    if (livemath == mathoff || !liveshown.valid || liveshown.channels != 2) return;
    const int n = channelpairs(liveshown.samples, 639, a, b);
    const double fs = double(liveshown.fullscale);
    mathvalues(livemath, a, b, n, fs, values);
    mathcounts(livemath, values, n, fs, counts);
    points = n;
    measuresweep(counts, n, 1, 2 * liveshown.period, mathfullscale(livemath, fs), &measured);
}

int mathpoints(const uint8_t** out) {
    *out = counts;
    return livemath == mathoff ? 0 : points;
}

const sweepmeasure* mathmeasurements() {
    return livemath != mathoff && points > 0 ? &measured : nullptr;
}

int mathline(char* out, int size) {
    const sweepmeasure* m = mathmeasurements();
    if (m == nullptr || size < 8) return 0;
    static measurechoice usual;
    static bool chosen = false;
    if (!chosen) chosen = measurechoose(nullptr, &usual, nullptr);
    const int at = std::snprintf(out, size_t(size), "M %s ", mathname(livemath));
    if (at < 0 || at >= size) return 0;
    // The strip's first line of the trace as a channel, its name left out.
    const size_t n = measurestripline(m, &usual, 0, out + at, size_t(size - at));
    if (n > 4 && std::strncmp(out + at, "CH1 ", 4) == 0)
        std::memmove(out + at, out + at + 4, n - 4 + 1);
    return int(std::strlen(out));
}

namespace {

void resetmathtrace() {
    livemath = mathoff;
    points = 0;
    measured = sweepmeasure{};
}

[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "mathtrace", resetmathtrace);

}  // namespace

}  // namespace vx
