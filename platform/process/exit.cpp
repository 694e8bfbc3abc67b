// The one way out: the registered steps, then the end of the process.
#include "platform/process/exit.h"

#include <cstdio>
#include <cstdlib>

#include "platform/process/signals.h"
#include "platform/process/fresh.h"

namespace vx {

namespace {

// Port, graphics, terminal and what may come: a handful.
constexpr int maxsteps = 8;
void (*steps[maxsteps])() = {};
int nsteps = 0;
bool left = false;
void (*override_)(int) = nullptr;

}  // namespace

void onleave(void (*step)()) {
    for (int i = 0; i < nsteps; ++i)
        if (steps[i] == step) return;
    if (nsteps == maxsteps) {
        std::fputs("vellox: too many steps on the way out\n", stderr);
        std::abort();
    }
    steps[nsteps++] = step;
}

void leave() {
    if (left) return;
    left = true;
    for (int i = 0; i < nsteps; ++i) steps[i]();
}

void rearmleave() { left = false; }

void exit(int status) {
    if (override_ != nullptr) {
        override_(status);
        std::abort();  // the override must not return
    }
    setsignalaction(nullptr, -1);
    leave();
    releasesignals();
    std::fflush(stdout);
    std::exit(status);
}

void setexitoverride(void (*f)(int)) { override_ = f; }

namespace {

// No steps on the way out, none taken yet, no override.
void freshexit() {
    nsteps = 0;
    left = false;
    override_ = nullptr;
}

[[maybe_unused]] const bool fresh = onfresh(freshprocess, freshexit);

}  // namespace

}  // namespace vx
