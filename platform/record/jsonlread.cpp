// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON lines of sweeps read back (jsonlformat.cpp): one object a line,
// its settings, range, trigger and each channel's own counts. The objects
// are read with a small scanner that knows only what JSON allows, nested
// no deeper than a sweep's line nests, and never reads past the line.
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/record/layouts.h"
#include "platform/record/recording.h"

namespace vx {

namespace {

// A line is a sweep's samples twice over (counts and volts) and its
// measurements, and its spectrum when asked for: well under a megabyte.
constexpr size_t linemost = 1024 * 1024;
// Bounds the recursion between skipvalue and skipgroup, so a line of nothing but brackets cannot
// exhaust the stack. A sweep's line needs little of it: the levels of a spectrum's channel sit at
// depth 3, counting the line's own object as 0.
constexpr int depthmost = 8;

// A stretch of text from p up to but not including end; it owns nothing and needs no terminator.
// Functions that take a span* move p past what they read, and those that take it by value leave
// the caller's place as it was.
struct span {
    const char* p;
    const char* end;
};

void blank(span* s) {
    while (s->p < s->end && (*s->p == ' ' || *s->p == '\t' || *s->p == '\r' || *s->p == '\n'))
        ++s->p;
}

// Past a string (at its opening quote); its text without the quotes in *text.
bool skipstring(span* s, span* text) {
    if (s->p >= s->end || *s->p != '"') return false;
    const char* start = ++s->p;
    while (s->p < s->end) {
        const char c = *s->p;
        if (c == '"') {
            if (text != nullptr) *text = {start, s->p};
            ++s->p;
            return true;
        }
        // JSON allows no bare control character in a string, so a string left open fails at the
        // line's end.
        if (static_cast<unsigned char>(c) < 0x20) return false;
        if (c == '\\') {
            if (s->end - s->p < 2) return false;
            s->p += s->p[1] == 'u' ? 6 : 2;
            if (s->p > s->end) return false;
            continue;
        }
        ++s->p;
    }
    return false;
}

// Declared ahead because skipgroup and skipvalue call each other.
bool skipvalue(span* s, int depth);

// Past an object or array (at its bracket), each member's value skipped.
bool skipgroup(span* s, int depth, char close) {
    if (depth > depthmost) return false;
    ++s->p;
    blank(s);
    // An empty group is accepted only here, before the first member. After a comma the loop
    // demands another member, so "[1,]" fails.
    if (s->p < s->end && *s->p == close) {
        ++s->p;
        return true;
    }
    for (;;) {
        blank(s);
        // Members of an object have a name and a colon before the value; the elements of an array
        // go straight to the value.
        if (close == '}') {
            if (!skipstring(s, nullptr)) return false;
            blank(s);
            if (s->p >= s->end || *s->p != ':') return false;
            ++s->p;
        }
        if (!skipvalue(s, depth + 1)) return false;
        blank(s);
        if (s->p >= s->end) return false;
        if (*s->p == close) {
            ++s->p;
            return true;
        }
        if (*s->p != ',') return false;
        ++s->p;
    }
}

// Moves past one value of whatever kind, and returns false when there is none or it is malformed
// or nested too deep. The depth is that of the value itself; skipgroup adds one for what it holds.
bool skipvalue(span* s, int depth) {
    blank(s);
    if (s->p >= s->end) return false;
    switch (*s->p) {
    case '{': return skipgroup(s, depth, '}');
    case '[': return skipgroup(s, depth, ']');
    case '"': return skipstring(s, nullptr);
    default: break;
    }
    // A number, true, false or null is taken as the run of characters up to the next delimiter.
    // What it says is judged by number, integer or isnull, once a caller asks for that member.
    const char* start = s->p;
    while (s->p < s->end && std::strchr(",}] \t\r\n", *s->p) == nullptr) ++s->p;
    // An empty run means that a delimiter stands where a value should be.
    return s->p > start;
}

// The value of member key of the object obj (which begins at its brace).
bool member(span obj, const char* key, span* value) {
    // obj is a copy, so each call searches from the opening brace again and the members may come
    // in any order. Of two members with one name the first is found.
    blank(&obj);
    if (obj.p >= obj.end || *obj.p != '{') return false;
    ++obj.p;
    const size_t k = std::strlen(key);
    for (;;) {
        blank(&obj);
        span name{};
        if (!skipstring(&obj, &name)) return false;
        blank(&obj);
        if (obj.p >= obj.end || *obj.p != ':') return false;
        ++obj.p;
        blank(&obj);
        const char* start = obj.p;
        // The value has to be skipped even when the name is not the one sought, since its end is
        // where the next member begins. It lies inside obj, hence depth 1.
        if (!skipvalue(&obj, 1)) return false;
        if (size_t(name.end - name.p) == k && std::memcmp(name.p, key, k) == 0) {
            *value = {start, obj.p};
            return true;
        }
        blank(&obj);
        // The closing brace ends up here too, so a name the object does not have gives false, just
        // as broken text does.
        if (obj.p >= obj.end || *obj.p != ',') return false;
        ++obj.p;
    }
}

bool number(span v, double* out) {
    blank(&v);
    const auto r = std::from_chars(v.p, v.end, *out);
    // from_chars also reads "inf" and "nan", which are no numbers in JSON; isfinite turns them
    // away.
    return r.ec == std::errc() && std::isfinite(*out);
}

bool integer(span v, long* out) {
    blank(&v);
    const auto r = std::from_chars(v.p, v.end, *out);
    // The digits must fill the whole value, so "3.0" and "1e3" are refused, as is a number too
    // large for long.
    return r.ec == std::errc() && r.ptr == v.end;
}

bool isnull(span v) {
    blank(&v);
    return v.end - v.p == 4 && std::memcmp(v.p, "null", 4) == 0;
}

// Whether the value is a string of exactly this text. A value of another kind gives false, with no
// error of its own.
bool word(span v, const char* w) {
    span text{};
    blank(&v);
    if (!skipstring(&v, &text)) return false;
    const size_t n = size_t(text.end - text.p);
    return n == std::strlen(w) && std::memcmp(text.p, w, n) == 0;
}

// The counts of a channel's "raw" array into every per-th column from
// first: how many, or -1 when it is no array of counts.
int counts(span v, uint8_t* samples, int first, int per, int most) {
    blank(&v);
    if (v.p >= v.end || *v.p != '[') return -1;
    ++v.p;
    int n = 0;
    for (;;) {
        blank(&v);
        // Only an array with no counts at all may close here; after a comma the "]" reaches
        // from_chars and fails.
        if (v.p < v.end && *v.p == ']' && n == 0) return 0;
        long c = 0;
        const auto r = std::from_chars(v.p, v.end, c);
        // n >= most is tested before the store, so a longer array never writes beyond the columns
        // meant for its channel.
        if (r.ec != std::errc() || c < 0 || c > 255 || n >= most) return -1;
        // With first 1 and per 2 the third count (n is 2) goes to column 1 + 2 * 2 = 5, between
        // two samples of channel 1.
        samples[first + n * per] = uint8_t(c);
        ++n;
        v.p = r.ptr;
        blank(&v);
        if (v.p >= v.end) return -1;
        if (*v.p == ']') return n;
        if (*v.p != ',') return -1;
        ++v.p;
    }
}

// Decides by the first bytes alone, which are those sweepjson begins a line with, so the order of
// its first member matters. Only a file of readings or measurements gets a reason in *why.
recordingkind holds(int, const unsigned char* head, size_t n, std::string* why) {
    if (n >= 9 && std::memcmp(head, "{\"sweep\":", 9) == 0) return recordingkind::sweeps;
    if (n >= 8 && std::memcmp(head, "{\"time\":", 8) == 0) {
        *why = "vellox's measurements alone or the voltmeter's readings, a line each: no sweeps";
        return recordingkind::notsweeps;
    }
    return recordingkind::other;
}

}  // namespace

// Reads one line into *out. The whole line is checked as JSON first, then each member is looked up
// by name. On false *why holds the reason and *out may be partly filled, but its n is still 0:
// that is set last, once both channels are complete.
bool jsonsweepparse(const char* text, size_t n, recordedsweep* out, std::string* why) {
    describedefaults(out);
    out->n = 0;
    span line{text, text + n};
    auto fault = [&](const char* what) {
        *why = what;
        return false;
    };
    {
        span whole = line;
        blank(&whole);
        if (whole.p >= whole.end || *whole.p != '{' || !skipvalue(&whole, 0))
            return fault("not a whole JSON object");
        // The line's own end counts as blank, so text may be passed with or without it.
        blank(&whole);
        if (whole.p != whole.end) return fault("more than one JSON object on the line");
    }
    span v{}, settings{};
    long k = 0;
    if (!member(line, "sweep", &v) || !integer(v, &k) || k < 0) return fault("no sweep's number");
    out->number = k;
    // The time is for display only: it may be missing, it is cut to the size of the field, and
    // characters outside printable ASCII become "?".
    if (member(line, "time", &v)) {
        span t{};
        blank(&v);
        if (skipstring(&v, &t)) {
            size_t len = size_t(t.end - t.p);
            if (len > sizeof out->time - 1) len = sizeof out->time - 1;
            for (size_t i = 0; i < len; ++i)
                out->time[i] = t.p[i] >= 0x20 && t.p[i] < 0x7f ? t.p[i] : '?';
            out->time[len] = 0;
        }
    }
    if (!member(line, "settings", &settings)) return fault("no settings");
    if (!member(settings, "period_us", &v) || !integer(v, &k) || k < 1 || k > 1000000)
        return fault("a sample period is a whole number of us, 1 to 1000000");
    out->period = double(k);
    if (!member(settings, "channels", &v) || !integer(v, &k) || (k != 1 && k != 2))
        return fault("a sweep has 1 or 2 channels");
    out->channels = int(k);
    // The mode, level, slope and position may be missing; each then keeps what describedefaults
    // gave it.
    if (member(settings, "mode", &v)) {
        if (word(v, "continuous")) out->mode = 0;
        else if (word(v, "single")) out->mode = 1;
        else if (word(v, "normal")) out->mode = 2;
        else return fault("a mode is continuous, single or normal");
    }
    // putsettings writes null for a level that is not finite. It leaves the NaN of
    // describedefaults in place, so an infinite level comes back as NaN.
    if (member(settings, "level_V", &v) && !isnull(v) && !number(v, &out->triglevel))
        return fault("a trigger level is a number of volts, or null");
    if (member(settings, "slope", &v)) out->slope = word(v, "falling") ? 0 : 1;
    if (member(settings, "position", &v)) {
        if (!integer(v, &k) || k < 0 || k > 7) return fault("a trigger position is 0 to 7");
        out->trigpos = int(k);
    }
    double fs = 0;
    // Comparing for equality works because "2.400" is read to the same double as the constant 2.4.
    // A value that is merely near, such as 2.41, is refused.
    if (!member(line, "range_V", &v) || !number(v, &fs) || !(fs == 2.4 || fs == 6 || fs == 12))
        return fault("a range is 2.4, 6 or 12 V");
    out->fullscale = fs;
    if (!member(line, "range_code", &v) || !integer(v, &k) || k < 0 || k > 255)
        return fault("no range code");
    out->rangecode = int(k);
    // A null or missing trigger leaves the sweep as free running, which describedefaults has set.
    // The row may be negative, down to -2, for a trigger ahead of the first sample.
    if (member(line, "trigger", &v) && !isnull(v)) {
        span row{};
        if (!member(v, "row", &row) || !integer(row, &k) || k < -2 || k >= 1024)
            return fault("a trigger is null or has its row");
        out->triggered = true;
        out->trigcolumn = int(k);
    }
    // Each channel's own counts, channel 2's in the odd columns.
    const int per = out->channels;
    // A sweep has 639 columns. Two channels share them in turn: channel 1 takes the even ones, 0
    // to 638, which are 320, and channel 2 the odd ones, 1 to 637, which are 319.
    const int want[2] = {per == 2 ? 320 : 639, 319};
    for (int ch = 0; ch < per; ++ch) {
        span c{}, raw{};
        if (!member(line, ch == 0 ? "ch1" : "ch2", &c) || !member(c, "raw", &raw))
            return fault(ch == 0 ? "no counts of channel 1" : "no counts of channel 2");
        const int got = counts(raw, out->samples, ch, per, want[ch]);
        // Catches both an array that is too short and the -1 of counts.
        if (got != want[ch]) return fault("a channel's counts are not a whole sweep's");
    }
    out->n = 639;
    return true;
}

namespace {

// Finds where each line begins in one pass, without parsing any; a line that is no sweep shows up
// only when sweep() reads it. Afterwards at holds count + 1 offsets, the last being where the
// sweeps end, so that sweep k is the bytes from at[k] to at[k + 1].
bool index(recordingindex* idx, std::string* why) {
    const int fd = recordingfileopen(idx->path.c_str(), why);
    if (fd < 0) return false;
    idx->at.clear();
    idx->lines.clear();
    bool start = true;
    const int64_t size = recordingscan(fd, why, [&](const char* chunk, size_t n, uint64_t at) {
        for (size_t i = 0; i < n; ++i) {
            if (start && long(idx->at.size()) < recordingsweepmax) {
                idx->at.push_back(at + i);
                idx->lines.push_back(long(idx->at.size()));
            }
            // Kept across chunks, so a line that begins with a new chunk is found as well.
            start = chunk[i] == '\n';
        }
    });
    if (size < 0) return false;
    const uint64_t offset = uint64_t(size);
    // A last line without its end was cut short as it was written: the
    // sweeps end where it begins.
    uint64_t end = offset;
    // start is false when the last byte was no line end. With lines at 0, 100 and 200 and the
    // third cut short, 200 becomes the end, and two sweeps remain with at as 0, 100, 200.
    if (!idx->at.empty() && !start && long(idx->at.size()) < recordingsweepmax) {
        idx->stop = "stops in its line " + std::to_string(idx->at.size()) +
                    ": cut short, the line has no end";
        end = idx->at.back();
        idx->at.pop_back();
        idx->lines.pop_back();
    }
    // Taken before the closing offset is added, which is no sweep.
    idx->count = long(idx->at.size());
    idx->at.push_back(end);
    // When the only line was the one cut short, that is the reason given.
    if (idx->count == 0) {
        *why = idx->stop.empty() ? "a JSON lines file with no sweep in it" : idx->stop;
        return false;
    }
    return true;
}

bool sweep(recordingindex* idx, long k, recordedsweep* out, std::string* why) {
    if (k < 0 || k >= idx->count) {
        *why = "no such sweep";
        return false;
    }
    // Valid for the last sweep too, thanks to the closing offset that index adds.
    const uint64_t from = idx->at[size_t(k)];
    uint64_t to = idx->at[size_t(k) + 1];
    const std::string where = "line " + std::to_string(idx->lines[size_t(k)]) + ": ";
    // Tested before the read, so that the buffer never grows beyond linemost.
    if (to - from > linemost) {
        *why = where + "a line longer than a megabyte is no sweep of vellox's";
        return false;
    }
    const int fd = recordingfileopen(idx->path.c_str(), why);
    if (fd < 0) return false;
    // Static so that its memory is used again from sweep to sweep; two threads must therefore not
    // be in this function at once.
    static std::string text;
    // The file is opened anew for each sweep and may have changed since index ran, so the offsets
    // may no longer fit it.
    const bool read = recordingreadat(fd, from, size_t(to - from), &text);
    ::close(fd);
    if (!read) {
        *why = where + "the file is shorter than when it was opened";
        return false;
    }
    if (!jsonsweepparse(text.data(), text.size(), out, why)) {
        *why = where + *why;
        return false;
    }
    return true;
}

}  // namespace

extern const formatreader jsonlreader = {holds, index, sweep};

}  // namespace vx
