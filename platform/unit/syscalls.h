// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system calls of the two real unit backends (ppdev and direct port
// I/O), reached through pointers so that tests can put a fake kernel in
// their place. Each follows its system call: -1 with errno on failure.
#include <sys/stat.h>

#include <cstdint>

namespace vx {

struct unitsyscalls {
    int (*stat)(const char* path, struct stat* st);
    int (*open)(const char* path, int flags);
    int (*fstat)(int fd, struct stat* st);
    // cmd F_SETFL only (the file status flags to set).
    int (*fcntl)(int fd, int cmd, int arg);
    int (*close)(int fd);
    // request one of PPEXCL, PPCLAIM, PPRELEASE (arg nullptr), PPWDATA,
    // PPRSTATUS (arg the one byte the kernel reads or writes).
    int (*ioctl)(int fd, unsigned long request, unsigned char* arg);
    int (*ioperm)(unsigned long from, unsigned long num, int on);
    void (*outb)(uint8_t value, uint16_t port);
    uint8_t (*inb)(uint16_t port);
};

// The kernel as the unit backends reach it: the calls in use. Tests put a
// fake kernel here and call resetunitkernel after.
extern unitsyscalls unitkernel;

// Puts the real system calls back.
void resetunitkernel();

// Whether this build can do direct port I/O (x86 Linux).
bool haveportio();

}  // namespace vx
