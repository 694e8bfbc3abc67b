// A full registry ends the program with its name.
#include "platform/process/registry.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/process/fdwrite.h"

namespace vx {

void registryfull(const char* name, int slots) {
    // No stdio buffer: this may run before main, or with stderr set aside.
    char msg[160];
    int n =
        std::snprintf(msg, sizeof msg, "vellox: the %s registry is full (%d slots)\n", name, slots);
    if (n > 0)
        (void)writeall(STDERR_FILENO, msg, size_t(n) < sizeof msg ? size_t(n) : sizeof msg - 1);
    std::abort();
}

}  // namespace vx
