// SPDX-License-Identifier: GPL-3.0-or-later
// REF: a sweep kept to compare the live ones with (R stores the sweep shown),
// drawn in grey under the live traces while shown (u), its measurements in
// a box on demand (I), and kept in scope.conf as one line (refwrite,
// refread) so that it survives a restart.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "live/live.h"
#include "measure/measure.h"
#include "platform/process/fresh.h"

namespace vx {

livesweep liveref;
bool liverefshown = false;

namespace {

sweepmeasure refmeasured;

void measureref() {
    refmeasured = sweepmeasure{};
    if (liveref.valid)
        measuresweep(liveref.samples, 639, liveref.channels, liveref.period,
                     double(liveref.fullscale), &refmeasured);
}

int hexdigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

void refstore() {
    if (!liveshown.valid) return;
    liveref = liveshown;
    liverefshown = true;
    measureref();
}

void refforget() {
    liveref = livesweep{};
    liverefshown = false;
    measureref();
}

const sweepmeasure* refmeasurements() { return liveref.valid ? &refmeasured : nullptr; }

// period,channels,full scale,range code,trigger column,the 640 counts in hex.
int refwrite(char* out, int size) {
    if (!liveref.valid || size < 1) return 0;
    int n =
        std::snprintf(out, size_t(size), "%.6g,%d,%.6g,%d,%d,", liveref.period, liveref.channels,
                      double(liveref.fullscale), liveref.rangecode, liveref.trigcolumn);
    static const char digits[] = "0123456789abcdef";
    for (uint8_t v : liveref.samples) {
        if (n + 3 > size) return 0;
        out[n++] = digits[v >> 4];
        out[n++] = digits[v & 15];
    }
    out[n] = 0;
    return n;
}

bool refread(const char* text) {
    livesweep r{};
    char* end = nullptr;
    r.period = std::strtod(text, &end);
    if (*end != ',' || !std::isfinite(r.period) || r.period < 1 || r.period > 1e6) return false;
    r.channels = int(std::strtol(end + 1, &end, 10));
    if (*end != ',' || (r.channels != 1 && r.channels != 2)) return false;
    const double fs = std::strtod(end + 1, &end);
    if (*end != ',' || !(fs > 0 && fs <= 100)) return false;
    r.fullscale = float(fs);
    r.rangecode = int(std::strtol(end + 1, &end, 10));
    if (*end != ',' || r.rangecode < 0 || r.rangecode > 0x30) return false;
    r.trigcolumn = int(std::strtol(end + 1, &end, 10));
    if (*end != ',' || r.trigcolumn < 0 || r.trigcolumn > 638) return false;
    const char* hex = end + 1;
    if (std::strlen(hex) != 2 * sizeof r.samples) return false;
    for (size_t i = 0; i < sizeof r.samples; ++i) {
        const int hi = hexdigit(hex[2 * i]), lo = hexdigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        r.samples[i] = uint8_t(hi * 16 + lo);
    }
    r.valid = true;
    r.triggered = true;
    liveref = r;
    measureref();
    return true;
}

namespace {

void resetreference() {
    liveref = livesweep{};
    liverefshown = false;
    refmeasured = sweepmeasure{};
}

[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "reference", resetreference);

}  // namespace

}  // namespace vx
