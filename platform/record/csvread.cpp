// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV files of sweeps read back: the recorder's file of one sweep and
// the command line's file or stream of a run, one layout (csvformat.cpp):
// the header, then each sweep's description and its rows. A sweep begins
// at its line "# vellox sweep"; its rows are whole lines, each ended.
#include <unistd.h>

#include <charconv>
#include <cstring>

#include "platform/record/layouts.h"
#include "platform/record/recording.h"

namespace vx {

namespace {

constexpr char header[] = "sweep,time_s,channel,ch1_V,ch1_raw,ch2_V,ch2_raw";
constexpr char marker[] = "# vellox sweep";
// The rows of a sweep of vellox's: its 639 samples.
constexpr int rows = 639;
// A sweep's text is well under this (its description and measurements,
// 639 rows of some 40 bytes); anything longer is no sweep of ours.
constexpr size_t sweepmost = 256 * 1024;

bool begins(const unsigned char* head, size_t n, const char* text) {
    const size_t k = std::strlen(text);
    return n >= k && std::memcmp(head, text, k) == 0;
}

recordingkind holds(int, const unsigned char* head, size_t n, std::string* why) {
    if (begins(head, n, header) && n > sizeof header - 1 &&
        (head[sizeof header - 1] == '\n' || head[sizeof header - 1] == '\r'))
        return recordingkind::sweeps;
    if (begins(head, n, trendsignature)) {
        *why = "vellox's measurements alone, a row a sweep, with no samples to show";
        return recordingkind::notsweeps;
    }
    if (begins(head, n, "time_s,ch1_V,ch1_raw,ch2_raw,range_V")) {
        *why = "the voltmeter's readings, not sweeps";
        return recordingkind::notsweeps;
    }
    if (begins(head, n, marker)) {
        *why =
            "a sweep in vellox's earlier CSV layout (its header after the comments), which "
            "vellox view does not read";
        return recordingkind::notsweeps;
    }
    return recordingkind::other;
}

// One field of a row, up to its comma.
struct fields {
    const char* p;
    const char* end;
    bool next(const char** a, const char** b) {
        if (p == nullptr) return false;
        const void* comma = std::memchr(p, ',', size_t(end - p));
        *a = p;
        *b = comma != nullptr ? static_cast<const char*>(comma) : end;
        p = comma != nullptr ? *b + 1 : nullptr;
        return true;
    }
};

bool count(const char* a, const char* b, int* v) {
    const auto r = std::from_chars(a, b, *v);
    return r.ec == std::errc() && r.ptr == b && *v >= 0 && *v <= 255;
}

// A row's channel taken and that channel's count: fields 3, and 5 or 7.
bool rowsample(const char* line, const char* end, int* channel, int* sample) {
    fields f{line, end};
    const char* a[8];
    const char* b[8];
    int n = 0;
    while (n < 8 && f.next(&a[n], &b[n])) ++n;
    if (n != 7) return false;
    if (b[2] - a[2] != 1 || (a[2][0] != '1' && a[2][0] != '2')) return false;
    *channel = a[2][0] - '0';
    return count(a[*channel == 1 ? 4 : 6], b[*channel == 1 ? 4 : 6], sample);
}

}  // namespace

bool csvsweepparse(const char* text, size_t n, long line, recordedsweep* out, std::string* why) {
    describedefaults(out);
    out->n = 0;
    unsigned seen = 0;
    const char* p = text;
    const char* end = text + n;
    long at = line;
    auto fault = [&](const std::string& what) {
        *why = "line " + std::to_string(at) + ": " + what;
        return false;
    };
    if (n < sizeof marker - 1 || std::memcmp(text, marker, sizeof marker - 1) != 0)
        return fault("a sweep begins with its line \"# vellox sweep\"");
    int got = 0;
    for (; p < end; ++at) {
        const void* nl = std::memchr(p, '\n', size_t(end - p));
        if (nl == nullptr) return fault("cut short, the line has no end");
        const char* e = static_cast<const char*>(nl);
        const char* next = e + 1;
        if (e > p && e[-1] == '\r') --e;
        if (*p == '#') {
            if (got > 0) return fault("a comment among the sweep's rows");
            const char* c = p + 1;
            if (c < e && *c == ' ') ++c;
            if (!describeread(c, size_t(e - c), out, &seen, why)) return fault(*why);
        } else {
            if ((seen & describedneeded) != describedneeded)
                return fault("the sweep's rows come before its period, channels and range");
            if (got == rows) return fault("more rows than a sweep's 639");
            int channel = 0, sample = 0;
            if (!rowsample(p, e, &channel, &sample))
                return fault(
                    "not a row of a sweep (sweep, time, channel, then each channel's "
                    "volts and count)");
            const int want = out->channels == 2 ? (got & 1) + 1 : 1;
            if (channel != want) return fault("the row's channel is not the one taken then");
            out->samples[got++] = uint8_t(sample);
        }
        p = next;
    }
    if ((seen & describedneeded) != describedneeded)
        return fault("the sweep's period, channels or range is missing");
    if (got != rows) return fault("cut short: " + std::to_string(got) + " of the sweep's 639 rows");
    out->n = got;
    return true;
}

namespace {

// The sweeps of the file found: where each begins (a line beginning "#
// vellox sweep" after the header) and the line it begins on.
bool index(recordingindex* idx, std::string* why) {
    const int fd = recordingfileopen(idx->path.c_str(), why);
    if (fd < 0) return false;
    idx->at.clear();
    idx->lines.clear();
    long line = 1;
    bool linestart = true;
    // The marker may lie across two chunks: how much of it a line began
    // with so far, and where that line began.
    size_t npending = 0;
    uint64_t pendingat = 0;
    const int64_t size = recordingscan(fd, why, [&](const char* chunk, size_t n, uint64_t at) {
        for (size_t i = 0; i < n; ++i) {
            const char c = chunk[i];
            if (npending > 0 || linestart) {
                if (linestart) {
                    npending = 0;
                    pendingat = at + i;
                }
                linestart = false;
                if (npending < sizeof marker - 1 && c == marker[npending]) {
                    ++npending;
                    if (npending == sizeof marker - 1) {
                        if (long(idx->at.size()) < recordingsweepmax) {
                            idx->at.push_back(pendingat);
                            idx->lines.push_back(line);
                        }
                        npending = 0;
                    }
                } else {
                    npending = 0;
                }
            }
            if (c == '\n') {
                ++line;
                linestart = true;
            }
        }
    });
    if (size < 0) return false;
    idx->count = long(idx->at.size());
    idx->at.push_back(uint64_t(size));
    if (idx->count == 0) {
        *why = "a CSV file of sweeps with no sweep in it";
        return false;
    }
    return true;
}

bool sweep(recordingindex* idx, long k, recordedsweep* out, std::string* why) {
    if (k < 0 || k >= idx->count) {
        *why = "no such sweep";
        return false;
    }
    const uint64_t from = idx->at[size_t(k)], to = idx->at[size_t(k) + 1];
    if (to - from > sweepmost) {
        *why = "line " + std::to_string(idx->lines[size_t(k)]) + ": a sweep longer than " +
               std::to_string(sweepmost / 1024) + " KB is none of vellox's";
        return false;
    }
    const int fd = recordingfileopen(idx->path.c_str(), why);
    if (fd < 0) return false;
    static std::string text;
    const bool read = recordingreadat(fd, from, size_t(to - from), &text);
    ::close(fd);
    if (!read) {
        *why = "the file is shorter than when it was opened";
        return false;
    }
    return csvsweepparse(text.data(), text.size(), idx->lines[size_t(k)], out, why);
}

}  // namespace

extern const formatreader csvreader = {holds, index, sweep};

}  // namespace vx
