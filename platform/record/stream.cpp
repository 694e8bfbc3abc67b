// The command line's stream: sweeps or readings one after another on
// standard output or in one file, and the run's progress on a terminal.
#include "platform/record/stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/process/fdwrite.h"
#include "platform/process/fresh.h"
#include "platform/process/quote.h"
#include "platform/process/safefile.h"
#include "platform/process/signals.h"
#include "platform/record/textout.h"

namespace vx {

namespace {

int outfd = -1;
bool ownfd = false;  // a file of the stream's own, closed at the end
streamformat format = streamformat::csv;
std::string name;
std::string label;
bool started = false;  // the header (or the first reading's comment) is out
uint64_t firstus = 0;  // the first reading's platform clock
std::string failure;
bool failed = false;
int progresslen = -1;  // -1: not yet known whether standard error is a terminal
bool progresstty = false;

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

bool out(int to, const char* p, size_t n) {
    if (failed) return false;
    if (writeall(to, p, n)) return true;
    failed = true;
    if (errno == EPIPE) {
        // The reader went away: the end a pipeline expects, no message.
        recordsignal(SIGPIPE);
        failure.clear();
        return false;
    }
    failure = label + ": cannot write " +
              (to == outfd && ownfd ? shownword(name) : std::string("standard output")) + ": " +
              std::strerror(errno);
    return false;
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
    return true;
}

const char* streamname() { return name.c_str(); }

bool streamsweep(const sweeprecord* r) {
    if (outfd < 0) return false;
    const int64_t when = recordwallus(r->startus);
    size_t n = 0;
    if (format == streamformat::jsonl) {
        n = sweepjson(r, when, buffer, sizeof buffer);
    } else {
        if (!started) n = sweepcsvheader(buffer, sizeof buffer);
        size_t b = sweepcsvbody(r, when, buffer + n, sizeof buffer - n);
        n = b == 0 ? 0 : n + b;
    }
    if (n == 0) {
        failed = true;
        failure = label + ": the sweep does not fit the buffer";
        return false;
    }
    started = true;
    return out(outfd, buffer, n);
}

bool streamreading(const dvmreading* d) {
    if (outfd < 0) return false;
    textout o{buffer, buffer + sizeof buffer};
    char iso[48];
    if (!started) firstus = d->us;
    if (format == streamformat::jsonl) {
        recordiso(recordwallus(d->us), iso, sizeof iso);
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
            recordiso(recordwallus(d->us), iso, sizeof iso);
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
    return out(outfd, buffer, size_t(o.p - buffer));
}

bool streamline(const char* line) {
    char buf[8192];
    textout o{buf, buf + sizeof buf - 1};
    o.put(line);
    if (!o.ok) return false;
    o.put("\n", 1);
    return out(STDOUT_FILENO, buf, size_t(o.p - buf));
}

const char* streamfailure() { return failed && !failure.empty() ? failure.c_str() : nullptr; }

bool streamclose() {
    if (!ownfd) return !failed;
    int d = outfd;
    outfd = -1;
    ownfd = false;
    if (close(d) != 0 && !failed) {
        failed = true;
        failure = label + ": cannot write " + shownword(name) + ": " + std::strerror(errno);
    }
    return !failed;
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
    if (ownfd) close(outfd);
    outfd = -1;
    ownfd = false;
    format = streamformat::csv;
    name.clear();
    label = "-o";
    started = false;
    firstus = 0;
    failure.clear();
    failed = false;
    progresslen = -1;
    progresstty = false;
}

namespace {
[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "stream", resetstream);
}  // namespace

}  // namespace vx
