// SPDX-License-Identifier: GPL-3.0-or-later
// JSON lines (.jsonl): one object a line, a sweep or a reading, for the
// command line's stream of a run.
#include <cmath>

#include "platform/record/format.h"
#include "platform/record/layouts.h"

namespace vx {

namespace {

bool issweeplines(int fd) { return filebeginswith(fd, "{\"sweep\":", 9); }
bool isreadinglines(int fd) { return filebeginswith(fd, "{\"time\":\"", 9); }

// The settings the sweep was taken with.
void putsettings(textout* o, const sweeprecord* r) {
    o->put("\"settings\":{\"period_us\":");
    o->putint(r->period);
    o->put(",\"channels\":");
    o->putint(r->channels);
    o->put(",\"mode\":\"");
    o->put(modename(r->mode));
    o->put("\",\"level_V\":");
    // A level typed at the menu may have overflowed to infinity (the sweeps
    // then run free): JSON has no such number.
    if (std::isfinite(r->triglevel)) o->putfixed(r->triglevel, 6);
    else o->put("null");
    o->put(",\"slope\":\"");
    o->put(r->slope ? "rising" : "falling");
    o->put("\",\"position\":");
    o->putint(r->trigpos);
    o->put("}");
}

// The trigger's row, its time from the first sample and on the wall clock;
// null for a sweep that ran free.
void puttrigger(textout* o, const sweeprecord* r, int64_t when) {
    o->put("\"trigger\":");
    if (!r->triggered) {
        o->put("null");
        return;
    }
    char iso[48];
    o->put("{\"row\":");
    o->putint(r->trigcolumn);
    o->put(",\"time_s\":");
    o->putseconds(long(r->trigcolumn) * r->period);
    o->put(",\"time\":\"");
    recordiso(when + int64_t(r->trigcolumn) * r->period, iso, sizeof iso);
    o->put(iso);
    o->put("\"}");
}

// One channel's own samples (ch 0 or 1 of per taken in turn), each with its
// own time: channel 2's are taken one period after channel 1's.
void putchannel(textout* o, const sweeprecord* r, int ch, int per) {
    o->put(ch == 0 ? "\"ch1\":{\"time_s\":" : "\"ch2\":{\"time_s\":");
    o->putseconds(long(ch) * r->period);
    o->put(",\"step_s\":");
    o->putseconds(long(per) * r->period);
    o->put(",\"raw\":[");
    for (int c = ch; c < r->n; c += per) {
        if (c != ch) o->put(",");
        o->putint(r->samples[c]);
    }
    o->put("],\"V\":[");
    for (int c = ch; c < r->n; c += per) {
        if (c != ch) o->put(",");
        o->putfixed(samplevolts(r->samples[c], r->fullscale), 6);
    }
    o->put("]}");
}

// The sweep's values, and the names of those taken over range.
void putmeasurements(textout* o, const sweeprecord* r) {
    o->put("\"measurements\":");
    fieldout f{o, fieldstyle::json};
    f.begin();
    f.sweepvalues(r);
    f.end("");
    bool any = false;
    for (int i = 0; i < r->nvalues; ++i) {
        if (!recordvalueofsweep(r, i) || !r->values[i].ok || !r->values[i].over) continue;
        o->put(any ? ",\"" : ",\"over_range\":[\"");
        o->put(r->values[i].name);
        o->put("\"");
        any = true;
    }
    if (any) o->put("]");
}

// The spectrum: its window and bin width, the bins' frequencies, then each
// channel's levels and peak (null when it has none).
void putspectrum(textout* o, const recordspectrum* s) {
    o->put("\"spectrum\":{\"window\":\"");
    o->put(s->window);
    o->put("\",\"bin_Hz\":");
    o->putfixed(s->step, 6);
    o->put(",\"Hz\":[");
    for (int k = 0; k < s->bins; ++k) {
        if (k != 0) o->put(",");
        o->putfixed(k * s->step, 3);
    }
    o->put("]");
    for (int ch = 0; ch < s->channels; ++ch) {
        o->put(ch == 0 ? ",\"ch1\":{\"dBV\":[" : ",\"ch2\":{\"dBV\":[");
        for (int k = 0; k < s->bins; ++k) {
            if (k != 0) o->put(",");
            o->putfixed(s->dbv[ch][k], 3);
        }
        o->put("],\"peak_Hz\":");
        if (s->peak[ch]) o->putfixed(s->peakhz[ch], 3);
        else o->put("null");
        o->put(",\"peak_dBV\":");
        if (s->peak[ch]) o->putfixed(s->peakdbv[ch], 3);
        else o->put("null");
        o->put("}");
    }
    o->put("}");
}

size_t readingline(const dvmreading* d, int64_t wallus, uint64_t firstus, bool, char* out,
                   size_t size) {
    if (d == nullptr) return 0;  // a log begins with nothing of its own
    textout o{out, out + size};
    char iso[48];
    recordiso(wallus, iso, sizeof iso);
    fieldout f{&o, fieldstyle::json};
    f.begin();
    readingfields(&f, d, iso, firstus);
    f.end("\n");
    return o.ok ? size_t(o.p - out) : 0;
}

}  // namespace

size_t sweepjson(const sweeprecord* r, int64_t when, char* out, size_t size) {
    textout o{out, out + size};
    char iso[48];
    o.put("{\"sweep\":");
    o.putint(r->number);
    o.put(",\"time\":\"");
    recordiso(when, iso, sizeof iso);
    o.put(iso);
    o.put("\",");
    putsettings(&o, r);
    o.put(",\"range_V\":");
    o.putfixed(r->fullscale, 3);
    o.put(",\"range_code\":");
    o.putint(r->rangecode);
    o.put(",");
    puttrigger(&o, r, when);
    const int per = r->channels == 2 ? 2 : 1;
    for (int ch = 0; ch < per; ++ch) {
        o.put(",");
        putchannel(&o, r, ch, per);
    }
    if (r->nvalues > 0) {
        o.put(",");
        putmeasurements(&o, r);
    }
    if (r->spectrum != nullptr) {
        o.put(",");
        putspectrum(&o, r->spectrum);
    }
    o.put("}\n");
    return o.ok ? size_t(o.p - out) : 0;
}

namespace {

// A sweep of the stream: its line.
size_t streamline(const sweeprecord* r, int64_t when, uint64_t, char* out, size_t size) {
    return sweepjson(r, when, out, size);
}

}  // namespace

// Its reader (jsonlread.cpp).
extern const formatreader jsonlreader;

// Its row of the table (formats.cpp).
extern const outputformat jsonlformat = {
    "jsonl",
    {".jsonl", nullptr, nullptr},
    formatspan::run,
    formatspan::run,
    true,
    {"a JSON lines file of vellox sweeps", issweeplines},
    {"a JSON lines log of the vellox voltmeter", isreadinglines},
    nullptr,
    nullptr,
    streamline,
    readingline,
    false,
    &jsonlreader,
    true,
};

}  // namespace vx
