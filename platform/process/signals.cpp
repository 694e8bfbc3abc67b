// SPDX-License-Identifier: GPL-3.0-or-later
// Signals: the note a handler leaves, the handlers themselves, and acting on
// the note through the one way out.
#include "platform/process/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/process/exit.h"
#include "platform/process/fresh.h"

namespace vx {

namespace {

// Written by signal handlers, so lock-free atomics only.
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free);
void (*sigaction_)(int) = nullptr;
int wakefd = -1;
bool held = false;

// Every signal whose default action ends the process (signal(7)) and that
// comes from outside the program (a user, a shell, the kernel's limits), so
// that each ends it through the one way out with the terminal given back:
// those a person sends (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, ...),
// the limits of ulimit (SIGXCPU at -t, SIGXFSZ at -f: a write beyond the
// limit then fails with EFBIG as well, and is told as a failed write), the
// timers' (SIGVTALRM, SIGPROF), I/O's (SIGIO, SIGPWR, SIGSTKFLT) and the
// real-time signals. SIGALRM is the grace's own (ongrace notes one that
// comes from outside); SIGPIPE is ignored from the start (a write to a
// closed pipe fails with EPIPE); SIGKILL and SIGSTOP cannot be caught.
const int sent[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT,   SIGUSR1, SIGUSR2, SIGXCPU,
                    SIGXFSZ, SIGPROF, SIGVTALRM, SIGSTKFLT, SIGIO,   SIGPWR};
// The first four, which a person sends from the keyboard or a shell: their
// handlers are always the program's.
constexpr int nperson = 4;
constexpr int nsent = sizeof sent / sizeof sent[0];
// And SIGRTMIN to SIGRTMAX, which the C library fixes only when it runs.
constexpr int handledmax = nsent + 64;
int handled[handledmax];
int nhandled = 0;
struct sigaction oldacts[handledmax];
bool installed[handledmax] = {};
int wakepipe[2] = {-1, -1};

void listhandled() {
    if (nhandled > 0) return;
    for (int sig : sent) handled[nhandled++] = sig;
    for (int sig = SIGRTMIN; sig <= SIGRTMAX && nhandled < handledmax; ++sig)
        handled[nhandled++] = sig;
}

// The signals of a fault (or sent as one): nothing may run but the
// async-signal-safe crash step before the original disposition takes them.
// SIGTRAP (a breakpoint) and SIGSYS (a system call a filter forbids) come
// from the instruction that runs, as a fault's do.
const int fatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int nfatal = sizeof fatal / sizeof fatal[0];
struct sigaction oldfatal[nfatal];
bool fatalset[nfatal] = {};
std::atomic<void (*)()> crashstep{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free);

void onfatal(int sig, siginfo_t* info, void*) {
    int saved = errno;
    void (*step)() = crashstep.exchange(nullptr);
    if (step != nullptr) step();
    for (int i = 0; i < nfatal; ++i) {
        if (fatal[i] == sig) {
            sigaction(sig, &oldfatal[i], nullptr);
            fatalset[i] = false;
        }
    }
    // A fault the kernel raised comes back when the instruction runs again,
    // now to the original disposition (the default with its core dump, or a
    // sanitizer's report). One that was sent is sent again; it is blocked
    // here and arrives as the handler returns.
    if (info == nullptr || info->si_code <= 0) raise(sig);
    errno = saved;
}

// How long a noted signal may wait to be acted on, in seconds (0: for
// ever), and the earlier SIGALRM action that the grace's alarm replaced.
std::atomic<unsigned> grace{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);
struct sigaction oldalarm;
bool alarmset = false;

// The grace is over and the noted signal was never acted on: the process
// is stuck where no signal is looked at (in a library call that waits on a
// display server that stopped answering, say). The crash step gives the
// terminal back, and the signal ends the process with its own disposition.
void onsignal(int sig);

void ongrace(int) {
    const int sig = caught.load();
    // No signal waits: this SIGALRM was sent from outside, and is one to
    // end the program as any other.
    if (sig == 0) return onsignal(SIGALRM);
    void (*step)() = crashstep.exchange(nullptr);
    if (step != nullptr) step();
    static const char said[] =
        "vellox: a signal was not acted on in time; ended without the usual clean-up\n";
    ssize_t r = write(STDERR_FILENO, said, sizeof said - 1);
    (void)r;
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

// Only records the signal and wakes a key wait through the self-pipe; the
// first one also starts the grace.
void onsignal(int sig) {
    int saved = errno;
    const bool first = caught.load() == 0;
    recordsignal(sig);
    if (first && grace.load() > 0) alarm(grace.load());
    if (wakepipe[1] >= 0) {
        char b = static_cast<char>(sig);
        // A full pipe already holds a wake-up; nothing to do about a failure.
        ssize_t r = write(wakepipe[1], &b, 1);
        (void)r;
    }
    errno = saved;
}

// The one exit path for a signal: the way out, then the signal ends the
// process with its original disposition, so the exit status tells the truth.
void actonsignal(int sig) {
    setsignalaction(nullptr, -1);  // nothing below may come back here
    runexitsteps();
    releasesignals();
    sigset_t set;
    if (sigemptyset(&set) == 0 && sigaddset(&set, sig) == 0) {
        if (sigprocmask(SIG_UNBLOCK, &set, nullptr) != 0) {
            std::fprintf(stderr, "vellox: cannot unblock signal %d: %s\n", sig,
                         std::strerror(errno));
        }
    }
    if (raise(sig) != 0) {
        std::fprintf(stderr, "vellox: cannot raise signal %d: %s\n", sig, std::strerror(errno));
    }
    // The original disposition did not end the process (it was caught
    // elsewhere or ignored): end it the way a shell reports a signal.
    std::_Exit(128 + sig);
}

// Signals that only wake a key wait, after their earlier handler.
constexpr int maxwakes = 4;
int wakesigs[maxwakes] = {};
struct sigaction wakeolds[maxwakes];

void onwake(int sig, siginfo_t* info, void* context) {
    int saved = errno;
    for (int i = 0; i < maxwakes; ++i) {
        if (wakesigs[i] != sig) continue;
        const struct sigaction& old = wakeolds[i];
        if (old.sa_flags & SA_SIGINFO) {
            if (old.sa_sigaction != nullptr) old.sa_sigaction(sig, info, context);
        } else if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) {
            old.sa_handler(sig);
        }
    }
    if (wakepipe[1] >= 0) {
        char b = static_cast<char>(sig);
        ssize_t r = write(wakepipe[1], &b, 1);  // a full pipe is awake already
        (void)r;
    }
    errno = saved;
}

bool makewakepipe(std::string* err) {
    if (wakepipe[0] >= 0) return true;
    if (pipe2(wakepipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        *err = std::string("cannot create a pipe: ") + std::strerror(errno);
        wakepipe[0] = wakepipe[1] = -1;
        return false;
    }
    return true;
}

}  // namespace

// ---- the note ---------------------------------------------------------------

void recordsignal(int sig) {
    int none = 0;
    // The first signal wins; a second one while cleaning up changes nothing.
    caught.compare_exchange_strong(none, sig);
}

int pendingsignal() { return caught.load(); }

void setsignalaction(void (*action)(int), int fd) {
    sigaction_ = action;
    wakefd = fd;
}

int signalwakefd() { return wakefd; }

void resetsignals() {
    caught.store(0);
    grace.store(0);
    sigaction_ = nullptr;
    wakefd = -1;
    held = false;
}

void holdsignals(bool on) { held = on; }

void checksignals() {
    int sig = caught.load();
    if (sig == 0 || sigaction_ == nullptr || held) return;
    sigaction_(sig);
}

// ---- the handlers -------------------------------------------------------------

namespace {

bool catchfaults(std::string* err) {
    for (int i = 0; i < nfatal; ++i) {
        if (fatalset[i]) continue;
        struct sigaction act;
        std::memset(&act, 0, sizeof act);
        act.sa_sigaction = onfatal;
        act.sa_flags = SA_SIGINFO;
        if (sigemptyset(&act.sa_mask) != 0 || sigaction(fatal[i], &act, &oldfatal[i]) != 0) {
            *err = std::string("cannot install a signal handler: ") + std::strerror(errno);
            return false;
        }
        fatalset[i] = true;
    }
    return true;
}

}  // namespace

bool catchsignals(std::string* err) {
    listhandled();
    if (!makewakepipe(err)) return false;
    setsignalaction(actonsignal, wakepipe[0]);
    for (int i = 0; i < nhandled; ++i) {
        struct sigaction cur;
        if (sigaction(handled[i], nullptr, &cur) != 0) {
            *err = std::string("cannot read a signal handler: ") + std::strerror(errno);
            releasesignals();
            setsignalaction(nullptr, -1);
            return false;
        }
        // Started under nohup or with the signal ignored: keep it ignored.
        if (cur.sa_handler == SIG_IGN) continue;
        // Beyond the four a person sends, a handler already there is
        // someone else's to keep (a profiler's SIGPROF, say).
        const bool theirs = (cur.sa_flags & SA_SIGINFO) != 0 ? cur.sa_sigaction != nullptr
                                                             : cur.sa_handler != SIG_DFL;
        if (i >= nperson && theirs) continue;
        struct sigaction act;
        std::memset(&act, 0, sizeof act);
        act.sa_handler = onsignal;
        if (sigemptyset(&act.sa_mask) != 0 || sigaction(handled[i], &act, &oldacts[i]) != 0) {
            *err = std::string("cannot install a signal handler: ") + std::strerror(errno);
            releasesignals();
            setsignalaction(nullptr, -1);
            return false;
        }
        installed[i] = true;
    }
    if (!catchfaults(err)) {
        releasesignals();
        setsignalaction(nullptr, -1);
        return false;
    }
    if (!alarmset) {
        struct sigaction act;
        std::memset(&act, 0, sizeof act);
        act.sa_handler = ongrace;
        if (sigemptyset(&act.sa_mask) != 0 || sigaction(SIGALRM, &act, &oldalarm) != 0) {
            *err = std::string("cannot install a signal handler: ") + std::strerror(errno);
            releasesignals();
            setsignalaction(nullptr, -1);
            return false;
        }
        alarmset = true;
    }
    return true;
}

void setsignalgrace(unsigned seconds) { grace.store(seconds); }

void setcrashstep(void (*step)()) { crashstep.store(step); }

bool wakeonsignal(int sig, std::string* err) {
    int slot = -1;
    for (int i = 0; i < maxwakes; ++i) {
        if (wakesigs[i] == sig) return true;
        if (wakesigs[i] == 0 && slot < 0) slot = i;
    }
    if (slot < 0) {
        if (err) *err = "too many signals that wake";
        return false;
    }
    // The earlier handler is read first and kept where onwake finds it
    // before onwake can run; its mask and restart behaviour carry over.
    if (sigaction(sig, nullptr, &wakeolds[slot]) != 0) {
        if (err) *err = std::string("cannot read a signal handler: ") + std::strerror(errno);
        return false;
    }
    struct sigaction act;
    std::memset(&act, 0, sizeof act);
    act.sa_sigaction = onwake;
    act.sa_mask = wakeolds[slot].sa_mask;
    act.sa_flags = SA_SIGINFO | (wakeolds[slot].sa_flags & SA_RESTART);
    wakesigs[slot] = sig;
    if (sigaction(sig, &act, nullptr) != 0) {
        wakesigs[slot] = 0;
        if (err) *err = std::string("cannot install a signal handler: ") + std::strerror(errno);
        return false;
    }
    return true;
}

void releasewake(int sig) {
    for (int i = 0; i < maxwakes; ++i) {
        if (wakesigs[i] != sig) continue;
        if (sigaction(sig, &wakeolds[i], nullptr) != 0) {
            std::fprintf(stderr, "vellox: cannot restore the handler of signal %d: %s\n", sig,
                         std::strerror(errno));
        }
        wakesigs[i] = 0;
    }
}

void releasesignals() {
    if (alarmset) {
        alarmset = false;
        alarm(0);
        if (sigaction(SIGALRM, &oldalarm, nullptr) != 0) {
            std::fprintf(stderr, "vellox: cannot restore the handler of signal %d: %s\n", SIGALRM,
                         std::strerror(errno));
        }
    }
    for (int i = 0; i < nfatal; ++i) {
        if (!fatalset[i]) continue;
        fatalset[i] = false;
        if (sigaction(fatal[i], &oldfatal[i], nullptr) != 0) {
            std::fprintf(stderr, "vellox: cannot restore the handler of signal %d: %s\n", fatal[i],
                         std::strerror(errno));
        }
    }
    for (int i = 0; i < nhandled; ++i) {
        if (!installed[i]) continue;
        installed[i] = false;
        if (sigaction(handled[i], &oldacts[i], nullptr) != 0) {
            std::fprintf(stderr, "vellox: cannot restore the handler of signal %d: %s\n",
                         handled[i], std::strerror(errno));
        }
    }
}

namespace {
[[maybe_unused]] const bool fresh = onfresh(freshstage::process, "signals", resetsignals);
}  // namespace

}  // namespace vx
