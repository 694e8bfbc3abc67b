// The sweep recorder: the target read at start, and one file written after
// every completed sweep.
#include "platform/record/record.h"

#include <time.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/process/fresh.h"
#include "platform/process/quote.h"
#include "platform/process/safefile.h"

namespace vx {

namespace {

enum class format { none, csv, sr };

// The formats, each chosen by its extension, with what a file of it holds:
// a file already at a target is replaced only when it is one of them.
struct formatrow {
    format f;
    const char* ext;
    safekind kind;
};
const formatrow formats[] = {
    {format::csv, ".csv", {"a CSV file of vellox sweeps", holdssweepcsv}},
    {format::sr, ".sr", {"a sigrok session", holdssession}},
    // The trend file of the measurements (VELLOX_TREND) is a target of its
    // own, not a format of the recorder: trend.cpp checks it beside these,
    // as a file that begins as a trend file does (holdstrend).
};

// The target as set up: the text before the counter, the counter's width
// (0 for %d), the text after it; or the whole name in head with no counter.
format kind = format::none;
std::string head, tail;
bool counted = false;
int width = 0;
long written = 0;  // sweeps handed to recordsweep since setup
std::string firstfail;
int failures = 0;
bool reported = false;

bool endswith(const char* s, const char* ext) {
    size_t n = std::strlen(ext), len = std::strlen(s);
    if (len < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[len - n + i])) != ext[i]) return false;
    return true;
}

const formatrow* rowof(const char* name) {
    for (const formatrow& r : formats)
        if (endswith(name, r.ext)) return &r;
    return nullptr;
}

format formatof(const char* name) {
    const formatrow* r = rowof(name);
    return r ? r->f : format::none;
}

bool refuse(std::string* err, const std::string& why) {
    if (err) *err = "VELLOX_RECORD: " + why;
    return false;
}

// The whole file through a temporary one beside it (safefile).
bool replacefile(const char* path, const void* bytes, size_t n, std::string* err) {
    safefile out;
    if (safeopen(&out, path) && safewrite(&out, bytes, n) && safecommit(&out)) return true;
    const int e = errno;
    safedrop(&out);
    if (err) *err = safefailure(path, out.failed, e);
    return false;
}

// The wall-clock time now, ISO 8601 in UTC to the millisecond.
void isotime(char* out, size_t size) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    gmtime_r(&ts.tv_sec, &t);
    std::snprintf(out, size, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, int(ts.tv_nsec / 1000000));
}

}  // namespace

bool recordsetup(const char* target, std::string* err) {
    resetrecord();
    if (target == nullptr || target[0] == 0) return true;
    const std::string t = target;
    const std::string shown = shownword(t);
    if (t.size() >= 4096) return refuse(err, "the file name is too long");
    const size_t slash = t.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;

    // The counter is found by hand: the user's text is never a format.
    std::string h, tl;
    bool c = false;
    int wd = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '%') continue;
        size_t j = i + 1;
        int w = 0;
        if (j < t.size() && t[j] == '0') {
            ++j;
            if (j >= t.size() || t[j] < '1' || t[j] > '9')
                return refuse(err,
                              "\"" + shown + "\": the counter is %d or %0Nd with N from 1 to 9");
            w = t[j] - '0';
            ++j;
        }
        if (j >= t.size() || t[j] != 'd')
            return refuse(
                err, "\"" + shown + "\": the only % sequence it takes is one counter, %d or %0Nd");
        if (c) return refuse(err, "\"" + shown + "\": one counter at most");
        if (i < base)
            return refuse(
                err, "\"" + shown + "\": the counter stands in the file name, not in a directory");
        c = true;
        wd = w;
        h = t.substr(0, i);
        tl = t.substr(j + 1);
        i = j;
    }
    if (!c) h = t;
    const format f = formatof(c ? tl.c_str() : h.c_str());
    if (f == format::none)
        return refuse(
            err, "\"" + shown + "\": the file name ends in .csv or .sr, which chooses the format");

    kind = f;
    head = h;
    tail = tl;
    counted = c;
    width = wd;
    // The first file stands for them all: its directory is theirs, and a
    // later name taken by something else fails that sweep's write.
    const std::string first = recordname(1);
    std::string why;
    if (!safetarget(first.c_str(), &rowof(first.c_str())->kind, &why)) {
        resetrecord();
        return refuse(err, why);
    }
    return true;
}

namespace {

// The name of file k into out, which holds the longest name setup takes
// (4095 characters) and a counter of 20 digits.
void nameinto(long k, char* out, size_t size) {
    if (!counted) std::snprintf(out, size, "%s", head.c_str());
    else std::snprintf(out, size, "%s%0*ld%s", head.c_str(), width, k, tail.c_str());
}

}  // namespace

std::string recordname(long k) {
    if (kind == format::none) return "";
    char name[4096 + 32];
    nameinto(k, name, sizeof name);
    return name;
}

void recordsweep(const sweeprecord* r) {
    if (kind == format::none || r == nullptr) return;
    ++written;
    // Nothing here allocates on the way to a CSV file that is written
    // (libzip does, for a session): the name, the text and the temporary
    // file all live in fixed storage.
    static char name[4096 + 32];
    nameinto(written, name, sizeof name);
    std::string err;
    if (!sweepwrite(name, r, &err)) {
        if (failures == 0) firstfail = err;
        ++failures;
    }
}

bool sweepwrite(const char* path, const sweeprecord* r, std::string* err) {
    const formatrow* row = rowof(path);
    if (row == nullptr) {
        if (err)
            *err = "cannot write " + shownword(path) + ": the name ends in neither .csv nor .sr";
        return false;
    }
    // The target is looked at before every sweep: rename() would replace a
    // device node, a FIFO or a symbolic link as readily as a file, and a
    // later file of a counted target was never looked at before.
    char why[256];
    if (!safereplaceable(path, &row->kind, why, sizeof why)) {
        if (err) *err = saferefusal(path, why);
        return false;
    }
    char when[96];
    isotime(when, sizeof when);
    if (row->f == format::csv) {
        // The largest sweep: 640 rows of about 30 characters and the comments.
        static char text[64 * 1024];
        size_t n = sweepcsv(r, when, text, sizeof text);
        if (n == 0) {
            if (err)
                *err = "cannot write " + shownword(path) + ": the sweep does not fit the buffer";
            return false;
        }
        return replacefile(path, text, n, err);
    }
    std::string bytes, reason;
    if (!sweepsr(r, when, &bytes, &reason)) {
        if (err) *err = "cannot write " + shownword(path) + ": " + reason;
        return false;
    }
    return replacefile(path, bytes.data(), bytes.size(), err);
}

const char* recordfailure() { return failures != 0 ? firstfail.c_str() : nullptr; }

int recordfailures() { return failures; }

void recordreport() {
    if (reported || failures == 0) return;
    reported = true;
    if (failures == 1) std::fprintf(stderr, "vellox: VELLOX_RECORD: %s\n", firstfail.c_str());
    else
        std::fprintf(stderr, "vellox: VELLOX_RECORD: %s (%d sweeps not recorded in all)\n",
                     firstfail.c_str(), failures);
}

void recordtime(char* out, size_t size) { isotime(out, size); }

bool recordreplace(const char* path, const void* bytes, size_t n, std::string* err) {
    return replacefile(path, bytes, n, err);
}

void resetrecord() {
    kind = format::none;
    head.clear();
    tail.clear();
    counted = false;
    width = 0;
    written = 0;
    firstfail.clear();
    failures = 0;
    reported = false;
}

namespace {
[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "record", resetrecord);
}  // namespace

}  // namespace vx
