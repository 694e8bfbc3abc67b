// The process around the system's code: start-up from the environment,
// signals, and the one way out that gives the port and the terminal back.
#include "platform/system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/graph.h"
#include "platform/port.h"
#include "platform/screen.h"
#include "platform/terminal.h"
#include "platform/unit.h"

namespace vx {

namespace {

const int handled[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int nhandled = sizeof handled / sizeof handled[0];
struct sigaction oldacts[nhandled];
bool installed[nhandled] = {};
int wakepipe[2] = {-1, -1};
bool cleaned = false;

// Only records the signal: the next console call or wait acts on it, outside
// the handler, where cleaning up is safe.
void onsignal(int sig) {
    int saved = errno;
    recordsignal(sig);
    if (wakepipe[1] >= 0) {
        char b = static_cast<char>(sig);
        // A full pipe already holds a wake-up; nothing to do about a failure.
        ssize_t r = write(wakepipe[1], &b, 1);
        (void)r;
    }
    errno = saved;
}

void restorehandlers() {
    for (int i = 0; i < nhandled; ++i) {
        if (!installed[i]) continue;
        installed[i] = false;
        if (sigaction(handled[i], &oldacts[i], nullptr) != 0) {
            std::fprintf(stderr, "vellox: cannot restore the handler of signal %d: %s\n",
                         handled[i], std::strerror(errno));
        }
    }
}

void cleanup() {
    if (cleaned) return;
    cleaned = true;
    portrelease();
    if (graphopen()) closegraph();
    termstop();
}

// The one exit path for a signal: clean up, then let the signal end the
// process with its original disposition, so the exit status tells the truth.
void actonsignal(int sig) {
    setsignalaction(nullptr, -1);  // nothing below may come back here
    cleanup();
    restorehandlers();
    sigset_t set;
    if (sigemptyset(&set) == 0 && sigaddset(&set, sig) == 0) {
        if (sigprocmask(SIG_UNBLOCK, &set, nullptr) != 0) {
            std::fprintf(stderr, "vellox: cannot unblock signal %d: %s\n", sig, std::strerror(errno));
        }
    }
    if (raise(sig) != 0) {
        std::fprintf(stderr, "vellox: cannot raise signal %d: %s\n", sig, std::strerror(errno));
    }
    // The original disposition did not end the process (it was caught
    // elsewhere or ignored): end it the way a shell reports a signal.
    std::_Exit(128 + sig);
}

bool installhandlers(std::string* err) {
    for (int i = 0; i < nhandled; ++i) {
        struct sigaction cur;
        if (sigaction(handled[i], nullptr, &cur) != 0) {
            *err = std::string("cannot read a signal handler: ") + std::strerror(errno);
            return false;
        }
        // Started under nohup or with the signal ignored: keep it ignored.
        if (cur.sa_handler == SIG_IGN) continue;
        struct sigaction act;
        std::memset(&act, 0, sizeof act);
        act.sa_handler = onsignal;
        if (sigemptyset(&act.sa_mask) != 0 ||
            sigaction(handled[i], &act, &oldacts[i]) != 0) {
            *err = std::string("cannot install a signal handler: ") + std::strerror(errno);
            restorehandlers();
            return false;
        }
        installed[i] = true;
    }
    return true;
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

int fail(const std::string& err) {
    std::fprintf(stderr, "vellox: %s\n", err.c_str());
    return 2;
}

}  // namespace

int platformstart() {
    std::string err;
    if (!unitsetup(std::getenv("VELLOX_UNIT"), std::getenv("VELLOX_SIM"),
                   std::getenv("VELLOX_PARPORT"), &err)) {
        return fail(err);
    }
    if (!displaysetup(std::getenv("VELLOX_DISPLAY"), std::getenv("VELLOX_SNAPSHOT"), &err)) {
        return fail(err);
    }
    if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) {
        return fail("standard input and output must be a terminal");
    }
    if (!makewakepipe(&err)) return fail(err);
    setsignalaction(actonsignal, wakepipe[0]);
    if (!installhandlers(&err)) {
        setsignalaction(nullptr, -1);
        return fail(err);
    }
    if (!termstart(&err)) {
        restorehandlers();
        setsignalaction(nullptr, -1);
        return fail(err);
    }
    setconmode(conmode::terminal);
    cleaned = false;
    // A signal that came during start-up is acted on now, terminal and all.
    checksignals();
    return 0;
}

void exit(int status) {
    // Under the scripted console a test sees the status instead of losing
    // its process.
    if (getconmode() == conmode::scripted) throw exitcall{status};
    setsignalaction(nullptr, -1);
    cleanup();
    restorehandlers();
    std::fflush(stdout);
    std::exit(status);
}

}  // namespace vx
