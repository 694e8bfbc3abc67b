// SPDX-License-Identifier: GPL-3.0-or-later
// CSV (RFC 4180's fields, lines ending in LF, which every CSV reader takes
// and line tools expect): the recorder's one layout for a sweep's file and
// the command line's stream of sweeps, and the voltmeter's log.
#include "platform/record/format.h"
#include "platform/record/layouts.h"

namespace vx {

namespace {

// The first line of every CSV file of sweeps: the header of its layout.
// Files of the layout before it began with the first line of the
// description. Earlier files ended their lines in CR LF, and still count.
constexpr char csvheader[] = "sweep,time_s,channel,ch1_V,ch1_raw,ch2_V,ch2_raw";
constexpr char oldfirstline[] = "# vellox sweep";

bool issweepcsv(int fd) {
    return filebeginswithline(fd, csvheader) || filebeginswithline(fd, oldfirstline);
}

// The header of a log: the names of a reading's fields.
size_t readingheader(char* out, size_t size) {
    textout o{out, out + size};
    fieldout f{&o, fieldstyle::names};
    const dvmreading none{};
    f.begin();
    readingfields(&f, &none, "", 0);
    f.end("");
    return o.ok ? size_t(o.p - out) : 0;
}

bool isreadingcsv(int fd) {
    char head[64];
    const size_t n = readingheader(head, sizeof head - 1);
    if (n == 0) return false;
    head[n] = 0;
    return filebeginswithline(fd, head);
}

size_t streamheader(const sweeprecord*, char* out, size_t size) {
    return sweepcsvheader(out, size);
}

// A reading as a row; before the first, the header and a comment with the
// first reading's wall-clock time (none without a reading).
size_t readingrow(const dvmreading* d, int64_t wallus, uint64_t firstus, bool first, char* out,
                  size_t size) {
    size_t at = 0;
    textout o{out, out + size};
    if (first) {
        at = readingheader(out, size);
        if (at == 0) return 0;
        o.p += at;
        o.put("\n# vellox voltmeter\n");
        if (d == nullptr) return o.ok ? size_t(o.p - out) : 0;
        char iso[48];
        recordiso(wallus, iso, sizeof iso);
        o.put("# time: ");
        o.put(iso);
        o.put("\n");
    }
    fieldout f{&o, fieldstyle::csv};
    f.begin();
    readingfields(&f, d, "", firstus);
    f.end("\n");
    return o.ok ? size_t(o.p - out) : 0;
}

}  // namespace

size_t sweepcsvheader(char* out, size_t size) {
    textout o{out, out + size};
    o.put(csvheader);
    o.put("\n");
    return o.ok ? size_t(o.p - out) : 0;
}

size_t sweepcsvbody(const sweeprecord* r, int64_t when, char* out, size_t size) {
    textout o{out, out + size};
    describe(&o, r, when, "# ", "\n");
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
        o.put("\n");
    }
    return o.ok ? size_t(o.p - out) : 0;
}

namespace {

// A sweep of the stream: its comments and rows.
size_t streambody(const sweeprecord* r, int64_t when, uint64_t, char* out, size_t size) {
    return sweepcsvbody(r, when, out, size);
}

}  // namespace

size_t sweepcsv(const sweeprecord* r, int64_t when, char* out, size_t size) {
    size_t h = sweepcsvheader(out, size);
    if (h == 0) return 0;
    size_t b = sweepcsvbody(r, when, out + h, size - h);
    return b == 0 ? 0 : h + b;
}

// Its reader (csvread.cpp).
extern const formatreader csvreader;

// Its row of the table (formats.cpp).
extern const outputformat csvformat = {
    "csv",
    {".csv", nullptr, nullptr},
    formatspan::sweep,
    formatspan::run,
    true,
    {"a CSV file of vellox sweeps", issweepcsv},
    {"a CSV log of the vellox voltmeter", isreadingcsv},
    sweepcsv,
    streamheader,
    streambody,
    readingrow,
    false,
    &csvreader,
};

}  // namespace vx
