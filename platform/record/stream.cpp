// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's stream: sweeps or readings one after another on
// standard output or in one file, and the run's progress on a terminal.
#include "platform/record/stream.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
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
bool ownfd = false;    // a file of the stream's own, closed at the end
bool created = false;  // made by this run: removed again when it fails with nothing in it
bool regular = false;  // a regular file, where a record cut short can be taken off again
dev_t outdev = 0;      // the own file, to see that its name still holds it
ino_t outino = 0;
const outputformat* format = formatat(0);
bool readingsout = false;  // the voltmeter's log rather than sweeps
std::string name;
char label[32] = "-o";

// The progress on standard error when it is a terminal, and whether
// standard output is that same terminal: a data line then blanks the
// progress line first, under the lock, from whichever thread writes it.
pthread_mutex_t ttylock = PTHREAD_MUTEX_INITIALIZER;
int progresslen = -1;  // -1: not yet known whether standard error is a terminal
bool progresstty = false;
bool sharedtty = false;

// The writer's thread's own: what it has written so far.
bool started = false;          // the stream's beginning (or the first reading's) is out
bool measuresstarted = false;  // the header of the measurements' table is out
bool begun = false;            // the own file's earlier contents are gone
uint64_t firstus = 0;          // the first reading's platform clock
uint64_t firstsweepus = 0;     // the first sweep's
off_t whole = 0;               // the own file's bytes of whole records
// A reader of standard output that went away: no failure to tell, but the
// end of what is written, for the caller to note as SIGPIPE.
std::atomic<bool> pipeclosed{false};
// The largest sweep as CSV (1024 rows and the comments) or as JSON.
char buffer[128 * 1024];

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

// The name of what the bytes go to, for a message.
std::string shownout(int to) { return to == outfd && ownfd ? shownword(name) : "standard output"; }

void cannot(int to, const char* why) {
    ledgernote(&ledger, ("cannot write " + shownout(to) + ": " + why).c_str());
}

// The progress line blanked, the lock held, so that what follows on the
// terminal begins on a line of its own.
void progressblank() {
    if (!progresstty || progresslen <= 0) return;
    char buf[256];
    textout o{buf, buf + sizeof buf};
    o.put("\r");
    for (int i = 0; i < progresslen; ++i) o.put(" ");
    o.put("\r");
    progresslen = 0;
    writeall(STDERR_FILENO, buf, size_t(o.p - buf));
}

// Whether the own file is still where its name says: a file removed under
// the run (its directory with it), or one moved away or replaced, takes no
// more of it.
const char* gone() {
    struct stat st {};
    if (::fstat(outfd, &st) == 0 && st.st_nlink == 0) return "the file was removed during the run";
    struct stat at {};
    if (::stat(name.c_str(), &at) != 0 || at.st_dev != outdev || at.st_ino != outino)
        return "the file was moved or replaced during the run";
    return nullptr;
}

// On the writer's thread: one record's bytes, or the failure noted. A
// record that a failed write cut short (a full disk, the file size limit)
// is taken off a regular file again, so that every line of it is whole.
void writeout(int to, const char* p, size_t n) {
    if (stopped()) return;
    const bool own = to == outfd && ownfd;
    // A file of ours that held an earlier run's is emptied at this run's
    // first record: a run that takes nothing leaves it as it was.
    if (own && !begun) {
        if (::ftruncate(to, 0) != 0 || ::lseek(to, 0, SEEK_SET) != 0)
            return cannot(to, std::strerror(errno));
        begun = true;
        whole = 0;
    }
    writerstep(safestep::write);
    const bool tty = to == STDOUT_FILENO && sharedtty;
    if (tty) {
        pthread_mutex_lock(&ttylock);
        progressblank();
    }
    off_t at = own ? whole : to == STDOUT_FILENO && regular ? ::lseek(to, 0, SEEK_CUR) : -1;
    bool cut = true;
    const bool ok = at >= 0 ? writerecord(to, &at, p, n, &cut) : writeall(to, p, n);
    const int e = errno;
    if (tty) pthread_mutex_unlock(&ttylock);
    if (ok) {
        if (!own) return;
        whole = at;
        if (const char* why = gone()) cannot(to, why);
        return;
    }
    if (e == EPIPE) {
        // The reader went away: the end a pipeline expects, no message.
        pipeclosed.store(true);
        return;
    }
    char why[320];
    std::snprintf(why, sizeof why, "%s%s", std::strerror(e),
                  cut ? "" : " (a part of the last record stays: it could not be taken off)");
    cannot(to, why);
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
    const bool first = !started;
    if (first) firstus = q.reading.us;
    const size_t n = format->reading(&q.reading, q.wallus, firstus, first, buffer, sizeof buffer);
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

// How many names of a numbered series streamopen tries, each taken by
// another run meanwhile, before it gives up.
constexpr int claimtries = 1000;

// The file at the name: a new one, claimed (O_EXCL), or, for a name without
// a counter, one of ours already there, opened as it is (emptied at the
// first record). -1 with errno.
int openfile(const char* path, bool counted) {
    int d = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    created = d >= 0;
    if (d >= 0 || errno != EEXIST || counted) return d;
    // O_NOFOLLOW: a link put in its place since the check is not followed.
    return ::open(path, O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace

bool streamopen(const char* target, const outputformat* f, bool readings, const char* lbl,
                std::string* err) {
    resetstream();
    std::snprintf(label, sizeof label, "%s", lbl);
    format = f;
    readingsout = readings;
    const char* thing = readings ? "reading" : "sweep";
    if (std::strcmp(target, "-") == 0) {
        outfd = STDOUT_FILENO;
        name = "standard output";
        struct stat st {};
        regular = ::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode);
        // Standard output a terminal as well as the progress's: nearly
        // always the same one (by another name, /dev/tty, as often), and the
        // progress blanked on another costs nothing but its redrawing.
        sharedtty = isatty(STDOUT_FILENO) == 1 && isatty(STDERR_FILENO) == 1;
        // Standard output needs no option's name to say which it is.
        ledgerwords(&ledger, "", thing, "written", name.c_str());
        writerstart();
        return true;
    }
    recordtarget t;
    std::string why;
    if (!recordparse(target, &t, &why)) return refuse(err, why);
    const safekind* ours = readings ? &f->readings : &f->sweeps;
    char path[4096 + 32];
    int d = -1;
    for (int tries = 0; d < 0 && tries < claimtries; ++tries) {
        recordnameinto(&t, recordnext(&t), path, sizeof path);
        if (!safetarget(path, ours, &why)) return refuse(err, why);
        d = openfile(path, t.counted);
        // A name of the series taken since it was looked for: the next one.
        if (d < 0 && (errno != EEXIST || !t.counted)) break;
    }
    struct stat st {};
    if (d >= 0 && (::fstat(d, &st) != 0 || !S_ISREG(st.st_mode) ||
                   (!created && st.st_size > 0 && !ours->holds(d)))) {
        // Changed since it was looked at: left as it is.
        ::close(d);
        return refuse(err,
                      "cannot write " + shownword(path) + ": it changed while it was looked at");
    }
    if (d < 0) return refuse(err, "cannot create " + shownword(path) + ": " + std::strerror(errno));
    fcntl(d, F_SETFL, 0);  // blocking again, as any file
    outfd = d;
    ownfd = true;
    regular = true;
    outdev = st.st_dev;
    outino = st.st_ino;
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

bool streamroom(int pieces, bool (*stop)()) { return writerwaitroom(lane, pieces, stop); }

bool streamflush() { return writerflush(lane); }

failledger* streamledger() { return &ledger; }

void streamreport() {
    streamflush();
    stoppedyet();
    streamprogressend();
    ledgerreport(&ledger);
}

bool streamclose(bool failed) {
    streamflush();
    // A run that ended well with nothing in its output still gives it what
    // the format begins with (a CSV file its header), so that a reader
    // finds an empty table rather than no file or no header.
    if (!failed && !started && outfd >= 0 && !stoppedyet()) {
        size_t n = 0;
        if (readingsout) n = format->reading(nullptr, 0, 0, true, buffer, sizeof buffer);
        else if (format->streamhead != nullptr)
            n = format->streamhead(nullptr, buffer, sizeof buffer);
        if (n > 0) writeout(outfd, buffer, n);
        // A file of ours with an earlier run's is emptied all the same.
        if (ownfd && !begun && ::ftruncate(outfd, 0) != 0) cannot(outfd, std::strerror(errno));
    }
    const bool bad = stoppedyet();
    if (!ownfd) return !bad;
    int d = outfd;
    // A failed run that has nothing in the file it made (none taken, or the
    // first record cut off again) takes it away; a file it found there keeps
    // what it held, unless the run had begun to replace it.
    if (failed && whole == 0 && created && gone() == nullptr) ::unlink(name.c_str());
    if (close(d) != 0 && !bad) {
        cannot(d, std::strerror(errno));
        outfd = -1;
        ownfd = false;
        return false;
    }
    outfd = -1;
    ownfd = false;
    return !bad;
}

void streamprogress(const char* line) {
    pthread_mutex_lock(&ttylock);
    if (progresslen < 0) {
        progresstty = isatty(STDERR_FILENO) == 1;
        progresslen = 0;
    }
    char buf[256];
    textout o{buf, buf + sizeof buf};
    o.put("\r");
    o.put(line);
    const int len = int(std::strlen(line));
    for (int i = len; i < progresslen; ++i) o.put(" ");
    if (progresstty && o.ok) {
        progresslen = len;
        writeall(STDERR_FILENO, buf, size_t(o.p - buf));
    }
    pthread_mutex_unlock(&ttylock);
}

void streamprogressend() {
    pthread_mutex_lock(&ttylock);
    progressblank();
    pthread_mutex_unlock(&ttylock);
}

void resetstream() {
    // The writer is done with the stream before it is closed.
    writerresetlane(lane);
    if (ownfd) close(outfd);
    outfd = -1;
    ownfd = false;
    created = false;
    regular = false;
    outdev = 0;
    outino = 0;
    format = formatat(0);
    readingsout = false;
    name.clear();
    std::snprintf(label, sizeof label, "%s", "-o");
    ledgerwords(&ledger, label, "sweep", "written", "standard output");
    ledgerclear(&ledger);
    started = false;
    measuresstarted = false;
    begun = false;
    firstus = 0;
    firstsweepus = 0;
    whole = 0;
    pipeclosed.store(false);
    pthread_mutex_lock(&ttylock);
    progresslen = -1;
    progresstty = false;
    sharedtty = false;
    pthread_mutex_unlock(&ttylock);
}

namespace {
[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "stream", resetstream);
}  // namespace

}  // namespace vx
