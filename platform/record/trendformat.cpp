// SPDX-License-Identifier: GPL-3.0-or-later
// The sweeps' measurements alone, a row a sweep and no samples, for the
// command line's stream (--format trend, --format trendjsonl): the trend
// file's columns (the sweep's time, the seconds since the stream's first
// sweep, every value of the record) as CSV under the trend file's header,
// or as one JSON object a line.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/record/format.h"
#include "platform/record/layouts.h"

namespace vx {

namespace {

// A table of ours begins with the trend's first two columns, whatever the
// values chosen after them; a JSON line with its time and then its seconds
// since the first sweep ("{"time":"2026-...Z","elapsed_s":"), which tells
// it from the voltmeter's log, whose lines begin with the time too.
constexpr char csvstart[] = "time,elapsed_s,";
constexpr char jsonstart[] = "{\"time\":\"";
constexpr char jsonafter[] = "\",\"elapsed_s\":";

bool istrendcsv(int fd) { return filebeginswith(fd, csvstart, sizeof csvstart - 1); }

bool istrendlines(int fd) {
    char head[96];
    ssize_t got;
    do got = ::pread(fd, head, sizeof head - 1, 0);
    while (got < 0 && errno == EINTR);
    if (got < ssize_t(sizeof jsonstart - 1)) return false;
    head[got] = 0;
    if (std::strncmp(head, jsonstart, sizeof jsonstart - 1) != 0) return false;
    const char* end = std::strchr(head + sizeof jsonstart - 1, '"');
    return end != nullptr && std::strncmp(end, jsonafter, sizeof jsonafter - 1) == 0;
}

size_t row(const sweeprecord* r, int64_t wallus, uint64_t sinceus, fieldstyle style,
           const char* eol, char* out, size_t size) {
    textout o{out, out + size};
    char iso[48];
    recordiso(wallus, iso, sizeof iso);
    fieldout f{&o, style};
    trendfields(&f, r, iso, sinceus, eol);
    return o.ok ? size_t(o.p - out) : 0;
}

size_t tablehead(const sweeprecord* first, char* out, size_t size) {
    // The header names the values of a sweep: a run that took none has no
    // columns to name.
    if (first == nullptr) return 0;
    return row(first, 0, 0, fieldstyle::names, "\n", out, size);
}

size_t tablerow(const sweeprecord* r, int64_t wallus, uint64_t sinceus, char* out, size_t size) {
    return row(r, wallus, sinceus, fieldstyle::csv, "\n", out, size);
}

size_t jsonline(const sweeprecord* r, int64_t wallus, uint64_t sinceus, char* out, size_t size) {
    return row(r, wallus, sinceus, fieldstyle::json, "\n", out, size);
}

}  // namespace

// Their rows of the table (formats.cpp): chosen by --format alone, the
// extensions being those of the sweeps' CSV and JSON lines before them.
extern const outputformat trendformat = {
    "trend",
    {".csv", nullptr, nullptr},
    formatspan::run,
    formatspan::run,
    true,
    {"a CSV table of vellox measurements", istrendcsv},
    {nullptr, nullptr},
    nullptr,
    tablehead,
    tablerow,
    nullptr,
    true,
};

extern const outputformat trendjsonlformat = {
    "trendjsonl",
    {".jsonl", nullptr, nullptr},
    formatspan::run,
    formatspan::run,
    true,
    {"a JSON lines file of vellox measurements", istrendlines},
    {nullptr, nullptr},
    nullptr,
    nullptr,
    jsonline,
    nullptr,
    true,
};

}  // namespace vx
