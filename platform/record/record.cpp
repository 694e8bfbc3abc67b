// SPDX-License-Identifier: GPL-3.0-or-later
// The sweep recorder: the target read at start, and one file written after
// every completed sweep.
#include "platform/record/record.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files/ledger.h"
#include "platform/files/quote.h"
#include "platform/files/safefile.h"
#include "platform/files/writer.h"
#include "platform/process/clock.h"
#include "platform/process/fresh.h"
#include "platform/record/format.h"

namespace vx {

namespace {

// The target as set up: its name split at the counter, the format (what a
// file already at a target must hold to be replaced is the format's own
// check, its row's sweeps), the number of the next file and the label of
// the messages. (The trend file of the measurements, VELLOX_TREND, is a
// target of its own: trend.cpp checks it beside these, as a file that
// begins as a trend file does, istrendfile.)
const outputformat* kind = nullptr;
recordtarget target;
long first = 1;    // the number the run's first file tries
long written = 0;  // sweeps handed to recordsweep since setup
// The number the next file of a numbered series tries: its name is claimed
// when the file is written (on the writer's thread), so that a run writing
// the same series beside this one gets numbers of its own.
std::atomic<long> nextnumber{1};
// The label of the messages: the variable, or the command line's option.
char label[32] = "VELLOX_RECORD";
// The wall clock's microseconds at the platform clock's 0, once read.
int64_t anchor = 0;
bool anchored = false;

bool refuse(std::string* err, const std::string& why) {
    if (err) *err = std::string(label) + ": " + why;
    return false;
}

// Whether the format writes a file a sweep, which is what the recorder
// writes.
bool persweep(const outputformat* f) { return f != nullptr && f->sweepfile != nullptr; }

// The whole file through a temporary one beside it (safefile): over the
// file at path, or (fresh) only at a name nothing holds, *taken set when
// something did.
bool replacefile(const char* path, const void* bytes, size_t n, std::string* err,
                 bool fresh = false, bool* taken = nullptr) {
    safefile out;
    if (safeopen(&out, path) && safewrite(&out, bytes, n) &&
        (fresh ? safecommitnew(&out) : safecommit(&out)))
        return true;
    const int e = errno;
    safedrop(&out);
    if (taken) *taken = fresh && out.failed == safestep::move && e == EEXIST;
    if (err) *err = safefailure(path, out.failed, e);
    return false;
}

// The text of a file, shared by the writer's thread and the tests' own
// calls of sweepwrite: one file at a time.
pthread_mutex_t filelock = PTHREAD_MUTEX_INITIALIZER;

// A sweep's file at path: over a file of the format there (the target is
// looked at before every sweep: rename() would replace a device node, a
// FIFO or a symbolic link as readily as a file), or, fresh, only where
// nothing is, *taken set when something was.
bool writeas(const char* path, const outputformat* f, const sweeprecord* r, int64_t when,
             std::string* err, bool fresh = false, bool* taken = nullptr) {
    char why[256];
    if (!fresh && !safereplaceable(path, &f->sweeps, why, sizeof why)) {
        if (err) *err = saferefusal(path, why);
        return false;
    }
    pthread_mutex_lock(&filelock);
    bool ok = false;
    // The largest sweep of any format: as CSV, 1024 rows of about 50
    // characters and the comments.
    static char text[128 * 1024];
    const size_t n = f->sweepfile(r, when, text, sizeof text);
    if (n == 0) {
        if (err) *err = "cannot write " + shownword(path) + ": the sweep does not fit the buffer";
    } else {
        ok = replacefile(path, text, n, err, fresh, taken);
    }
    pthread_mutex_unlock(&filelock);
    return ok;
}

// ---- the recorder's slots of the writer --------------------------------------------

// A sweep as the writer's thread writes it: everything it needs, copied.
struct sweepslot {
    const outputformat* format;
    bool fits;  // the record fitted the copy
    int64_t wallus;
    char path[4096 + 32];
    sweepcopy sweep;
};
// Sixteen sweeps: three seconds at the shortest sweep, more than a slow
// sync of the disk takes.
constexpr int slotcount = 16;
sweepslot slots[slotcount];

void writeslot(int s);

const int lane = writerlane("recorder", slotcount, writeslot);
failledger ledger = ledgerfor(lane, label, "sweep", "recorded", "the disk");

// How many names of a numbered series a sweep tries, each taken by another
// run meanwhile, before it gives up.
constexpr int claimtries = 1000;

// A sweep of a numbered series: the next number's name, claimed by the
// rename that writes it; a name something else holds (another run's file,
// anything put there) is left as it is and the next free number found.
void writenumbered(sweepslot& q) {
    std::string err;
    long k = nextnumber.load();
    for (int tries = 0; tries < claimtries; ++tries) {
        recordnameinto(&target, k, q.path, sizeof q.path);
        q.sweep.r.number = k;
        bool taken = false;
        if (writeas(q.path, q.format, &q.sweep.r, q.wallus, &err, true, &taken)) {
            nextnumber.store(k + 1);
            return;
        }
        if (!taken) break;
        const long free = recordnext(&target);
        k = free > k ? free : k + 1;
    }
    // A failed write leaves the number to the next sweep.
    nextnumber.store(k);
    ledgernote(&ledger, err.c_str());
}

void writeslot(int s) {
    sweepslot& q = slots[s];
    std::string err;
    if (!q.fits) {
        ledgernote(&ledger, ("cannot write " + shownword(q.path) +
                             ": the sweep is larger than the recorder takes")
                                .c_str());
        return;
    }
    if (target.counted) return writenumbered(q);
    if (!writeas(q.path, q.format, &q.sweep.r, q.wallus, &err)) ledgernote(&ledger, err.c_str());
}

// The extensions of the formats the recorder writes, for its messages:
// ".csv or .sr" (or "nor").
std::string recordextensions(const char* last = " or ") {
    std::string list;
    int n = 0;
    for (int i = 0; i < formatcount(); ++i)
        if (persweep(formatat(i))) ++n;
    for (int i = 0, k = 0; i < formatcount(); ++i) {
        if (!persweep(formatat(i))) continue;
        if (k > 0) list += k + 1 == n ? last : ", ";
        list += formatat(i)->extensions[0];
        ++k;
    }
    return list;
}

}  // namespace

int64_t recordwallus(uint64_t us) {
    // One reading of the wall clock against the platform clock, the first
    // time one is needed, holds for the run: the times of its sweeps keep
    // their order and their spacing (also on the virtual clock, and when
    // the wall clock is set meanwhile).
    if (!anchored) {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        anchor = int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000 - int64_t(nowus());
        anchored = true;
    }
    // In unsigned arithmetic: a time far off wraps instead of overflowing.
    return int64_t(uint64_t(anchor) + (us != 0 ? us : nowus()));
}

void recordiso(int64_t wallus, char* out, size_t size) {
    int64_t sec = wallus >= 0 ? wallus / 1000000 : -((-wallus + 999999) / 1000000);
    int64_t frac = wallus - sec * 1000000;
    time_t t = time_t(sec);
    tm u{};
    gmtime_r(&t, &u);
    std::snprintf(out, size, "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ", u.tm_year + 1900, u.tm_mon + 1,
                  u.tm_mday, u.tm_hour, u.tm_min, u.tm_sec, int(frac));
}

bool recordparse(const char* name, recordtarget* out, std::string* why) {
    const std::string t = name;
    const std::string shown = shownword(t);
    if (t.size() >= 4096) {
        *why = "the file name is too long";
        return false;
    }
    const size_t slash = t.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    recordtarget r;
    // The counter is found by hand: the user's text is never a format.
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '%') continue;
        size_t j = i + 1;
        int w = 0;
        if (j < t.size() && t[j] == '0') {
            ++j;
            if (j >= t.size() || t[j] < '1' || t[j] > '9') {
                *why = "\"" + shown + "\": the counter is %d or %0Nd with N from 1 to 9";
                return false;
            }
            w = t[j] - '0';
            ++j;
        }
        if (j >= t.size() || t[j] != 'd') {
            *why = "\"" + shown + "\": the only % sequence it takes is one counter, %d or %0Nd";
            return false;
        }
        if (r.counted) {
            *why = "\"" + shown + "\": one counter at most";
            return false;
        }
        if (i < base) {
            *why = "\"" + shown + "\": the counter stands in the file name, not in a directory";
            return false;
        }
        r.counted = true;
        r.width = w;
        r.head = t.substr(0, i);
        r.tail = t.substr(j + 1);
        i = j;
    }
    if (!r.counted) r.head = t;
    *out = r;
    return true;
}

void recordnameinto(const recordtarget* t, long k, char* out, size_t size) {
    if (!t->counted) std::snprintf(out, size, "%s", t->head.c_str());
    else std::snprintf(out, size, "%s%0*ld%s", t->head.c_str(), t->width, k, t->tail.c_str());
}

namespace {

// The number k that the counter of t writes as the file name n (in its
// directory), or -1 when it writes no such name: only what the counter
// itself writes counts (for %03d, 007 and 1000 but not 7 or 0007).
long counterof(const recordtarget* t, const std::string& lead, const char* n) {
    const size_t len = std::strlen(n);
    if (len <= lead.size() + t->tail.size()) return -1;
    if (std::strncmp(n, lead.c_str(), lead.size()) != 0) return -1;
    if (std::strcmp(n + len - t->tail.size(), t->tail.c_str()) != 0) return -1;
    const char* digits = n + lead.size();
    const size_t nd = len - lead.size() - t->tail.size();
    if (nd > 18) return -1;
    long k = 0;
    for (size_t i = 0; i < nd; ++i) {
        if (digits[i] < '0' || digits[i] > '9') return -1;
        k = k * 10 + (digits[i] - '0');
    }
    char again[32];
    std::snprintf(again, sizeof again, "%0*ld", t->width, k);
    if (std::strlen(again) != nd || std::strncmp(again, digits, nd) != 0) return -1;
    return k;
}

// The directory of a target's files and the part of their name before the
// counter.
void splithead(const recordtarget* t, std::string* dir, std::string* lead) {
    const size_t slash = t->head.rfind('/');
    *dir = slash == std::string::npos ? "." : slash == 0 ? "/" : t->head.substr(0, slash);
    *lead = slash == std::string::npos ? t->head : t->head.substr(slash + 1);
}

}  // namespace

long recordnext(const recordtarget* t) {
    if (!t->counted) return 1;
    std::string dir, lead;
    splithead(t, &dir, &lead);
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return 1;
    long high = 0;
    while (const dirent* e = readdir(d)) {
        const long k = counterof(t, lead, e->d_name);
        if (k > high) high = k;
    }
    closedir(d);
    return high + 1;
}

void recordseries(const recordtarget* t, std::vector<std::pair<long, std::string>>* out) {
    out->clear();
    if (!t->counted) return;
    std::string dir, lead;
    splithead(t, &dir, &lead);
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return;
    while (const dirent* e = readdir(d)) {
        const long k = counterof(t, lead, e->d_name);
        if (k < 0) continue;
        const size_t slash = t->head.rfind('/');
        out->emplace_back(k, slash == std::string::npos ? std::string(e->d_name)
                                                        : t->head.substr(0, slash + 1) + e->d_name);
    }
    closedir(d);
    std::sort(out->begin(), out->end());
}

bool recordproduces(const char* path) {
    if (kind == nullptr || path == nullptr || path[0] == 0) return false;
    std::string dir, name;
    if (!saferesolve(path, &dir, &name)) return false;
    std::string tdir, lead;
    if (target.counted) {
        splithead(&target, &tdir, &lead);
        tdir += "/x";
    } else {
        tdir = target.head;
    }
    std::string ours, oursname;
    if (!saferesolve(tdir.c_str(), &ours, &oursname) || ours != dir) return false;
    if (target.counted) return counterof(&target, lead, name.c_str()) >= 0;
    if (oursname == name) return true;
    // Two names of one file (a hard link).
    struct stat a {
    }, b{};
    return ::stat(path, &a) == 0 && ::stat(target.head.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool recordsetup(const char* name, std::string* err) {
    return recordopen(name, nullptr, "VELLOX_RECORD", err);
}

bool recordopen(const char* name, const outputformat* want, const char* lbl, std::string* err) {
    resetrecord();
    std::snprintf(label, sizeof label, "%s", lbl);
    if (name == nullptr || name[0] == 0) return true;
    recordtarget t;
    std::string why;
    if (!recordparse(name, &t, &why)) return refuse(err, why);
    const outputformat* f =
        want != nullptr ? want : formatoffile(t.counted ? t.tail.c_str() : t.head.c_str());
    if (!persweep(f))
        return refuse(err, "\"" + shownword(name) + "\": the file name ends in " +
                               recordextensions() + ", which chooses the format");

    writerstart();
    kind = f;
    target = t;
    first = recordnext(&t);
    nextnumber.store(first);
    // The first file stands for them all: its directory is theirs, and a
    // later name taken by something else fails that sweep's write.
    const std::string firstname = recordname(first);
    if (!safetarget(firstname.c_str(), &f->sweeps, &why)) {
        resetrecord();
        std::snprintf(label, sizeof label, "%s", lbl);
        return refuse(err, why);
    }
    return true;
}

std::string recordname(long k) {
    if (kind == nullptr) return "";
    char name[4096 + 32];
    recordnameinto(&target, k, name, sizeof name);
    return name;
}

long recordnumber() { return nextnumber.load(); }

void recordsweep(const sweeprecord* r) {
    if (kind == nullptr || r == nullptr) return;
    ++written;
    const int s = writerclaim(lane);
    if (s < 0) return;  // counted by the writer: the disk did not keep up
    // Nothing here allocates: the slot is fixed storage, and the writer's
    // thread writes the file from it. A numbered file's name and number are
    // given there, as it claims them.
    sweepslot& q = slots[s];
    q.format = kind;
    recordnameinto(&target, nextnumber.load(), q.path, sizeof q.path);
    q.fits = sweepcopyof(&q.sweep, r, true);
    q.sweep.r.number = written;
    q.wallus = recordwallus(r->startus);
    // One file for every sweep: a newer sweep replaces one still waiting.
    writerpost(lane, s, !target.counted);
}

bool recordroom(bool (*stop)()) { return kind == nullptr || writerwaitroom(lane, 1, stop); }

bool recordflush() { return writerflush(lane); }

bool sweepwrite(const char* path, const sweeprecord* r, std::string* err) {
    const outputformat* f = formatoffile(path);
    if (!persweep(f)) {
        if (err)
            *err = "cannot write " + shownword(path) + ": the name ends in neither " +
                   recordextensions(" nor ");
        return false;
    }
    return sweepwriteas(path, f, r, err);
}

bool sweepwriteas(const char* path, const outputformat* f, const sweeprecord* r, std::string* err) {
    if (!persweep(f)) {
        if (err) *err = "cannot write " + shownword(path) + ": no format of a sweep's file";
        return false;
    }
    return writeas(path, f, r, recordwallus(r->startus), err);
}

failledger* recordledger() { return &ledger; }

void recordreport() { ledgerreport(&ledger); }

bool recordreplace(const char* path, const void* bytes, size_t n, std::string* err) {
    return replacefile(path, bytes, n, err);
}

void resetrecord() {
    // The writer is done with the target's slots before they are cleared.
    writerresetlane(lane);
    kind = nullptr;
    target = recordtarget{};
    first = 1;
    written = 0;
    nextnumber.store(1);
    std::snprintf(label, sizeof label, "%s", "VELLOX_RECORD");
    ledgerclear(&ledger);
    anchored = false;
}

namespace {
[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "record", resetrecord);
}  // namespace

}  // namespace vx
