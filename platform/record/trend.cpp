// SPDX-License-Identifier: GPL-3.0-or-later
// The trend file (VELLOX_TREND): a row of measurements for every completed
// sweep, appended to one file that stays open for the run, so that a value
// can be followed over hours with a spreadsheet or pandas.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/files/quote.h"
#include "platform/files/safefile.h"
#include "platform/files/writer.h"
#include "platform/process/clock.h"
#include "platform/process/fresh.h"
#include "platform/record/record.h"

namespace vx {

namespace {

bool on = false;
char target[4096];
// The file once made (header and all): kept open to the end of the run, or
// given up (-1 with made set) when a failed row could not be cut off again.
// The writer's thread keeps these while the trend is on.
int fd = -1;
bool made = false;
off_t length = 0;      // the bytes of whole rows in the file
uint64_t firstus = 0;  // the program's clock at the file's first row
// The failures, noted on the writer's thread (see record.cpp).
pthread_mutex_t faillock = PTHREAD_MUTEX_INITIALIZER;
char firstfail[640];
int failures = 0;
bool reported = false;

// What a trend target may replace: a trend file of vellox, checked at start
// and again before the file is made, beside the recorder's kinds.
const safekind trendkind = {"a trend file of vellox measurements", holdstrend};

bool refuse(std::string* err, const std::string& why) {
    if (err) *err = "VELLOX_TREND: " + why;
    return false;
}

bool endswithcsv(const char* s) {
    const size_t n = std::strlen(s);
    if (n < 4) return false;
    const char* e = s + n - 4;
    return e[0] == '.' && std::tolower(static_cast<unsigned char>(e[1])) == 'c' &&
           std::tolower(static_cast<unsigned char>(e[2])) == 's' &&
           std::tolower(static_cast<unsigned char>(e[3])) == 'v';
}

void fail(const std::string& why) {
    pthread_mutex_lock(&faillock);
    if (failures == 0) std::snprintf(firstfail, sizeof firstfail, "%s", why.c_str());
    ++failures;
    pthread_mutex_unlock(&faillock);
}

std::string cannot(const char* what, int e) {
    std::string s = "cannot write " + shownword(target) + ": " + what;
    if (e != 0) s += std::string(" (") + std::strerror(e) + ")";
    return s;
}

// The file with its header, through a temporary file renamed over the
// target, then opened again to be appended to.
bool makefile(const sweeprecord* r) {
    char why[256];
    if (!safereplaceable(target, &trendkind, why, sizeof why)) {
        fail(saferefusal(target, why));
        return false;
    }
    static char head[8192];
    const size_t n = trendheader(r, head, sizeof head);
    if (n == 0) {
        fail(cannot("the sweep has no measurements to make the header of", 0));
        return false;
    }
    std::string err;
    if (!recordreplace(target, head, n, &err)) {
        fail(err);
        return false;
    }
    fd = ::open(target, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        fail(cannot("cannot open it again to add the rows", errno));
        if (fd >= 0) ::close(fd);
        fd = -1;
        return false;
    }
    made = true;
    length = st.st_size;
    return true;
}

// Seconds from whole microseconds, exactly: "0", "12.5", "3600.000125".
char* putseconds(char* p, char* end, uint64_t us) {
    auto r = std::to_chars(p, end, us / 1000000);
    if (r.ec != std::errc()) return nullptr;
    p = r.ptr;
    uint64_t frac = us % 1000000;
    if (frac == 0) return p;
    char d[6];
    for (int i = 5; i >= 0; --i, frac /= 10) d[i] = char('0' + frac % 10);
    int k = 6;
    while (d[k - 1] == '0') --k;
    if (end - p < k + 1) return nullptr;
    *p++ = '.';
    std::memcpy(p, d, size_t(k));
    return p + k;
}

// Appends s to [p, end); nullptr once it does not fit.
char* put(char* p, char* end, const char* s) {
    if (p == nullptr) return nullptr;
    const size_t n = std::strlen(s);
    if (size_t(end - p) < n) return nullptr;
    std::memcpy(p, s, n);
    return p + n;
}

// ---- the trend's slots of the writer ------------------------------------------------

// A row as the writer's thread writes it: the values copied, the sweep's
// time and when it was handed over.
struct rowslot {
    bool fits;
    int64_t wallus;
    uint64_t now;
    sweepcopy sweep;
};
constexpr int slotcount = 16;
rowslot slots[slotcount];

void writerow(int s);
const int lane = writerlane("trend", slotcount, writerow);

}  // namespace

bool holdstrend(int file) {
    char head[sizeof trendhead - 1];
    ssize_t n;
    do n = ::pread(file, head, sizeof head, 0);
    while (n < 0 && errno == EINTR);
    return n == ssize_t(sizeof head) && std::memcmp(head, trendhead, sizeof head) == 0;
}

size_t trendheader(const sweeprecord* r, char* out, size_t size) {
    if (r->allvalues <= 0 || r->values == nullptr || r->values[0].name == nullptr ||
        std::strncmp(r->values[0].name, "ch1_", 4) != 0)
        return 0;
    char* end = out + size;
    char* p = put(out, end, "time,elapsed_s");
    for (int i = 0; i < r->allvalues; ++i) {
        p = put(p, end, ",");
        p = put(p, end, r->values[i].name);
    }
    p = put(p, end, "\r\n");
    return p != nullptr ? size_t(p - out) : 0;
}

size_t trendrow(const sweeprecord* r, const char* when, uint64_t elapsedus, char* out,
                size_t size) {
    char* end = out + size;
    char* p = put(out, end, when);
    p = put(p, end, ",");
    if (p != nullptr) p = putseconds(p, end, elapsedus);
    for (int i = 0; i < r->allvalues; ++i) {
        p = put(p, end, ",");
        // A value not measured is an empty field; one measured, the
        // shortest text that reads back as the same number.
        if (p != nullptr && r->values[i].ok) {
            auto got = std::to_chars(p, end, r->values[i].v);
            p = got.ec == std::errc() ? got.ptr : nullptr;
        }
    }
    p = put(p, end, "\r\n");
    return p != nullptr ? size_t(p - out) : 0;
}

bool trendsetup(const char* t, std::string* err) {
    resettrend();
    if (t == nullptr || t[0] == 0) return true;
    const std::string shown = shownword(t);
    if (std::strlen(t) >= sizeof target) return refuse(err, "the file name is too long");
    if (!endswithcsv(t))
        return refuse(err, "\"" + shown + "\": the file name ends in .csv (a trend file is CSV)");
    // The recorder replaces its file whole at every sweep: the two cannot
    // share one.
    if (recordname(1) == t)
        return refuse(err, "\"" + shown + "\" is the file of VELLOX_RECORD; give each its own");
    std::string why;
    if (!safetarget(t, &trendkind, &why)) return refuse(err, why);
    std::snprintf(target, sizeof target, "%s", t);
    writerstart();
    on = true;
    return true;
}

void trendsweep(const sweeprecord* r) {
    if (!on || r == nullptr) return;
    const int s = writerclaim(lane);
    if (s < 0) return;  // counted by the writer: the disk did not keep up
    rowslot& q = slots[s];
    q.fits = sweepcopyof(&q.sweep, r, false);
    // The sweep's time, that of its first sample.
    q.wallus = recordwallus(r->startus);
    q.now = nowus();
    writerpost(lane, s);
}

bool trendflush() { return writerflush(lane); }

namespace {

void writerow(int s) {
    const rowslot& q = slots[s];
    if (!q.fits) {
        fail(cannot("the sweep has more measurements than a row takes", 0));
        return;
    }
    const sweeprecord* r = &q.sweep.r;
    if (!made) {
        if (!makefile(r)) return;
        firstus = q.now;
    }
    if (fd < 0) {
        fail(cannot("the file was given up after a row it could not cut off", 0));
        return;
    }
    char when[96];
    recordiso(q.wallus, when, sizeof when);
    // The largest row: every field of two channels at forty characters.
    static char row[8192];
    const size_t n = trendrow(r, when, q.now - firstus, row, sizeof row);
    if (n == 0) {
        fail(cannot("the row does not fit its buffer", 0));
        return;
    }
    writerstep(safestep::write);
    ssize_t w;
    do w = ::write(fd, row, n);
    while (w < 0 && errno == EINTR);
    if (w == ssize_t(n)) {
        length += off_t(n);
        return;
    }
    int e = errno;
    if (w >= 0) {
        // Part of the row went in: the rest names the reason (a full disk,
        // the file size limit); either way the part is cut off again.
        ssize_t rest = ::write(fd, row + w, n - size_t(w));
        e = rest < 0 ? errno : 0;
    }
    if (::ftruncate(fd, length) != 0) {
        // A part of a row stays: no later row may follow it.
        ::close(fd);
        fd = -1;
    }
    fail(cannot("write failed", e));
}

}  // namespace

const char* trendfailure() {
    trendflush();
    pthread_mutex_lock(&faillock);
    const char* f = failures != 0 ? firstfail : nullptr;
    pthread_mutex_unlock(&faillock);
    return f;
}

int trendfailures() {
    trendflush();
    pthread_mutex_lock(&faillock);
    const int n = failures;
    pthread_mutex_unlock(&faillock);
    return n;
}

int trendmissed() {
    trendflush();
    return writermissed(lane);
}

void trendreport() {
    if (reported) return;
    const int failed = trendfailures();
    const int missed = trendmissed();
    if (failed == 0 && missed == 0) return;
    reported = true;
    if (failed == 1) std::fprintf(stderr, "vellox: VELLOX_TREND: %s\n", firstfail);
    else if (failed > 1)
        std::fprintf(stderr, "vellox: VELLOX_TREND: %s (%d rows not written in all)\n", firstfail,
                     failed);
    if (missed > 0)
        std::fprintf(stderr,
                     "vellox: VELLOX_TREND: %d row%s not written: the disk did not keep up\n",
                     missed, missed == 1 ? " was" : "s were");
}

void resettrend() {
    // The writer is done with the file before it is closed.
    writerresetlane(lane);
    if (fd >= 0) ::close(fd);
    fd = -1;
    on = false;
    made = false;
    target[0] = 0;
    length = 0;
    firstus = 0;
    pthread_mutex_lock(&faillock);
    firstfail[0] = 0;
    failures = 0;
    pthread_mutex_unlock(&faillock);
    reported = false;
}

namespace {
[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "trend", resettrend);
}  // namespace

}  // namespace vx
