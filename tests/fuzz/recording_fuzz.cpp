// SPDX-License-Identifier: GPL-3.0-or-later
// The recordings' parsers (platform/record/recording.h) on arbitrary bytes,
// as vellox view meets a file from outside: a selector byte, then the
// bytes of a sweep's CSV (its comments and rows), a JSON line, or a sigrok
// session's zip. Each must end in a sweep or a reason, read nothing outside
// what it was given, and a sweep it gives must be one the screen can show:
// its columns, channels and period in range, each channel's samples
// counts, the sweep's time a string.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/record/recording.h"

namespace {

void checksweep(const vx::recordedsweep& s) {
    if (s.n < 1 || s.n > int(sizeof s.samples)) std::abort();
    if (s.channels != 1 && s.channels != 2) std::abort();
    if (!(s.period > 0) || !std::isfinite(s.period)) std::abort();
    if (!(s.fullscale > 0) || !std::isfinite(s.fullscale)) std::abort();
    if (std::memchr(s.time, 0, sizeof s.time) == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int which = data[0] % 3;
    // The bytes in a buffer of their own size, so that a read past them is
    // the sanitizer's to see.
    std::vector<char> bytes(data + 1, data + size);
    const char* text = bytes.empty() ? "" : bytes.data();
    vx::recordedsweep s{};
    std::string why;
    if (which == 0) {
        if (vx::csvsweepparse(text, bytes.size(), 1, &s, &why)) checksweep(s);
    } else if (which == 1) {
        if (vx::jsonsweepparse(text, bytes.size(), &s, &why)) checksweep(s);
    } else {
        vx::recordingindex idx;
        if (vx::sessionparse(text, bytes.size(), &idx, &why)) {
            for (long k = 0; k < idx.count && k < 4; ++k)
                if (vx::sessionsweep(&idx, k, &s, &why)) checksweep(s);
        }
    }
    return 0;
}
