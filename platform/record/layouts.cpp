// SPDX-License-Identifier: GPL-3.0-or-later
// The layouts the formats share: a sweep's description and rows, a
// reading's fields.
#include "platform/record/layouts.h"

#include <cmath>

namespace vx {

double samplevolts(int sample, double fullscale) { return (sample - 127) * fullscale / 128.0; }

const char* modename(int mode) {
    if (mode == 0) return "continuous";
    if (mode == 1) return "single";
    return "normal";
}

rowvalues rowat(const sweeprecord* r, int c) {
    if (r->channels != 2) return {1, r->samples[c], -1};
    const int ch1 = r->samples[c & ~1];
    int ch2 = -1;
    if (c & 1) ch2 = r->samples[c];
    else if (c >= 1) ch2 = r->samples[c - 1];
    else if (r->n > 1) ch2 = r->samples[1];
    return {(c & 1) ? 2 : 1, ch1, ch2};
}

void describe(textout* o, const sweeprecord* r, int64_t when, const char* prefix, const char* eol) {
    char iso[48];
    auto line = [&](const char* a) {
        o->put(prefix);
        o->put(a);
    };
    line("vellox sweep");
    if (r->number > 0) {
        o->put(" ");
        o->putint(r->number);
    }
    o->put(eol);
    line("time: ");
    recordiso(when, iso, sizeof iso);
    o->put(iso);
    o->put(eol);
    line("sample period: ");
    o->putint(r->period);
    o->put(" us");
    o->put(eol);
    line("channels: ");
    o->putint(r->channels);
    if (r->channels == 2) {
        o->put(
            " (taken in turn one sample period apart: ch1 in the even rows and ch2 in the odd "
            "ones; each channel's value stands until its next sample)");
    } else {
        o->put(" (ch2 not sampled: nan)");
    }
    o->put(eol);
    line("range: ");
    o->putfixed(r->fullscale, 3);
    o->put(" V full scale (range code 0x");
    const char* hex = "0123456789ABCDEF";
    char code[2] = {hex[(r->rangecode >> 4) & 15], hex[r->rangecode & 15]};
    o->put(code, 2);
    o->put(")");
    o->put(eol);
    line("mode: ");
    o->put(modename(r->mode));
    o->put(eol);
    line("trigger level: ");
    // A level typed at the menu may have overflowed to infinity.
    if (std::isfinite(r->triglevel)) {
        o->putfixed(r->triglevel, 3);
        o->put(" V");
    } else {
        o->put("--");
    }
    o->put(eol);
    line("trigger slope: ");
    o->put(r->slope ? "rising" : "falling");
    o->put(eol);
    line("trigger position: ");
    o->putint(r->trigpos);
    o->put("/8");
    o->put(eol);
    line("trigger: ");
    if (!r->triggered) {
        o->put("free run");
    } else {
        // The row of the trigger sample (channel 1's); 0 is the first row.
        const long k = r->trigcolumn;
        o->put("row ");
        o->putint(k);
        o->put(" at ");
        o->putseconds(k * long(r->period));
        o->put(" s (");
        if (k < 0) o->put("before the first row; ");
        recordiso(when + int64_t(k) * r->period, iso, sizeof iso);
        o->put(iso);
        o->put(")");
    }
    o->put(eol);
    for (int i = 0; i < r->nvalues; ++i) {
        if (!recordvalueofsweep(r, i)) continue;
        line("measured ");
        o->put(r->values[i].name);
        o->put(": ");
        if (r->values[i].ok) o->putdouble(r->values[i].v);
        else o->put("--");
        if (r->values[i].ok && r->values[i].over) o->put(" (over range)");
        o->put(eol);
    }
}

void trendfields(fieldout* f, const sweeprecord* r, const char* when, uint64_t elapsedus,
                 const char* eol) {
    f->begin();
    f->text("time", when);
    f->seconds("elapsed_s", long(elapsedus));
    f->values(r, r->allvalues);
    f->end(eol);
}

void readingfields(fieldout* f, const dvmreading* d, const char* iso, uint64_t firstus) {
    if (f->style == fieldstyle::json) f->text("time", iso);
    f->seconds("time_s", long(d->us - firstus));
    f->fixed("ch1_V", d->volts, 6);
    f->integer("ch1_raw", d->ad);
    f->integer("ch2_raw", d->ad1);
    f->fixed("range_V", d->fullscale, 3);
}

}  // namespace vx
