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
#include "platform/record/textout.h"

namespace vx {

namespace {

// Set by streamopen and streamclose, and read on the writer's thread in
// between (every close waits for the writer first).
int outfd = -1;
bool ownfd = false;  // a file of the stream's own, closed at the end
streamformat format = streamformat::csv;
std::string name;
std::string label;
int progresslen = -1;  // -1: not yet known whether standard error is a terminal
bool progresstty = false;

// The writer's thread's own: what it has written so far.
bool started = false;  // the header (or the first reading's comment) is out
uint64_t firstus = 0;  // the first reading's platform clock
// Its failure: the text, then the flag that lets the caller read it; a
// reader of standard output that went away is a flag of its own, for the
// caller to note as SIGPIPE.
char failure[640];
std::atomic<bool> failed{false};
std::atomic<bool> pipeclosed{false};
// The largest sweep as CSV (1024 rows and the comments) or as JSON.
char buffer[128 * 1024];
// Whether the file open on fd is empty or begins with the text.
bool emptyorbegins(int fd, const char* text) {
    char head[64];
    const size_t n = std::strlen(text);
    ssize_t got;
    do got = ::pread(fd, head, n, 0);
    while (got < 0 && errno == EINTR);
    return got == 0 || (got == ssize_t(n) && std::memcmp(head, text, n) == 0);
}

// What a file of the stream holds, so that a file already at its name is
// replaced only when it is one of them (or empty: a run that ended before
// its first sweep or reading).
bool holdssweeps(int fd) { return emptyorbegins(fd, "") || holdssweepcsv(fd); }
bool holdsreadings(int fd) { return emptyorbegins(fd, "time_s,ch1_V,ch1_raw,ch2_raw,range_V\r\n"); }
bool holdssweeplines(int fd) { return emptyorbegins(fd, "{\"sweep\":"); }
bool holdsreadinglines(int fd) { return emptyorbegins(fd, "{\"time\":\""); }
const safekind kinds[2][2] = {
    {{"a CSV file of vellox sweeps", holdssweeps},
     {"a JSON lines file of vellox sweeps", holdssweeplines}},
    {{"a CSV log of the vellox voltmeter", holdsreadings},
     {"a JSON lines log of the vellox voltmeter", holdsreadinglines}},
};

bool refuse(std::string* err, const std::string& why) {
    if (err) *err = label + ": " + why;
    return false;
}

// On the writer's thread: the bytes, or the failure noted.
void out(int to, const char* p, size_t n) {
    if (failed.load()) return;
    writerstep(safestep::write);
    if (writeall(to, p, n)) return;
    if (errno == EPIPE) {
        // The reader went away: the end a pipeline expects, no message.
        failure[0] = 0;
        pipeclosed.store(true);
    } else {
        std::snprintf(failure, sizeof failure, "%s: cannot write %s: %s", label.c_str(),
                      to == outfd && ownfd ? shownword(name).c_str() : "standard output",
                      std::strerror(errno));
    }
    failed.store(true);
}

// ---- the stream's slots of the writer -----------------------------------------------

enum class piece : unsigned char { sweep, reading, line };
// What goes out, as the writer's thread writes it: a sweep's record
// copied, a reading, or a line.
struct pieceslot {
    piece kind;
    bool fits;
    int64_t wallus;  // the sweep's or the reading's time
    sweepcopy sweep;
    dvmreading reading;
    char line[8192];
};
constexpr int slotcount = 16;
pieceslot slots[slotcount];

void writesweep(const pieceslot& q) {
    const sweeprecord* r = &q.sweep.r;
    size_t n = 0;
    if (format == streamformat::jsonl) {
        n = sweepjson(r, q.wallus, buffer, sizeof buffer);
    } else {
        if (!started) n = sweepcsvheader(buffer, sizeof buffer);
        size_t b = sweepcsvbody(r, q.wallus, buffer + n, sizeof buffer - n);
        n = b == 0 ? 0 : n + b;
    }
    if (!q.fits || n == 0) {
        std::snprintf(failure, sizeof failure, "%s: the sweep does not fit the buffer",
                      label.c_str());
        failed.store(true);
        return;
    }
    started = true;
    out(outfd, buffer, n);
}

void writereading(const pieceslot& q) {
    const dvmreading* d = &q.reading;
    textout o{buffer, buffer + sizeof buffer};
    char iso[48];
    if (!started) firstus = d->us;
    if (format == streamformat::jsonl) {
        recordiso(q.wallus, iso, sizeof iso);
        o.put("{\"time\":\"");
        o.put(iso);
        o.put("\",\"time_s\":");
        o.putseconds(long(d->us - firstus));
        o.put(",\"ch1_V\":");
        o.putfixed(d->volts, 6);
        o.put(",\"ch1_raw\":");
        o.putint(d->ad);
        o.put(",\"ch2_raw\":");
        o.putint(d->ad1);
        o.put(",\"range_V\":");
        o.putfixed(d->fullscale, 3);
        o.put("}\n");
    } else {
        if (!started) {
            recordiso(q.wallus, iso, sizeof iso);
            o.put("time_s,ch1_V,ch1_raw,ch2_raw,range_V\r\n# vellox voltmeter\r\n# time: ");
            o.put(iso);
            o.put("\r\n");
        }
        o.putseconds(long(d->us - firstus));
        o.put(",");
        o.putfixed(d->volts, 6);
        o.put(",");
        o.putint(d->ad);
        o.put(",");
        o.putint(d->ad1);
        o.put(",");
        o.putfixed(d->fullscale, 3);
        o.put("\r\n");
    }
    started = true;
    out(outfd, buffer, size_t(o.p - buffer));
}

void writepiece(int s) {
    const pieceslot& q = slots[s];
    if (failed.load()) return;  // nothing more after a failure
    switch (q.kind) {
    case piece::sweep: writesweep(q); break;
    case piece::reading: writereading(q); break;
    case piece::line: out(STDOUT_FILENO, q.line, std::strlen(q.line)); break;
    }
}

const int lane = writerlane("stream", slotcount, writepiece);

// Whether the writer failed, as the caller sees it: a reader that went away
// is noted as the signal it would have sent.
bool failedyet() {
    if (!failed.load()) return false;
    if (pipeclosed.load()) recordsignal(SIGPIPE);
    return true;
}

}  // namespace

bool streamopen(const char* target, streamformat f, bool readings, const char* lbl,
                std::string* err) {
    resetstream();
    label = lbl;
    format = f;
    if (std::strcmp(target, "-") == 0) {
        outfd = STDOUT_FILENO;
        name = "standard output";
        writerstart();
        return true;
    }
    recordtarget t;
    std::string why;
    if (!recordparse(target, &t, &why)) return refuse(err, why);
    char path[4096 + 32];
    recordnameinto(&t, recordnext(&t), path, sizeof path);
    const safekind* kind = &kinds[readings ? 1 : 0][f == streamformat::jsonl ? 1 : 0];
    if (!safetarget(path, kind, &why)) return refuse(err, why);
    // O_NOFOLLOW: a link put in its place since the check is not followed.
    int d = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (d < 0) return refuse(err, "cannot create " + shownword(path) + ": " + std::strerror(errno));
    outfd = d;
    ownfd = true;
    name = path;
    writerstart();
    return true;
}

const char* streamname() { return name.c_str(); }

bool streamsweep(const sweeprecord* r) {
    if (outfd < 0 || failedyet()) return false;
    const int s = writerclaim(lane);
    if (s < 0) return true;  // counted by the writer: the output did not keep up
    pieceslot& q = slots[s];
    q.kind = piece::sweep;
    q.fits = sweepcopyof(&q.sweep, r, true);
    q.wallus = recordwallus(r->startus);
    writerpost(lane, s);
    return true;
}

bool streamreading(const dvmreading* d) {
    if (outfd < 0 || failedyet()) return false;
    const int s = writerclaim(lane);
    if (s < 0) return true;
    pieceslot& q = slots[s];
    q.kind = piece::reading;
    q.reading = *d;
    q.wallus = recordwallus(d->us);
    writerpost(lane, s);
    return true;
}

bool streamline(const char* line) {
    const size_t n = std::strlen(line);
    if (n + 2 > sizeof slots[0].line || failedyet()) return false;
    const int s = writerclaim(lane);
    if (s < 0) return true;
    pieceslot& q = slots[s];
    q.kind = piece::line;
    std::memcpy(q.line, line, n);
    q.line[n] = '\n';
    q.line[n + 1] = 0;
    writerpost(lane, s);
    return true;
}

bool streamflush() { return writerflush(lane); }

int streammissed() {
    streamflush();
    return writermissed(lane);
}

const char* streamfailure() {
    streamflush();
    return failedyet() && failure[0] != 0 ? failure : nullptr;
}

bool streamclose() {
    streamflush();
    const bool bad = failedyet();
    if (!ownfd) return !bad;
    int d = outfd;
    outfd = -1;
    ownfd = false;
    if (close(d) != 0 && !bad) {
        std::snprintf(failure, sizeof failure, "%s: cannot write %s: %s", label.c_str(),
                      shownword(name).c_str(), std::strerror(errno));
        failed.store(true);
    }
    return !failed.load();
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
    format = streamformat::csv;
    name.clear();
    label = "-o";
    started = false;
    firstus = 0;
    failure[0] = 0;
    failed.store(false);
    pipeclosed.store(false);
    progresslen = -1;
    progresstty = false;
}

namespace {
[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "stream", resetstream);
}  // namespace

}  // namespace vx
