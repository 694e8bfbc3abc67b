// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/fakekernel.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/unit/syscalls.h"

namespace vxtest {

namespace {

fakekernel k;

std::string hex(unsigned v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%x", v);
    return b;
}

// Open flags by name, in a fixed order; any other bits in hexadecimal.
std::string flagnames(int flags) {
    std::string f = (flags & O_ACCMODE) == O_RDWR     ? "rdwr"
                    : (flags & O_ACCMODE) == O_WRONLY ? "wronly"
                                                      : "rdonly";
    int rest = flags & ~O_ACCMODE;
    for (auto [bit, name] : {std::pair{O_NOCTTY, "noctty"}, std::pair{O_NONBLOCK, "nonblock"},
                             std::pair{O_CLOEXEC, "cloexec"}}) {
        if (rest & bit) f += std::string("|") + name;
        rest &= ~bit;
    }
    if (rest) f += "|" + hex(static_cast<unsigned>(rest));
    return f;
}

void fill(const fakenode& n, struct stat* st) {
    *st = {};
    st->st_mode = n.type | 0660;
    if (S_ISCHR(n.type) || S_ISBLK(n.type)) st->st_rdev = makedev(n.major, 0);
}

int fstat_(const char* path, struct stat* st) {
    k.calls.push_back(std::string("stat ") + path);
    auto e = k.staterrno.find(path);
    if (e != k.staterrno.end()) {
        errno = e->second;
        return -1;
    }
    auto n = k.nodes.find(path);
    fill(n != k.nodes.end() ? n->second : fakenode{}, st);
    return 0;
}

int fopen_(const char* path, int flags) {
    k.calls.push_back(std::string("open ") + path + " " + flagnames(flags));
    auto e = k.openerrno.find(path);
    if (e != k.openerrno.end()) {
        errno = e->second;
        return -1;
    }
    int fd = k.nextfd++;
    k.openfds.push_back(fd);
    k.openpaths[fd] = path;
    return fd;
}

int ffstat(int fd, struct stat* st) {
    k.calls.push_back("fstat " + std::to_string(fd));
    auto p = k.openpaths.find(fd);
    if (p == k.openpaths.end() ||
        std::find(k.openfds.begin(), k.openfds.end(), fd) == k.openfds.end()) {
        errno = EBADF;
        return -1;
    }
    auto w = k.swapped.find(p->second);
    auto n = k.nodes.find(p->second);
    fill(w != k.swapped.end() ? w->second : n != k.nodes.end() ? n->second : fakenode{}, st);
    return 0;
}

int ffcntl(int fd, int cmd, int arg) {
    k.calls.push_back("fcntl " + std::to_string(fd) + " " +
                      (cmd == F_SETFL
                           ? std::string("setfl ") + (arg == 0 ? "0" : hex(unsigned(arg)))
                           : hex(unsigned(cmd))));
    if (std::find(k.openfds.begin(), k.openfds.end(), fd) == k.openfds.end()) {
        errno = EBADF;
        return -1;
    }
    return 0;
}

int fclose_(int fd) {
    k.calls.push_back("close " + std::to_string(fd));
    auto i = std::find(k.openfds.begin(), k.openfds.end(), fd);
    if (i == k.openfds.end()) {
        errno = EBADF;
        return -1;
    }
    k.openfds.erase(i);
    return 0;
}

int fioctl(int fd, unsigned long request, unsigned char* arg) {
    std::string line = "ioctl " + std::to_string(fd) + " ";
    if (request == PPEXCL) line += "PPEXCL";
    else if (request == PPCLAIM) line += "PPCLAIM";
    else if (request == PPRELEASE) line += "PPRELEASE";
    else if (request == PPWDATA) line += "PPWDATA " + (arg ? hex(*arg) : std::string("null"));
    else if (request == PPRSTATUS) line += "PPRSTATUS";
    else line += hex(static_cast<unsigned>(request));
    if (request != PPEXCL && request != PPCLAIM && request != PPRELEASE && arg == nullptr)
        line += " without its byte";
    k.calls.push_back(line);
    if (std::find(k.openfds.begin(), k.openfds.end(), fd) == k.openfds.end()) {
        errno = EBADF;
        return -1;
    }
    auto e = k.ioctlerrno.find(request);
    if (e != k.ioctlerrno.end()) {
        errno = e->second;
        return -1;
    }
    if (request == PPRSTATUS && arg) *arg = k.status;
    return 0;
}

int fioperm(unsigned long from, unsigned long num, int on) {
    k.calls.push_back("ioperm " + hex(static_cast<unsigned>(from)) + " " + std::to_string(num) +
                      " " + std::to_string(on));
    if (on && k.iopermerrno) {
        errno = k.iopermerrno;
        return -1;
    }
    return 0;
}

void foutb(uint8_t value, uint16_t port) {
    k.calls.push_back("outb " + hex(value) + " " + hex(port));
}

uint8_t finb(uint16_t port) {
    k.calls.push_back("inb " + hex(port));
    return k.status;
}

}  // namespace

fakekernel& usefakekernel() {
    k = fakekernel{};
    vx::unitkernel =
        vx::unitsyscalls{fstat_, fopen_, ffstat, ffcntl, fclose_, fioctl, fioperm, foutb, finb};
    return k;
}

fakekernel& fake() { return k; }

std::vector<std::string> takecalls() {
    std::vector<std::string> c;
    c.swap(k.calls);
    return c;
}

}  // namespace vxtest
