// SPDX-License-Identifier: GPL-3.0-or-later
// The writer's thread and its lanes. One lock guards every slot's state and
// the counts; a slot's contents belong to whoever its state says (the caller
// while it is filled, the writer's thread while it is written), so nothing
// is copied under the lock. The lock, the conditions and everything the
// thread touches are plain data with static initialisers and no destructor:
// a thread still held by a stalled disk when the process ends finds nothing
// of its own destroyed under it.
#include "platform/files/writer.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "platform/files/fdwrite.h"
#include "platform/process/clock.h"
#include "platform/process/fresh.h"
#include "platform/process/registry.h"

namespace vx {

namespace {

enum : unsigned char { slotfree, slotfilling, slotwaiting, slotwriting };

struct lane {
    const char* name;
    int slots;
    void (*write)(int slot);
    unsigned char state[writerslotmax];
    uint64_t order[writerslotmax];  // when it was posted, over every lane
    bool lost[writerslotmax];       // being written, and already counted as missed
    int pending;                    // waiting or being written
    int missed;
};

lane lanes[writerlanemax];
int nlanes = 0;

pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t work = PTHREAD_COND_INITIALIZER;      // a slot posted
pthread_cond_t progress = PTHREAD_COND_INITIALIZER;  // a slot written, a step held
pthread_cond_t released = PTHREAD_COND_INITIALIZER;  // the stall seam ended
uint64_t posted = 0;
bool running = false;
bool tried = false;
thread_local bool onwriter = false;

constexpr uint64_t defaultbound = 5000000;
uint64_t bound = defaultbound;
bool gaveup = false;
bool told = false;

safestep stall = safestep::none;
int held = 0;

uint64_t monous() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000 + uint64_t(t.tv_nsec) / 1000;
}

timespec at(uint64_t us) {
    timespec t{};
    t.tv_sec = time_t(us / 1000000);
    t.tv_nsec = long(us % 1000000) * 1000;
    return t;
}

// Waits on c until the deadline (monotonic microseconds); false once it is
// past. The lock is held.
bool waituntil(pthread_cond_t* c, uint64_t deadline) {
    if (monous() >= deadline) return false;
    const timespec t = at(deadline);
    return pthread_cond_clockwait(c, &lock, CLOCK_MONOTONIC, &t) != ETIMEDOUT;
}

// The waiting slot posted first, over every lane.
bool next(int* l, int* s) {
    uint64_t first = UINT64_MAX;
    for (int i = 0; i < nlanes; ++i)
        for (int k = 0; k < lanes[i].slots; ++k)
            if (lanes[i].state[k] == slotwaiting && lanes[i].order[k] < first) {
                first = lanes[i].order[k];
                *l = i;
                *s = k;
            }
    return first != UINT64_MAX;
}

// Writes one slot with the lock given up meanwhile.
void writeone(int l, int s) {
    lanes[l].state[s] = slotwriting;
    pthread_mutex_unlock(&lock);
    lanes[l].write(s);
    pthread_mutex_lock(&lock);
    lanes[l].state[s] = slotfree;
    lanes[l].lost[s] = false;
    --lanes[l].pending;
    pthread_cond_broadcast(&progress);
}

void* loop(void*) {
    onwriter = true;
    pthread_mutex_lock(&lock);
    for (;;) {
        int l = 0, s = 0;
        if (next(&l, &s)) writeone(l, s);
        else pthread_cond_wait(&work, &lock);
    }
    return nullptr;
}

// A wait gave up: what is still waiting is dropped and counted, and so is
// the slot being written, which may never reach its file. The lock is held.
void abandon(int l) {
    lane& n = lanes[l];
    for (int k = 0; k < n.slots; ++k) {
        if (n.state[k] == slotwaiting) {
            n.state[k] = slotfree;
            --n.pending;
            ++n.missed;
        } else if (n.state[k] == slotwriting && !n.lost[k]) {
            n.lost[k] = true;
            ++n.missed;
        }
    }
}

bool anypending() {
    for (int i = 0; i < nlanes; ++i)
        if (lanes[i].pending > 0) return true;
    return false;
}

// A fork's child has no writer thread and none of the parent's work.
void forkprepare() { pthread_mutex_lock(&lock); }
void forkparent() { pthread_mutex_unlock(&lock); }
void forkchild() {
    pthread_mutex_init(&lock, nullptr);
    pthread_cond_init(&work, nullptr);
    pthread_cond_init(&progress, nullptr);
    pthread_cond_init(&released, nullptr);
    running = false;
    tried = false;
    held = 0;
    stall = safestep::none;
    for (int i = 0; i < nlanes; ++i) {
        for (int k = 0; k < lanes[i].slots; ++k) {
            lanes[i].state[k] = slotfree;
            lanes[i].lost[k] = false;
        }
        lanes[i].pending = 0;
    }
}

}  // namespace

int writerlane(const char* name, int slots, void (*write)(int)) {
    pthread_mutex_lock(&lock);
    if (nlanes == writerlanemax) registryfull("writer's lanes", writerlanemax);
    lane& n = lanes[nlanes];
    n.name = name;
    n.slots = slots < 1 ? 1 : slots > writerslotmax ? writerslotmax : slots;
    n.write = write;
    const int id = nlanes++;
    pthread_mutex_unlock(&lock);
    return id;
}

void writerstart() {
    pthread_mutex_lock(&lock);
    if (tried) {
        pthread_mutex_unlock(&lock);
        return;
    }
    tried = true;
    static bool forks = pthread_atfork(forkprepare, forkparent, forkchild) == 0;
    (void)forks;
    // The thread takes no signal of the process's: they are the main
    // thread's to note (a fault of its own still ends it as ever).
    sigset_t all, old;
    sigfillset(&all);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
        sigdelset(&all, sig);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    pthread_t t;
    running = pthread_create(&t, nullptr, loop, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (running) pthread_detach(t);
    pthread_mutex_unlock(&lock);
}

int writerclaim(int l) {
    writerstart();
    pthread_mutex_lock(&lock);
    lane& n = lanes[l];
    const uint64_t deadline = monous() + bound;
    for (;;) {
        for (int k = 0; k < n.slots; ++k) {
            if (n.state[k] != slotfree) continue;
            n.state[k] = slotfilling;
            pthread_mutex_unlock(&lock);
            return k;
        }
        // On the virtual clock a wait costs the sweeps nothing: the disk
        // only misses a sweep there while the seam holds it.
        const bool stalled = held > 0 && stall != safestep::none;
        if (!virtualclock() || !running || stalled || gaveup) break;
        if (!waituntil(&progress, deadline)) break;
    }
    ++n.missed;
    pthread_mutex_unlock(&lock);
    return -1;
}

bool writerwaitroom(int l, int want, bool (*stop)()) {
    writerstart();
    const lane& n = lanes[l];
    auto enough = [&] {
        int free = 0;
        for (int k = 0; k < n.slots; ++k) free += n.state[k] == slotfree;
        return free >= (want < n.slots ? want : n.slots);
    };
    for (;;) {
        pthread_mutex_lock(&lock);
        // A writer that could not be started writes each slot as it is
        // posted: every slot is free.
        const bool hopeless = gaveup;
        if (!enough() && !hopeless) waituntil(&progress, monous() + 50000);
        const bool room = enough();
        pthread_mutex_unlock(&lock);
        if (room) return true;
        if (hopeless || (stop != nullptr && stop())) return false;
    }
}

void writerpost(int l, int s, bool replaces) {
    pthread_mutex_lock(&lock);
    lane& n = lanes[l];
    if (replaces) {
        for (int k = 0; k < n.slots; ++k) {
            if (k == s || n.state[k] != slotwaiting) continue;
            n.state[k] = slotfree;
            --n.pending;
        }
    }
    n.state[s] = slotwaiting;
    n.order[s] = ++posted;
    ++n.pending;
    if (running) pthread_cond_signal(&work);
    else writeone(l, s);  // no thread could be started: written here
    pthread_mutex_unlock(&lock);
}

bool writerflush(int l) {
    pthread_mutex_lock(&lock);
    const uint64_t deadline = monous() + bound;
    while (lanes[l].pending > 0 && !gaveup)
        if (!waituntil(&progress, deadline)) gaveup = true;
    const bool ok = lanes[l].pending == 0;
    if (!ok) abandon(l);
    pthread_mutex_unlock(&lock);
    return ok;
}

int writermissed(int l) {
    pthread_mutex_lock(&lock);
    const int n = lanes[l].missed;
    pthread_mutex_unlock(&lock);
    return n;
}

void writerresetlane(int l) {
    writerflush(l);
    pthread_mutex_lock(&lock);
    lanes[l].missed = 0;
    pthread_mutex_unlock(&lock);
}

bool writerdrain() {
    pthread_mutex_lock(&lock);
    const uint64_t deadline = monous() + bound;
    while (anypending() && !gaveup)
        if (!waituntil(&progress, deadline)) gaveup = true;
    const bool ok = !anypending();
    if (!ok)
        for (int i = 0; i < nlanes; ++i) abandon(i);
    pthread_mutex_unlock(&lock);
    return ok;
}

void writerfinish() {
    writerdrain();
    pthread_mutex_lock(&lock);
    const bool say = gaveup && !told;
    told = told || gaveup;
    const double seconds = double(bound) / 1e6;
    pthread_mutex_unlock(&lock);
    if (!say) return;
    // What each file missed is told by its own report, after this line.
    char line[160];
    const int n = std::snprintf(line, sizeof line,
                                "vellox: gave up waiting for the disk after %g s: the files "
                                "it had not taken are not written\n",
                                seconds);
    if (n > 0) (void)writeall(STDERR_FILENO, line, size_t(n));
}

bool writergaveup() {
    pthread_mutex_lock(&lock);
    const bool g = gaveup;
    pthread_mutex_unlock(&lock);
    return g;
}

uint64_t writerbound() {
    pthread_mutex_lock(&lock);
    const uint64_t b = bound;
    pthread_mutex_unlock(&lock);
    return b;
}

void setwriterbound(uint64_t us) {
    pthread_mutex_lock(&lock);
    bound = us != 0 ? us : defaultbound;
    pthread_mutex_unlock(&lock);
}

// ---- the stall seam ------------------------------------------------------------------

void writerstall(safestep step) {
    pthread_mutex_lock(&lock);
    stall = step;
    pthread_cond_broadcast(&released);
    pthread_mutex_unlock(&lock);
}

int writerheld() {
    pthread_mutex_lock(&lock);
    const int n = held;
    pthread_mutex_unlock(&lock);
    return n;
}

bool writerwaitheld(int n) {
    pthread_mutex_lock(&lock);
    const uint64_t deadline = monous() + bound;
    while (held < n)
        if (!waituntil(&progress, deadline)) break;
    const bool ok = held >= n;
    pthread_mutex_unlock(&lock);
    return ok;
}

void writerstep(safestep step) {
    if (!onwriter) return;
    pthread_mutex_lock(&lock);
    if (stall == step && step != safestep::none) {
        ++held;
        pthread_cond_broadcast(&progress);
        const uint64_t deadline = monous() + 60000000;
        while (stall == step)
            if (!waituntil(&released, deadline)) break;
        --held;
    }
    pthread_mutex_unlock(&lock);
}

void resetwriter() {
    writerstall(safestep::none);
    pthread_mutex_lock(&lock);
    bound = defaultbound;
    gaveup = false;
    const uint64_t deadline = monous() + bound;
    while (anypending())
        if (!waituntil(&progress, deadline)) break;
    for (int i = 0; i < nlanes; ++i) {
        abandon(i);
        lanes[i].missed = 0;
    }
    gaveup = false;
    told = false;
    pthread_mutex_unlock(&lock);
}

namespace {
[[maybe_unused]] const bool fresh = onfresh(freshstage::process, "writer", resetwriter);
}  // namespace

}  // namespace vx
