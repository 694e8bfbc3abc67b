// SPDX-License-Identifier: GPL-3.0-or-later
// The layouts the formats share: a sweep's description and rows, a
// reading's fields.
#include "platform/record/layouts.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace vx {

// Turns counts into volts, rows and described lines for the formats, and reads such a description
// back. A count of 127 is 0 V and 128 counts are the full scale, so 255 at 12 V is 12 V. describe
// writes a sweep's settings a line each, and describeread takes those lines one at a time, so the
// wording of the two has to change together. A reader calls describedefaults before the first
// line, and describeread marks in *seen which lines it has met. trendfields and readingfields name
// the fields of a row and leave its style to fieldout.
double samplevolts(int sample, double fullscale) { return (sample - 127) * fullscale / 128.0; }

// Any value other than 0 and 1 is called normal; the readers turn that name back into 2.
const char* modename(int mode) {
    if (mode == 0) return "continuous";
    if (mode == 1) return "single";
    return "normal";
}

// Gives the channel sampled in row c, then the count of each channel that stands in that row, -1
// meaning none. c must be a row of the sweep.
rowvalues rowat(const sweeprecord* r, int c) {
    if (r->channels != 2) return {1, r->samples[c], -1};
    // Clears the lowest bit to get the even row at or before c: rows 4 and 5 both take channel 1
    // from row 4.
    const int ch1 = r->samples[c & ~1];
    int ch2 = -1;
    // An odd row has channel 2's own sample and an even one repeats the sample before it, so row 4
    // shows that of row 3. Row 0 has none before it and borrows that of row 1; a sweep of a single
    // sample has none at all.
    if (c & 1) ch2 = r->samples[c];
    else if (c >= 1) ch2 = r->samples[c - 1];
    else if (r->n > 1) ch2 = r->samples[1];
    return {(c & 1) ? 2 : 1, ch1, ch2};
}

// Each line is wrapped in prefix and eol, which is how one description serves formats with
// different comment marks. describeread expects its lines without either.
void describe(textout* o, const sweeprecord* r, int64_t when, const char* prefix, const char* eol) {
    char iso[48];
    // Only begins a line; whoever calls it puts the value and then eol.
    auto line = [&](const char* a) {
        o->put(prefix);
        o->put(a);
    };
    line("vellox sweep");
    // A sweep without a number gets the bare words, which describeread reads back as number 0.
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
    // Two digits every time, 10 being "0A", because describeread insists on exactly two before the
    // bracket. The array has no terminator, hence the length given to put.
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
        // The column times the period is a count of microseconds: row 100 at 10 us is 1000 us
        // after the first sample.
        o->putseconds(k * long(r->period));
        o->put(" s (");
        // A negative row makes both the offset and the wall-clock time earlier than the sweep's
        // start.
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

namespace {

// The line after a lead it begins with, or nullptr.
const char* after(const char* line, size_t n, const char* lead) {
    // The length is compared first, so that memcmp stays within a line shorter than the lead.
    const size_t k = std::strlen(lead);
    return n >= k && std::memcmp(line, lead, k) == 0 ? line + k : nullptr;
}

// A whole number from p on, the end it stopped at in *end.
bool whole(const char* p, const char* end, long* v, const char** stop) {
    const auto r = std::from_chars(p, end, *v);
    *stop = r.ptr;
    return r.ec == std::errc();
}

// The text must be the word and nothing more. Called from where a number stopped, it checks the
// unit and the line's end together: "10 us" passes, "10 usec" does not.
bool same(const char* p, const char* end, const char* word) {
    const size_t k = std::strlen(word);
    return size_t(end - p) == k && std::memcmp(p, word, k) == 0;
}

}  // namespace

// Covers what a description may leave out, NaN standing for a level that is not known. The period,
// channels, range and samples are not touched, so the caller has to get them from the recording.
void describedefaults(recordedsweep* out) {
    out->mode = 2;
    out->triglevel = std::numeric_limits<double>::quiet_NaN();
    out->slope = 1;
    out->trigpos = 4;
    out->triggered = false;
    out->trigcolumn = 0;
    out->number = 0;
    out->time[0] = 0;
    out->foreign = false;
}

// Takes one line of n characters, which needs no terminator. A known lead with a bad value sets
// *why, returns false and leaves its bit in *seen unset; a line with no known lead returns true
// and sets no bit, so the caller can tell from *seen what was there.
bool describeread(const char* line, size_t n, recordedsweep* out, unsigned* seen,
                  std::string* why) {
    const char* end = line + n;
    const char* v = nullptr;
    const char* stop = nullptr;
    long k = 0;
    auto bad = [&](const char* what) {
        *why = what;
        return false;
    };
    if ((v = after(line, n, "vellox sweep")) != nullptr) {
        out->number = 0;
        // A space after the words promises a number that runs to the line's end; without the space
        // the line has to stop there.
        if (v < end && *v == ' ' && (!whole(v + 1, end, &k, &stop) || stop != end || k < 0))
            return bad("the sweep's number is no number");
        if (v < end && *v == ' ') out->number = k;
        else if (v != end) return bad("the line that begins a sweep is not vellox's");
        *seen |= describedsweep;
    } else if ((v = after(line, n, "time: ")) != nullptr) {
        const size_t len =
            size_t(end - v) < sizeof out->time - 1 ? size_t(end - v) : sizeof out->time - 1;
        // Replaces what is not printable ASCII, so that the text can be shown as it is.
        for (size_t i = 0; i < len; ++i) out->time[i] = v[i] >= 0x20 && v[i] < 0x7f ? v[i] : '?';
        out->time[len] = 0;
        *seen |= describedtime;
    } else if ((v = after(line, n, "sample period: ")) != nullptr) {
        if (!whole(v, end, &k, &stop) || !same(stop, end, " us") || k < 1 || k > 1000000)
            return bad("a sample period is a whole number of us, 1 to 1000000");
        out->period = double(k);
        *seen |= describedperiod;
    } else if ((v = after(line, n, "channels: ")) != nullptr) {
        // describe adds an explanation after the digit, so a space and any text may follow, but
        // "12" or "2x" is refused.
        if (!whole(v, end, &k, &stop) || (k != 1 && k != 2) || (stop != end && *stop != ' '))
            return bad("a sweep has 1 or 2 channels");
        out->channels = int(k);
        *seen |= describedchannels;
    } else if ((v = after(line, n, "range: ")) != nullptr) {
        double fs = 0;
        const auto r = std::from_chars(v, end, fs);
        const char* code = r.ptr;
        const char lead[] = " V full scale (range code 0x";
        // The 3 is the two digits and the closing bracket. The length is tested before memcmp and
        // end[-1], which rely on it.
        if (r.ec != std::errc() || !(fs == 2.4 || fs == 6 || fs == 12) ||
            size_t(end - code) != sizeof lead - 1 + 3 ||
            std::memcmp(code, lead, sizeof lead - 1) != 0 || end[-1] != ')')
            return bad("a range is 2.4, 6 or 12 V full scale with its range code");
        unsigned rc = 0;
        // Stops short of the bracket; h.ptr must reach it, or one of the two characters was no
        // hexadecimal digit.
        const auto h = std::from_chars(code + sizeof lead - 1, end - 1, rc, 16);
        if (h.ec != std::errc() || h.ptr != end - 1 || rc > 0xff)
            return bad("a range code is two hexadecimal digits");
        out->fullscale = fs;
        out->rangecode = int(rc);
        *seen |= describedrange;
    } else if ((v = after(line, n, "mode: ")) != nullptr) {
        if (same(v, end, "continuous")) out->mode = 0;
        else if (same(v, end, "single")) out->mode = 1;
        else if (same(v, end, "normal")) out->mode = 2;
        else return bad("a mode is continuous, single or normal");
        *seen |= describedmode;
    } else if ((v = after(line, n, "trigger level: ")) != nullptr) {
        double level = 0;
        const auto r = std::from_chars(v, end, level);
        // "--" is tested first because from_chars fails on it. isfinite is needed as well, since
        // "inf V" would be read as a number.
        if (same(v, end, "--")) level = std::numeric_limits<double>::quiet_NaN();
        else if (r.ec != std::errc() || !same(r.ptr, end, " V") || !std::isfinite(level))
            return bad("a trigger level is a number of volts, or --");
        out->triglevel = level;
        *seen |= describedlevel;
    } else if ((v = after(line, n, "trigger slope: ")) != nullptr) {
        if (same(v, end, "rising")) out->slope = 1;
        else if (same(v, end, "falling")) out->slope = 0;
        else return bad("a slope is rising or falling");
        *seen |= describedslope;
    } else if ((v = after(line, n, "trigger position: ")) != nullptr) {
        if (!whole(v, end, &k, &stop) || !same(stop, end, "/8") || k < 0 || k > 7)
            return bad("a trigger position is 0/8 to 7/8");
        out->trigpos = int(k);
        *seen |= describedposition;
    } else if ((v = after(line, n, "trigger: ")) != nullptr) {
        // Only the row is kept. The seconds and the time that describe writes after it follow from
        // the row, the period and the sweep's time, and are not checked.
        if (same(v, end, "free run")) {
            out->triggered = false;
        } else if ((v = after(v, size_t(end - v), "row ")) != nullptr && whole(v, end, &k, &stop) &&
                   k >= -2 && k < 1024) {
            out->triggered = true;
            out->trigcolumn = int(k);
        } else {
            return bad("a trigger is free run or a row");
        }
        *seen |= describedtrigger;
    }
    return true;
}

// Writes a complete row, begin and end included, whereas readingfields writes the fields alone and
// leaves both to its caller.
void trendfields(fieldout* f, const sweeprecord* r, const char* when, uint64_t elapsedus,
                 const char* eol) {
    f->begin();
    f->text("time", when);
    f->seconds("elapsed_s", long(elapsedus));
    f->values(r, r->allvalues);
    f->end(eol);
}

void readingfields(fieldout* f, const dvmreading* d, const char* iso, uint64_t firstus) {
    // Only the JSON style gets the wall-clock time in the row itself; in other styles iso is not
    // used.
    if (f->style == fieldstyle::json) f->text("time", iso);
    // The run's first reading gives 0. firstus must not be later than d->us, since the subtraction
    // is unsigned.
    f->seconds("time_s", long(d->us - firstus));
    f->fixed("ch1_V", d->volts, 6);
    f->integer("ch1_raw", d->ad);
    f->integer("ch2_raw", d->ad1);
    f->fixed("range_V", d->fullscale, 3);
}

}  // namespace vx
