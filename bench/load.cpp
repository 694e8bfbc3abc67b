// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmarks' load on every core.
#include "bench/load.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vxbench {

void load::start() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    for (long i = 0; i < (n > 0 ? n : 1); ++i) {
        pid_t p = fork();
        if (p == 0) {
            volatile unsigned long x = 0;
            for (;;) x = x + 1;
        }
        if (p > 0) kids.push_back(p);
    }
}

void load::stop() {
    for (pid_t p : kids) kill(p, SIGKILL);
    for (pid_t p : kids) waitpid(p, nullptr, 0);
    kids.clear();
}

}  // namespace vxbench
