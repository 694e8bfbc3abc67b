// SPDX-License-Identifier: GPL-3.0-or-later
// The one way out: the registered steps, then the end of the process.
#include "platform/process/exit.h"

#include <cstdio>
#include <cstdlib>

#include "platform/process/fresh.h"
#include "platform/process/registry.h"
#include "platform/process/signals.h"

namespace vx {

namespace {

void (*steps[exitstepmax])() = {};
int nsteps = 0;
bool left = false;
void (*override_)(int) = nullptr;

}  // namespace

void addexitstep(void (*step)()) {
    for (int i = 0; i < nsteps; ++i)
        if (steps[i] == step) return;
    if (nsteps == exitstepmax) registryfull("exit steps", exitstepmax);
    steps[nsteps++] = step;
}

void runexitsteps() {
    if (left) return;
    left = true;
    for (int i = 0; i < nsteps; ++i) steps[i]();
}

void rearmexitsteps() { left = false; }

void exit(int status) {
    if (override_ != nullptr) {
        override_(status);
        std::abort();  // the override must not return
    }
    setsignalaction(nullptr, -1);
    runexitsteps();
    releasesignals();
    std::fflush(stdout);
    std::exit(status);
}

void setexitoverride(void (*f)(int)) { override_ = f; }

namespace {

// No steps on the way out, none taken yet, no override.
void resetexit() {
    nsteps = 0;
    left = false;
    override_ = nullptr;
}

[[maybe_unused]] const bool fresh = onfresh(freshstage::process, "exit", resetexit);

}  // namespace

}  // namespace vx
