// SPDX-License-Identifier: GPL-3.0-or-later
// The files of a sweep: CSV (RFC 4180, CRLF), the sigrok session, a zip in
// the form libsigrok writes and reads, and a JSON line. Every number is written with
// std::to_chars or by hand, never with printf's %f, so that the decimal
// point is "." whatever LC_NUMERIC says.
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/record/record.h"
#include "platform/record/textout.h"
#include "platform/record/zipfile.h"

namespace vx {

namespace {

// The first line of every CSV file of the recorder's: the header of its
// layout. Files of the layout before it began with the first line of the
// description.
constexpr char csvheader[] = "sweep,time_s,channel,ch1_V,ch1_raw,ch2_V,ch2_raw\r\n";
constexpr char oldfirstline[] = "# vellox sweep\r\n";

// Whether the file open on fd begins with the text.
bool beginswith(int fd, const char* text, size_t n) {
    char head[64];
    if (n > sizeof head) return false;
    ssize_t got;
    do got = ::pread(fd, head, n, 0);
    while (got < 0 && errno == EINTR);
    return got == ssize_t(n) && std::memcmp(head, text, n) == 0;
}

const char* modename(int mode) {
    if (mode == 0) return "continuous";
    if (mode == 1) return "single";
    return "normal";
}

// What the sample in each row (column) of a sweep is: the channel taken
// then, and each channel's newest value. With two channels channel 1 is
// taken in the even columns and channel 2 in the odd ones; each value
// stands until its channel's next sample, and channel 2's first value
// stands in column 0 as well, before it was taken. -1: no value (channel 2
// of a one-channel sweep).
struct rowvalues {
    int channel;
    int ch1, ch2;
};

rowvalues rowat(const sweeprecord* r, int c) {
    if (r->channels != 2) return {1, r->samples[c], -1};
    const int ch1 = r->samples[c & ~1];
    int ch2 = -1;
    if (c & 1) ch2 = r->samples[c];
    else if (c >= 1) ch2 = r->samples[c - 1];
    else if (r->n > 1) ch2 = r->samples[1];
    return {(c & 1) ? 2 : 1, ch1, ch2};
}

// The description of the sweep, one line per call of line() with prefix
// before each line and eol after it. No line holds a comma, so that a
// reader that knows nothing of comments still sees one field on each.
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
    o->putfixed(r->triglevel, 3);
    o->put(" V");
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
        line("measured ");
        o->put(r->values[i].name);
        o->put(": ");
        if (r->values[i].ok) o->putdouble(r->values[i].v);
        else o->put("--");
        if (r->values[i].ok && r->values[i].over) o->put(" (over range)");
        o->put(eol);
    }
}

void putle32(unsigned char* p, float v) {
    uint32_t u = std::bit_cast<uint32_t>(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
}

}  // namespace

bool holdssweepcsv(int fd) {
    return beginswith(fd, csvheader, sizeof csvheader - 1) ||
           beginswith(fd, oldfirstline, sizeof oldfirstline - 1);
}

bool holdssession(int fd) {
    // Every session file has both; a zip of something else has neither.
    static const char* const names[] = {"metadata", "version"};
    return zipholds(fd, names, 2);
}

double samplevolts(int sample, double fullscale) { return (sample - 127) * fullscale / 128.0; }

size_t sweepcsvheader(char* out, size_t size) {
    textout o{out, out + size};
    o.put(csvheader);
    return o.ok ? size_t(o.p - out) : 0;
}

size_t sweepcsvbody(const sweeprecord* r, int64_t when, char* out, size_t size) {
    textout o{out, out + size};
    describe(&o, r, when, "# ", "\r\n");
    auto value = [&](int s) {
        o.put(",");
        if (s < 0) {
            o.put("nan,nan");
            return;
        }
        o.putfixed(samplevolts(s, r->fullscale), 6);
        o.put(",");
        o.putint(s);
    };
    for (int c = 0; c < r->n && o.ok; ++c) {
        const rowvalues v = rowat(r, c);
        o.putint(r->number);
        o.put(",");
        o.putseconds(long(c) * r->period);
        o.put(",");
        o.putint(v.channel);
        value(v.ch1);
        value(v.ch2);
        o.put("\r\n");
    }
    return o.ok ? size_t(o.p - out) : 0;
}

size_t sweepcsv(const sweeprecord* r, int64_t when, char* out, size_t size) {
    size_t h = sweepcsvheader(out, size);
    if (h == 0) return 0;
    size_t b = sweepcsvbody(r, when, out + h, size - h);
    return b == 0 ? 0 : h + b;
}

size_t sweepjson(const sweeprecord* r, int64_t when, char* out, size_t size) {
    textout o{out, out + size};
    char iso[48];
    const bool two = r->channels == 2;
    o.put("{\"sweep\":");
    o.putint(r->number);
    o.put(",\"time\":\"");
    recordiso(when, iso, sizeof iso);
    o.put(iso);
    o.put("\",\"settings\":{\"period_us\":");
    o.putint(r->period);
    o.put(",\"channels\":");
    o.putint(r->channels);
    o.put(",\"mode\":\"");
    o.put(modename(r->mode));
    o.put("\",\"level_V\":");
    o.putfixed(r->triglevel, 6);
    o.put(",\"slope\":\"");
    o.put(r->slope ? "rising" : "falling");
    o.put("\",\"position\":");
    o.putint(r->trigpos);
    o.put("},\"range_V\":");
    o.putfixed(r->fullscale, 3);
    o.put(",\"range_code\":");
    o.putint(r->rangecode);
    o.put(",\"trigger\":");
    if (!r->triggered) {
        o.put("null");
    } else {
        o.put("{\"row\":");
        o.putint(r->trigcolumn);
        o.put(",\"time_s\":");
        o.putseconds(long(r->trigcolumn) * r->period);
        o.put(",\"time\":\"");
        recordiso(when + int64_t(r->trigcolumn) * r->period, iso, sizeof iso);
        o.put(iso);
        o.put("\"}");
    }
    // Each channel's own samples, each with its own time: channel 2's are
    // taken one period after channel 1's.
    const int per = two ? 2 : 1;
    for (int ch = 0; ch < per; ++ch) {
        o.put(ch == 0 ? ",\"ch1\":{\"time_s\":" : ",\"ch2\":{\"time_s\":");
        o.putseconds(long(ch) * r->period);
        o.put(",\"step_s\":");
        o.putseconds(long(per) * r->period);
        o.put(",\"raw\":[");
        for (int c = ch; c < r->n; c += per) {
            if (c != ch) o.put(",");
            o.putint(r->samples[c]);
        }
        o.put("],\"V\":[");
        for (int c = ch; c < r->n; c += per) {
            if (c != ch) o.put(",");
            o.putfixed(samplevolts(r->samples[c], r->fullscale), 6);
        }
        o.put("]}");
    }
    if (r->nvalues > 0) {
        o.put(",\"measurements\":{");
        for (int i = 0; i < r->nvalues; ++i) {
            if (i != 0) o.put(",");
            o.put("\"");
            o.put(r->values[i].name);
            o.put("\":");
            if (r->values[i].ok && std::isfinite(r->values[i].v)) o.putdouble(r->values[i].v);
            else o.put("null");
        }
        o.put("}");
        bool any = false;
        for (int i = 0; i < r->nvalues; ++i) {
            if (!r->values[i].ok || !r->values[i].over) continue;
            o.put(any ? ",\"" : ",\"over_range\":[\"");
            o.put(r->values[i].name);
            o.put("\"");
            any = true;
        }
        if (any) o.put("]");
    }
    o.put("}\n");
    return o.ok ? size_t(o.p - out) : 0;
}

size_t sweepsr(const sweeprecord* r, int64_t when, unsigned char* out, size_t size,
               std::string* err) {
    const bool two = r->channels == 2;
    const int per = two ? 2 : 1;
    const int rows = r->n;
    if (rows <= 0 || rows > 1024) {
        if (err) *err = "bad sweep length";
        return 0;
    }

    // The metadata in libsigrok's INI form. The sample rate is whole hertz
    // there; the exact period is in the comments (and in a CSV file).
    char meta[8192];
    textout m{meta, meta + sizeof meta};
    m.put("[global]\n");
    // The libsigrok release whose session files these match.
    m.put("sigrok version=0.5.2\n\n");
    describe(&m, r, when, "# ", "\n");
    m.put("[device 1]\n");
    // Every slot of the sweep at the full sample rate: with two channels
    // each channel's value held over the other's slot, so that each sample
    // shows at the time it was taken.
    const long period = r->period > 0 ? r->period : 1;
    const long hz = (1000000 + period / 2) / period;
    m.put("samplerate=");
    if (hz % 1000 == 0) {
        m.putint(hz / 1000);
        m.put(" kHz\n");
    } else {
        m.putint(hz);
        m.put(" Hz\n");
    }
    m.put("total analog=");
    m.putint(per);
    m.put("\nanalog1=CH1\n");
    if (two) m.put("analog2=CH2\n");
    if (!m.ok) {
        if (err) *err = "the metadata does not fit";
        return 0;
    }

    unsigned char volts[2][1024 * 4];
    for (int k = 0; k < rows; ++k) {
        const rowvalues v = rowat(r, k);
        putle32(&volts[0][k * 4], float(samplevolts(v.ch1, r->fullscale)));
        if (two)
            putle32(&volts[1][k * 4], float(samplevolts(v.ch2 < 0 ? 127 : v.ch2, r->fullscale)));
    }

    // The archive in the caller's buffer, its entries stored: a session is
    // a few kilobytes, and the caller writes it through a temporary file.
    zipout z;
    zipbegin(&z, out, size, when);
    zipadd(&z, "version", "2", 1);
    zipadd(&z, "metadata", meta, size_t(m.p - meta));
    zipadd(&z, "analog-1-1-1", volts[0], size_t(rows) * 4);
    if (two) zipadd(&z, "analog-1-2-1", volts[1], size_t(rows) * 4);
    const size_t n = zipend(&z);
    if (n == 0 && err) *err = "the session does not fit its buffer";
    return n;
}

bool sweepsr(const sweeprecord* r, int64_t when, std::string* bytes, std::string* err) {
    bytes->resize(sweepsrmax);
    const size_t n =
        sweepsr(r, when, reinterpret_cast<unsigned char*>(bytes->data()), sweepsrmax, err);
    bytes->resize(n);
    return n != 0;
}

}  // namespace vx
