// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writing a whole buffer to a file descriptor: the one loop that goes on
// after a short write, a signal (EINTR) and a full non-blocking descriptor
// (EAGAIN, waiting up to a second for room each time). It makes only
// async-signal-safe calls (write, poll), so a fault handler may use it.
#include <cstddef>

namespace vx {

// True when every byte went out; false at the first error that is not
// EINTR or EAGAIN, or when a non-blocking descriptor stays full.
bool writeall(int fd, const void* p, size_t n);

}  // namespace vx
