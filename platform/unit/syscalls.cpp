// SPDX-License-Identifier: GPL-3.0-or-later
// The real system calls behind the seam of syscalls.h.
#include "platform/unit/syscalls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process/fresh.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define VX_PORTIO 1
#else
#define VX_PORTIO 0
#endif

namespace vx {

namespace {

int sysopen(const char* path, int flags) {
    int fd;
    do fd = ::open(path, flags);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int sysstat(const char* path, struct stat* st) { return ::stat(path, st); }

int sysfstat(int fd, struct stat* st) { return ::fstat(fd, st); }

int sysfcntl(int fd, int cmd, int arg) {
    int r;
    do r = ::fcntl(fd, cmd, arg);
    while (r < 0 && errno == EINTR);
    return r;
}

int sysclose(int fd) { return ::close(fd); }

int sysioctl(int fd, unsigned long request, unsigned char* arg) {
    int r;
    do r = arg ? ::ioctl(fd, request, arg) : ::ioctl(fd, request);
    while (r < 0 && errno == EINTR);
    return r;
}

#if VX_PORTIO
int sysioperm(unsigned long from, unsigned long num, int on) { return ::ioperm(from, num, on); }
void sysoutb(uint8_t value, uint16_t port) { ::outb(value, port); }
uint8_t sysinb(uint16_t port) { return ::inb(port); }
#else
int sysioperm(unsigned long, unsigned long, int) {
    errno = ENOSYS;
    return -1;
}
void sysoutb(uint8_t, uint16_t) {}
uint8_t sysinb(uint16_t) { return 0xFF; }
#endif

constexpr unitsyscalls real{sysstat,  sysopen,   sysfstat, sysfcntl, sysclose,
                            sysioctl, sysioperm, sysoutb,  sysinb};

}  // namespace

unitsyscalls unitkernel = real;

void resetunitkernel() { unitkernel = real; }

bool haveportio() { return VX_PORTIO != 0; }

namespace {
[[maybe_unused]] const bool fresh = onfresh(freshstage::seams, "syscalls", resetunitkernel);
}  // namespace

}  // namespace vx
