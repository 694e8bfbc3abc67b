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
    int which;         // the value this row is for
    const char* name;  // in files and in a choice of values
    int unit;
    const char* label;  // on the strip
};

constexpr about table[] = {
    {mmax, "max", uvolts, "max"},
    {mmin, "min", uvolts, "min"},
    {mpp, "vpp", uvolts, "Vpp"},
    {mtop, "top", uvolts, "top"},
    {mbase, "base", uvolts, "base"},
    {mamp, "amp", uvolts, "amp"},
    {movershoot, "overshoot", upercent, "overshoot"},
    {mpreshoot, "preshoot", upercent, "preshoot"},
    {mmean, "mean", uvolts, "mean"},
    {mrms, "rms", uvolts, "RMS"},
    {macrms, "acrms", uvolts, "AC RMS"},
    {mperiod, "period", useconds, "T"},
    {mfreq, "freq", uhertz, "f"},
    {mpositivewidth, "pwidth", useconds, "+width"},
    {mnegativewidth, "nwidth", useconds, "-width"},
    {mduty, "duty", upercent, "duty"},
    {mrise, "rise", useconds, "rise"},
    {mfall, "fall", useconds, "fall"},
    {mdelay, "delay", useconds, "delay"},
    {mphase, "phase", udegrees, "phase"},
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

// The columns: each channel's values, delay and phase, then the columns
// added since (the bounds' flags and the delay's resolution), so that the
// older ones stay where they were.
constexpr int valuecolumns = 2 * mchannelvalues + (mvalues - mchannelvalues);
constexpr int boundcolumns = 4;  // ch1 rise, ch1 fall, ch2 rise, ch2 fall
constexpr int allcolumns = valuecolumns + boundcolumns + 1;
static_assert(allcolumns == measurecolumns, "every column counted in measure.h");

// What column i holds.
enum columnkind { cvalue, cbound, cresolution };
struct column {
    int kind;
    int ch;     // 0, 1; -1 between the channels
    int which;  // the value it holds or flags
};

bool columnof(int i, column* c) {
    if (i < 0 || i >= allcolumns) return false;
    if (i < 2 * mchannelvalues) *c = {cvalue, i / mchannelvalues, i % mchannelvalues};
    else if (i < valuecolumns) *c = {cvalue, -1, mdelay + (i - 2 * mchannelvalues)};
    else if (i < valuecolumns + boundcolumns)
        *c = {cbound, (i - valuecolumns) / 2, (i - valuecolumns) % 2 ? mfall : mrise};
    else *c = {cresolution, -1, mdelay};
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

const char* measurelabel(int which) { return known(which) ? table[which].label : ""; }

const char* measureunitname(int which) {
    return known(which) ? unitnames[table[which].unit].name : "";
}

int measurecolumnchannel(int i) {
    column c{};
    if (!columnof(i, &c)) return -1;
    return c.ch + 1;
}

int measurecolumnwhich(int i) {
    column c{};
    return columnof(i, &c) ? c.which : -1;
}

size_t measurecolumnname(int i, char* out, size_t size) {
    column c{};
    if (!columnof(i, &c)) return copy("", out, size);
    char name[40] = "";
    if (c.ch >= 0) std::strcat(name, c.ch == 0 ? "ch1_" : "ch2_");
    std::strcat(name, measurename(c.which));
    std::strcat(name, "_");
    std::strcat(name, c.kind == cbound        ? "bound"
                      : c.kind == cresolution ? "resolution_s"
                                              : measureunitname(c.which));
    return copy(name, out, size);
}

measurevalue measurecolumnvalue(const sweepmeasure* m, int i) {
    column c{};
    const measurevalue none{0, false, false, false};
    if (!columnof(i, &c)) return none;
    const measurevalue v = measureget(m, c.ch < 0 ? 0 : c.ch, c.which);
    if (!v.ok) return none;
    switch (c.kind) {
    case cbound: return measurevalue{v.bound ? 1.0 : 0.0, true, false, false};
    case cresolution: return measurevalue{m->resolution, true, false, false};
    default: return v;
    }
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
    const measurevalue v = measurecolumnvalue(m, i);
    return measurenumber(&v, out, size);
}

}  // namespace vx
