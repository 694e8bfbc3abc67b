// SPDX-License-Identifier: GPL-3.0-or-later
// Real-time captures: locked memory and a touched stack, one processor of
// their own, SCHED_FIFO, for the length of one exchange with the unit.
#include "platform/process/realtime.h"

#include <dirent.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/process/clock.h"
#include "platform/process/fresh.h"
#include "platform/process/realtimechoice.h"

namespace vx {

namespace {

unsigned steps = 0;
int depth = 0;

bool refused = false;
char refusal[320];

// Told once: the first step the system refused.
[[gnu::format(printf, 1, 2)]] void refuse(const char* fmt, ...) {
    if (refused) return;
    refused = true;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(refusal, sizeof refusal, fmt, ap);
    va_end(ap);
}

// A soft limit as limits.conf writes it, in units of unit.
std::string limittext(int resource, unsigned long long unit = 1) {
    rlimit r{};
    if (getrlimit(resource, &r) != 0) return "unknown";
    if (r.rlim_cur == RLIM_INFINITY) return "unlimited";
    return std::to_string(static_cast<unsigned long long>(r.rlim_cur) / unit);
}

// ---- the memory --------------------------------------------------------------

bool locked = false;

// Pages of stack the exchanges may use, touched before each: with the
// memory locked a page once touched stays, and a capture never faults one
// in. Far more than a capture's calls take.
constexpr size_t stackprefault = 64 * 1024;

volatile unsigned char stacksink = 0;

[[gnu::noinline]] void prefaultstack() {
    volatile unsigned char pad[stackprefault];
    for (size_t i = 0; i < stackprefault; i += 4096) pad[i] = 0;
    pad[stackprefault - 1] = 0;
    stacksink = pad[0];
}

void lockmemory() {
    if (locked) return;
    // Locked at once and for the rest of the run: locking takes tens of
    // milliseconds (every page is faulted in), which must not fall inside
    // the first capture, and unlocking between sweeps would only fault the
    // same pages back in at the next one.
    if (mlockall(MCL_CURRENT | MCL_FUTURE) == 0) {
        locked = true;
        prefaultstack();
    } else {
        const int e = errno;
        refuse(
            "VELLOX_REALTIME: cannot lock the memory (mlockall): %s; RLIMIT_MEMLOCK is %s "
            "(limits.conf's memlock, KiB)",
            std::strerror(e), limittext(RLIMIT_MEMLOCK, 1024).c_str());
    }
}

void unlockmemory() {
    if (!locked) return;
    munlockall();
    locked = false;
}

// ---- the processor ---------------------------------------------------------------

int cpu = -1;            // the exchanges' processor, or -1
cpu_set_t startallowed;  // this thread's processors before the run's pinning

// Every thread of the process but this one, to the set given.
void otherthreads(const cpu_set_t& set) {
    DIR* d = opendir("/proc/self/task");
    if (d == nullptr) return;
    const pid_t self = gettid();
    while (dirent* e = readdir(d)) {
        if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
        const pid_t tid = static_cast<pid_t>(std::atol(e->d_name));
        if (tid != self) (void)sched_setaffinity(tid, sizeof set, &set);
    }
    closedir(d);
}

std::string readinterrupts() {
    std::string text;
    if (std::FILE* f = std::fopen("/proc/interrupts", "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// The thread that talks to the unit stays on its processor for the whole
// run, between exchanges too: moving it there at the start of a capture
// would fall after the start pulse, when the unit is already converting,
// and a move to a processor that sleeps takes longer than the FIFO holds.
// Its work between exchanges (drawing, presenting) never runs beside a
// capture, being its own; the process's other threads are kept off it.
cpu_set_t others;  // startallowed without cpu: the other threads'
uint64_t lastmoved = 0;

// A thread takes its processors from the one that starts it, and the
// program's threads start late (the writer at the first file, a window's
// with its video): once a second, at a wait, the threads are moved off
// again. Never in an exchange (the trigger search looks for a key) nor at
// a mere look for one.
constexpr uint64_t moveevery = 1000000;
void moveoff() {
    if (cpu < 0 || depth > 0 || lookwithoutwait()) return;
    const uint64_t now = nowus();
    if (now - lastmoved < moveevery) return;
    lastmoved = now;
    otherthreads(others);
}

void choosecpu() {
    if (cpu >= 0) return;
    CPU_ZERO(&startallowed);
    if (sched_getaffinity(0, sizeof startallowed, &startallowed) != 0 ||
        CPU_COUNT(&startallowed) < 2)
        return;
    int c = quietestcpu(readinterrupts().c_str(), startallowed);
    for (int i = CPU_SETSIZE - 1; c < 0 && i >= 0; --i)
        if (CPU_ISSET(size_t(i), &startallowed)) c = i;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(size_t(c), &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) {
        refuse("VELLOX_REALTIME: cannot run on processor %d (sched_setaffinity): %s", c,
               std::strerror(errno));
        return;
    }
    cpu = c;
    others = startallowed;
    CPU_CLR(size_t(c), &others);
    otherthreads(others);
    lastmoved = nowus();
    addwaithook(moveoff);
}

void releasecpu() {
    if (cpu < 0) return;
    removewaithook(moveoff);
    (void)sched_setaffinity(0, sizeof startallowed, &startallowed);
    otherthreads(startallowed);
    cpu = -1;
}

// ---- the priority ------------------------------------------------------------------

// Low among the real-time priorities (1..99): above every ordinary process,
// below the kernel's own threads and any real-time work of the user's.
constexpr int wantpriority = 10;

int priority = 0;  // the one granted, once an exchange was raised
bool raised = false;
bool schedrefused = false;
int oldpolicy = SCHED_OTHER;
sched_param oldparam{};

bool setfifo(int p) {
    sched_param sp{};
    sp.sched_priority = p;
    return sched_setscheduler(0, SCHED_FIFO, &sp) == 0;
}

void raisepolicy() {
    if (schedrefused) return;
    oldpolicy = sched_getscheduler(0);
    if (oldpolicy < 0 || sched_getparam(0, &oldparam) != 0) {
        schedrefused = true;
        refuse("VELLOX_REALTIME: cannot read the scheduling policy: %s", std::strerror(errno));
        return;
    }
    if (priority > 0) {
        raised = setfifo(priority);
    } else if (setfifo(wantpriority)) {
        priority = wantpriority;
        raised = true;
    } else {
        // Without CAP_SYS_NICE a user may take up to the rtprio limit that
        // limits.conf gives (JACK's and PipeWire's set-ups give their
        // group one).
        const int e = errno;
        rlimit r{};
        const uint64_t limit = getrlimit(RLIMIT_RTPRIO, &r) != 0 ? 0
                               : r.rlim_cur == RLIM_INFINITY     ? uint64_t(wantpriority)
                                                                 : uint64_t(r.rlim_cur);
        const int p = rtpriorityfor(wantpriority, limit);
        if (p > 0 && setfifo(p)) {
            priority = p;
            raised = true;
        } else {
            errno = e;
        }
    }
    if (!raised) {
        schedrefused = true;
        refuse(
            "VELLOX_REALTIME: cannot run at a real-time priority (sched_setscheduler): %s; "
            "RLIMIT_RTPRIO is %s (limits.conf's rtprio)",
            std::strerror(errno), limittext(RLIMIT_RTPRIO).c_str());
    }
}

void lowerpolicy() {
    if (!raised) return;
    raised = false;
    if (sched_setscheduler(0, oldpolicy, &oldparam) != 0) {
        // Staying real-time would starve the desktop if the program spun in
        // its menu; it does not (it sleeps in its key waits), so this is
        // told and the run goes on.
        schedrefused = true;
        refuse("VELLOX_REALTIME: cannot go back to the normal scheduling policy: %s",
               std::strerror(errno));
    }
}

}  // namespace

int quietestcpu(const char* interrupts, const cpu_set_t& allowed) {
    // The header: which processor each column counts.
    const char* p = interrupts;
    int column[CPU_SETSIZE];
    int ncolumns = 0;
    while (*p != 0 && *p != '\n') {
        while (*p == ' ' || *p == '\t') ++p;
        if (std::strncmp(p, "CPU", 3) == 0 && std::isdigit(static_cast<unsigned char>(p[3]))) {
            const long c = std::strtol(p + 3, nullptr, 10);
            if (ncolumns < CPU_SETSIZE) column[ncolumns++] = c < CPU_SETSIZE ? int(c) : -1;
        }
        while (*p != 0 && *p != ' ' && *p != '\t' && *p != '\n') ++p;
    }
    if (ncolumns == 0) return -1;
    unsigned long long count[CPU_SETSIZE] = {};
    // The devices' rows: a number, a colon, a count for each column.
    while (*p != 0) {
        if (*p == '\n') ++p;
        const char* line = p;
        while (*p != 0 && *p != '\n') ++p;
        const char* q = line;
        while (*q == ' ') ++q;
        if (!std::isdigit(static_cast<unsigned char>(*q))) continue;
        while (std::isdigit(static_cast<unsigned char>(*q))) ++q;
        if (*q != ':') continue;
        ++q;
        for (int k = 0; k < ncolumns && q < p; ++k) {
            char* end = nullptr;
            const unsigned long long v = std::strtoull(q, &end, 10);
            if (end == q || end > p) break;
            if (column[k] >= 0) count[column[k]] += v;
            q = end;
        }
    }
    int best = -1;
    for (int k = 0; k < ncolumns; ++k) {
        const int c = column[k];
        if (c < 0 || !CPU_ISSET(size_t(c), &allowed)) continue;
        if (best < 0 || count[c] < count[best] || (count[c] == count[best] && c > best)) best = c;
    }
    return best;
}

int rtpriorityfor(int want, uint64_t rtpriolimit) {
    return rtpriolimit >= uint64_t(want) ? want : int(rtpriolimit);
}

void userealtime(bool on) { userealtimesteps(on ? unsigned(rtall) : 0u); }

void userealtimesteps(unsigned s) {
    if (!(s & rtpin)) releasecpu();
    if (!(s & rtlock)) unlockmemory();
    steps = s;
    depth = 0;
    refused = schedrefused = false;
    priority = 0;
    if (s & rtlock) lockmemory();
    if (s & rtpin) choosecpu();
}

unsigned realtimesteps() { return steps; }

bool realtimeused() { return steps != 0; }

void realtimeenter() {
    if (steps == 0 || depth++ > 0) return;
    if (locked) prefaultstack();
    if (steps & rtpriority) raisepolicy();
}

void realtimeleave() {
    if (steps == 0 || depth == 0) return;
    if (--depth > 0) return;
    lowerpolicy();
}

const char* realtimerefusal() { return refused ? refusal : nullptr; }

int realtimecpu() { return cpu; }

int realtimepriority() { return priority; }

namespace {
void resetrealtime() { userealtimesteps(0); }
[[maybe_unused]] const bool fresh = onfresh(freshstage::process, "realtime", resetrealtime);
}  // namespace

}  // namespace vx
