// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's stream: sweeps or readings one after another on
// standard output or in one file, and the run's progress on a terminal.
#include "platform/record/stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/files/fdwrite.h"
#include "platform/files/quote.h"
#include "platform/files/safefile.h"
#include "platform/files/writer.h"
#include "platform/process/fresh.h"
#include "platform/process/signals.h"
#include "platform/record/fields.h"
#include "platform/record/textout.h"

namespace vx {

namespace {

// Set by streamopen and streamclose, and read on the writer's thread in
// between (every close waits for the writer first).
int outfd = -1;
bool ownfd = false;  // a file of the stream's own, closed at the end
const outputformat* format = formatat(0);
std::string name;
char label[32] = "-o";
int progresslen = -1;  // -1: not yet known whether standard error is a terminal
bool progresstty = false;

// The writer's thread's own: what it has written so far.
bool started = false;          // the stream's beginning (or the first reading's) is out
bool measuresstarted = false;  // the header of the measurements' table is out
uint64_t firstus = 0;          // the first reading's platform clock
uint64_t firstsweepus = 0;     // the first sweep's
// A reader of standard output that went away: no failure to tell, but the
// end of what is written, for the caller to note as SIGPIPE.
std::atomic<bool> pipeclosed{false};
// The largest sweep as CSV (1024 rows and the comments) or as JSON.
char buffer[128 * 1024];

// What a file already at the stream's name must hold to be replaced: empty
// (a run that ended before its first sweep or reading), or what the format
// writes there.
const safekind* ours = nullptr;
bool emptyorours(int fd) { return fileisempty(fd) || ours->holds(fd); }

bool refuse(std::string* err, const std::string& why) {
    if (err) *err = std::string(label) + ": " + why;
    return false;
}

enum class piece : unsigned char { sweep, reading, measures };
// What goes out, as the writer's thread writes it: a sweep's record copied
// (with its samples, or its values alone for the measurements), or a
// reading.
struct pieceslot {
    piece kind;
    bool fits;
    int64_t wallus;  // the sweep's or the reading's time
    sweepcopy sweep;
    dvmreading reading;
};
constexpr int slotcount = 16;
pieceslot slots[slotcount];

void writepiece(int s);
const int lane = writerlane("stream", slotcount, writepiece);
failledger ledger = ledgerfor(lane, label, "sweep", "written", "standard output");

// Whether nothing more is to be written: a failure, or a reader gone.
bool stopped() { return pipeclosed.load() || ledgerfailed(&ledger); }

// On the writer's thread: the bytes, or the failure noted.
void writeout(int to, const char* p, size_t n) {
    if (stopped()) return;
    writerstep(safestep::write);
    if (writeall(to, p, n)) return;
    if (errno == EPIPE) {
        // The reader went away: the end a pipeline expects, no message.
        pipeclosed.store(true);
        return;
    }
    char why[640];
    std::snprintf(why, sizeof why, "cannot write %s: %s",
                  to == outfd && ownfd ? shownword(name).c_str() : "standard output",
                  std::strerror(errno));
    ledgernote(&ledger, why);
}

void toobig(const char* what) {
    char why[96];
    std::snprintf(why, sizeof why, "the %s does not fit the buffer", what);
    ledgernote(&ledger, why);
}

void writesweep(const pieceslot& q) {
    const sweeprecord* r = &q.sweep.r;
    size_t n = 0;
    if (!started && format->streamhead != nullptr) {
        n = format->streamhead(r, buffer, sizeof buffer);
        if (n == 0) return toobig("sweep");
    }
    if (!started) firstsweepus = r->startus;
    const size_t b = q.fits ? format->streamsweep(r, q.wallus, r->startus - firstsweepus,
                                                  buffer + n, sizeof buffer - n)
                            : 0;
    if (b == 0) return toobig("sweep");
    started = true;
    writeout(outfd, buffer, n + b);
}

void writereading(const pieceslot& q) {
    if (!started) firstus = q.reading.us;
    const size_t n =
        format->reading(&q.reading, q.wallus, firstus, !started, buffer, sizeof buffer);
    if (n == 0) return toobig("reading");
    started = true;
    writeout(outfd, buffer, n);
}

// The measurements' row, and its header before the first: a CSV table on
// standard output, lines ending in a newline.
void writemeasures(const pieceslot& q) {
    const sweeprecord* r = &q.sweep.r;
    textout o{buffer, buffer + sizeof buffer};
    char iso[48];
    recordiso(q.wallus, iso, sizeof iso);
    for (fieldstyle style : {fieldstyle::names, fieldstyle::csv}) {
        if (style == fieldstyle::names && measuresstarted) continue;
        fieldout f{&o, style};
        f.begin();
        f.integer("sweep", r->number);
        f.text("time", iso);
        f.sweepvalues(r);
        f.end("\n");
    }
    if (!q.fits || !o.ok) return toobig("row of measurements");
    measuresstarted = true;
    writeout(STDOUT_FILENO, buffer, size_t(o.p - buffer));
}

void writepiece(int s) {
    const pieceslot& q = slots[s];
    if (stopped()) return;  // nothing more after a failure
    switch (q.kind) {
    case piece::sweep: writesweep(q); break;
    case piece::reading: writereading(q); break;
    case piece::measures: writemeasures(q); break;
    }
}

// Whether the writer stopped, as the caller sees it: a reader that went
// away is noted as the signal it would have sent.
bool stoppedyet() {
    if (!stopped()) return false;
    if (pipeclosed.load()) recordsignal(SIGPIPE);
    return true;
}

// A slot of the lane for a piece of that kind, or -1: the output did not
// keep up (the writer counts it), or it stopped.
int claim(piece kind) {
    // The measurements go to standard output whatever the stream's target.
    if ((outfd < 0 && kind != piece::measures) || stoppedyet()) return -2;
    const int s = writerclaim(lane);
    if (s >= 0) slots[s].kind = kind;
    return s;
}

}  // namespace

bool streamopen(const char* target, const outputformat* f, bool readings, const char* lbl,
                std::string* err) {
    resetstream();
    std::snprintf(label, sizeof label, "%s", lbl);
    format = f;
    const char* thing = readings ? "reading" : "sweep";
    if (std::strcmp(target, "-") == 0) {
        outfd = STDOUT_FILENO;
        name = "standard output";
        ledgerwords(&ledger, label, thing, "written", name.c_str());
        writerstart();
        return true;
    }
    recordtarget t;
    std::string why;
    if (!recordparse(target, &t, &why)) return refuse(err, why);
    char path[4096 + 32];
    recordnameinto(&t, recordnext(&t), path, sizeof path);
    ours = readings ? &f->readings : &f->sweeps;
    const safekind kind = {ours->what, emptyorours};
    if (!safetarget(path, &kind, &why)) return refuse(err, why);
    // O_NOFOLLOW: a link put in its place since the check is not followed.
    int d = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (d < 0) return refuse(err, "cannot create " + shownword(path) + ": " + std::strerror(errno));
    outfd = d;
    ownfd = true;
    name = path;
    ledgerwords(&ledger, label, thing, "written", shownword(name).c_str());
    writerstart();
    return true;
}

const char* streamname() { return name.c_str(); }

bool streamsweep(const sweeprecord* r) {
    const int s = claim(piece::sweep);
    if (s == -2) return false;
    if (s < 0) return true;  // counted by the writer: the output did not keep up
    pieceslot& q = slots[s];
    q.fits = sweepcopyof(&q.sweep, r, true);
    q.wallus = recordwallus(r->startus);
    writerpost(lane, s);
    return true;
}

bool streamreading(const dvmreading* d) {
    const int s = claim(piece::reading);
    if (s == -2) return false;
    if (s < 0) return true;
    pieceslot& q = slots[s];
    q.reading = *d;
    q.wallus = recordwallus(d->us);
    writerpost(lane, s);
    return true;
}

bool streammeasures(const sweeprecord* r) {
    const int s = claim(piece::measures);
    if (s == -2) return false;
    if (s < 0) return true;
    pieceslot& q = slots[s];
    // The values alone: the row reads the first nvalues of them.
    q.fits = sweepcopyof(&q.sweep, r, false);
    q.sweep.r.nvalues =
        q.fits ? (r->nvalues < q.sweep.r.allvalues ? r->nvalues : q.sweep.r.allvalues) : 0;
    q.wallus = recordwallus(r->startus);
    writerpost(lane, s);
    return true;
}

bool streamflush() { return writerflush(lane); }

failledger* streamledger() { return &ledger; }

void streamreport() {
    streamflush();
    stoppedyet();
    streamprogressend();
    ledgerreport(&ledger);
}

bool streamclose() {
    streamflush();
    const bool bad = stoppedyet();
    if (!ownfd) return !bad;
    int d = outfd;
    outfd = -1;
    ownfd = false;
    if (close(d) != 0 && !bad) {
        char why[640];
        std::snprintf(why, sizeof why, "cannot write %s: %s", shownword(name).c_str(),
                      std::strerror(errno));
        ledgernote(&ledger, why);
        return false;
    }
    return !bad;
}

void streamprogress(const char* line) {
    if (progresslen < 0) {
        progresstty = isatty(STDERR_FILENO) == 1;
        progresslen = 0;
    }
    if (!progresstty) return;
    char buf[256];
    textout o{buf, buf + sizeof buf};
    o.put("\r");
    o.put(line);
    const int len = int(std::strlen(line));
    for (int i = len; i < progresslen; ++i) o.put(" ");
    if (!o.ok) return;
    progresslen = len;
    writeall(STDERR_FILENO, buf, size_t(o.p - buf));
}

void streamprogressend() {
    if (!progresstty || progresslen <= 0) return;
    char buf[256];
    textout o{buf, buf + sizeof buf};
    o.put("\r");
    for (int i = 0; i < progresslen; ++i) o.put(" ");
    o.put("\r");
    progresslen = 0;
    writeall(STDERR_FILENO, buf, size_t(o.p - buf));
}

void resetstream() {
    // The writer is done with the stream before it is closed.
    writerresetlane(lane);
    if (ownfd) close(outfd);
    outfd = -1;
    ownfd = false;
    format = formatat(0);
    name.clear();
    std::snprintf(label, sizeof label, "%s", "-o");
    ledgerwords(&ledger, label, "sweep", "written", "standard output");
    ledgerclear(&ledger);
    started = false;
    measuresstarted = false;
    firstus = 0;
    firstsweepus = 0;
    pipeclosed.store(false);
    progresslen = -1;
    progresstty = false;
    ours = nullptr;
}

namespace {
[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "stream", resetstream);
}  // namespace

}  // namespace vx
