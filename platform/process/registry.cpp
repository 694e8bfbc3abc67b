// SPDX-License-Identifier: GPL-3.0-or-later
// A full registry ends the program with its name.
#include "platform/process/registry.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace vx {

void registryfull(const char* name, int slots) {
    // No stdio buffer: this may run before main, or with stderr set aside.
    char msg[160];
    int n =
        std::snprintf(msg, sizeof msg, "vellox: the %s registry is full (%d slots)\n", name, slots);
    // One write of a short line, no retry: the process ends next.
    if (n > 0)
        (void)!write(STDERR_FILENO, msg, size_t(n) < sizeof msg ? size_t(n) : sizeof msg - 1);
    std::abort();
}

}  // namespace vx
