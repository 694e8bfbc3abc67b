// SPDX-License-Identifier: GPL-3.0-or-later
// The values for files: their names and units, the columns of a sweep, and
// each value as a plain number in base units.
#include <charconv>
#include <cmath>
#include <cstring>

#include "measure/measure.h"
#include "measure/rows.h"

namespace vx {

namespace {

struct about {
    int which;  // the value this row is for
    const char* name;
    int unit;
};

constexpr about table[] = {
    {mmax, "max", uvolts},
    {mmin, "min", uvolts},
    {mpp, "vpp", uvolts},
    {mtop, "top", uvolts},
    {mbase, "base", uvolts},
    {mamp, "amp", uvolts},
    {movershoot, "overshoot", upercent},
    {mpreshoot, "preshoot", upercent},
    {mmean, "mean", uvolts},
    {mrms, "rms", uvolts},
    {macrms, "acrms", uvolts},
    {mperiod, "period", useconds},
    {mfreq, "freq", uhertz},
    {mpositivewidth, "pwidth", useconds},
    {mnegativewidth, "nwidth", useconds},
    {mduty, "duty", upercent},
    {mrise, "rise", useconds},
    {mfall, "fall", useconds},
    {mdelay, "delay", useconds},
    {mphase, "phase", udegrees},
};
static_assert(rowsinorder(table, &about::which, mvalues), "one row a value, in the enum's order");

struct unitabout {
    int unit;
    const char* name;  // in a column's name
};

constexpr unitabout unitnames[] = {
    {uvolts, "V"}, {useconds, "s"}, {uhertz, "Hz"}, {upercent, "pct"}, {udegrees, "deg"},
};
static_assert(rowsinorder(unitnames, &unitabout::unit, uunits), "one row a unit, in order");

bool known(int which) { return which >= 0 && which < mvalues; }

// Column i as a channel (0, 1; -1 for delay and phase) and a value.
bool columnof(int i, int* ch, int* which) {
    if (i < 0 || i >= 2 * mchannelvalues + 2) return false;
    if (i < 2 * mchannelvalues) {
        *ch = i / mchannelvalues;
        *which = i % mchannelvalues;
    } else {
        *ch = -1;
        *which = mdelay + (i - 2 * mchannelvalues);
    }
    return true;
}

size_t copy(const char* s, char* out, size_t size) {
    size_t n = std::strlen(s);
    if (size == 0) return 0;
    if (n + 1 > size) {
        out[0] = 0;
        return 0;
    }
    std::memcpy(out, s, n + 1);
    return n;
}

}  // namespace

int measureunit(int which) { return known(which) ? table[which].unit : uvolts; }

const char* measurename(int which) { return known(which) ? table[which].name : ""; }

const char* measureunitname(int which) {
    return known(which) ? unitnames[table[which].unit].name : "";
}

int measurecolumncount(int channels) {
    if (channels == 1) return mchannelvalues;
    if (channels == 2) return 2 * mchannelvalues + 2;
    return 0;
}

size_t measurecolumnname(int i, char* out, size_t size) {
    int ch = 0, which = 0;
    if (!columnof(i, &ch, &which)) return copy("", out, size);
    char name[40] = "";
    if (ch >= 0) {
        std::strcat(name, ch == 0 ? "ch1_" : "ch2_");
    }
    std::strcat(name, measurename(which));
    std::strcat(name, "_");
    std::strcat(name, measureunitname(which));
    return copy(name, out, size);
}

size_t measurenumber(const measurevalue* v, char* out, size_t size) {
    if (!v->ok || !std::isfinite(v->v)) return copy("", out, size);
    char s[40];
    // to_chars takes no locale: the shortest text that reads back the same.
    auto [end, ec] = std::to_chars(s, s + sizeof s - 1, v->v);
    if (ec != std::errc()) return copy("", out, size);
    *end = 0;
    return copy(s, out, size);
}

size_t measurecolumnnumber(const sweepmeasure* m, int i, char* out, size_t size) {
    int ch = 0, which = 0;
    if (!columnof(i, &ch, &which)) return copy("", out, size);
    measurevalue v = measureget(m, ch < 0 ? 0 : ch, which);
    return measurenumber(&v, out, size);
}

}  // namespace vx
