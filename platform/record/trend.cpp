// SPDX-License-Identifier: GPL-3.0-or-later
// The trend file (VELLOX_TREND): a row of measurements for every completed
// sweep, appended to one file that stays open for the run, so that a value
// can be followed over hours with a spreadsheet or pandas.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files/fdwrite.h"
#include "platform/files/ledger.h"
#include "platform/files/quote.h"
#include "platform/files/safefile.h"
#include "platform/files/writer.h"
#include "platform/process/clock.h"
#include "platform/process/fresh.h"
#include "platform/record/fields.h"
#include "platform/record/format.h"
#include "platform/record/layouts.h"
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

// What a trend target may replace: a trend file of vellox, checked at start
// and again before the file is made, beside the recorder's kinds.
const safekind trendkind = {"a trend file of vellox measurements", istrendfile};

bool refuse(std::string* err, const std::string& why) {
    if (err) *err = "VELLOX_TREND: " + why;
    return false;
}

void fail(const std::string& why);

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

// ---- the trend's slots of the writer ------------------------------------------------

// A row as the writer's thread writes it: the values copied, and the
// sweep's time on the wall clock and on the platform clock.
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
failledger ledger = ledgerfor(lane, "VELLOX_TREND", "row", "written", "the disk");

void fail(const std::string& why) { ledgernote(&ledger, why.c_str()); }

}  // namespace

bool istrendfile(int file) {
    return filebeginswith(file, trendsignature, sizeof trendsignature - 1);
}

size_t trendheader(const sweeprecord* r, char* out, size_t size) {
    if (r->allvalues <= 0 || r->values == nullptr || r->values[0].name == nullptr ||
        std::strncmp(r->values[0].name, "ch1_", 4) != 0)
        return 0;
    textout o{out, out + size};
    fieldout f{&o, fieldstyle::names};
    trendfields(&f, r, "", 0, "\n");
    return o.ok ? size_t(o.p - out) : 0;
}

size_t trendrow(const sweeprecord* r, const char* when, uint64_t elapsedus, char* out,
                size_t size) {
    textout o{out, out + size};
    fieldout f{&o, fieldstyle::csv};
    trendfields(&f, r, when, elapsedus, "\n");
    return o.ok ? size_t(o.p - out) : 0;
}

bool trendsetup(const char* t, std::string* err) {
    resettrend();
    if (t == nullptr || t[0] == 0) return true;
    const std::string shown = shownword(t);
    if (std::strlen(t) >= sizeof target) return refuse(err, "the file name is too long");
    if (formatoffile(t) != formatnamed("csv"))
        return refuse(err, "\"" + shown + "\": the file name ends in .csv (a trend file is CSV)");
    // The recorder replaces its files whole at every sweep: the two cannot
    // share one, however the names are spelt.
    if (recordproduces(t))
        return refuse(err, "\"" + shown + "\" is a file VELLOX_RECORD writes; give each its own");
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
    // The sweep's time, that of its first sample, for both the time and the
    // seconds since the first row.
    q.wallus = recordwallus(r->startus);
    q.now = r->startus != 0 ? r->startus : nowus();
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
    // A write that fails part way (a full disk, the file size limit) has
    // its part cut off again; a part that stays would have no later row
    // follow it.
    bool cut = true;
    if (writerecord(fd, &length, row, n, &cut)) return;
    const int e = errno;
    if (!cut) {
        ::close(fd);
        fd = -1;
    }
    fail(cannot("write failed", e));
}

}  // namespace

failledger* trendledger() { return &ledger; }

void trendreport() { ledgerreport(&ledger); }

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
    ledgerclear(&ledger);
}

namespace {
[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "trend", resettrend);
}  // namespace

}  // namespace vx
