// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writing a whole buffer to a file descriptor: the one loop that goes on
// after a short write, a signal (EINTR) and a full non-blocking descriptor
// (EAGAIN, waiting up to a second for room each time). It makes only
// async-signal-safe calls (write, poll), so a fault handler may use it.
#include <sys/types.h>

#include <cstddef>

namespace vx {

// True when every byte went out; false at the first error that is not
// EINTR or EAGAIN, or when a non-blocking descriptor stays full.
bool writeall(int fd, const void* p, size_t n);

// One record written whole to a regular file whose whole records end at
// *end, where fd writes (its offset, or the end of an O_APPEND file): *end
// moves past it. A write that fails part way (a full disk, the file size
// limit) has its part cut off again (ftruncate to *end, the offset put
// back), so that a reader sees whole records only: false then, with errno
// the failure's, and *cut false when even the cut failed, a part of the
// record staying (no later record may follow it).
bool writerecord(int fd, off_t* end, const void* p, size_t n, bool* cut);

}  // namespace vx
