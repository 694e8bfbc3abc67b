#include "tests/support/fakekernel.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/unit/syscalls.h"

namespace vxtest {

namespace {

fakekernel k;

std::string hex(unsigned v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%x", v);
    return b;
}

int fopen_(const char* path, int flags) {
    std::string f =
        flags == (O_RDWR | O_CLOEXEC) ? "rdwr|cloexec" : hex(static_cast<unsigned>(flags));
    k.calls.push_back(std::string("open ") + path + " " + f);
    auto e = k.openerrno.find(path);
    if (e != k.openerrno.end()) {
        errno = e->second;
        return -1;
    }
    int fd = k.nextfd++;
    k.openfds.push_back(fd);
    return fd;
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
    vx::sys = vx::syscalls{fopen_, fclose_, fioctl, fioperm, foutb, finb};
    return k;
}

fakekernel& fake() { return k; }

std::vector<std::string> takecalls() {
    std::vector<std::string> c;
    c.swap(k.calls);
    return c;
}

}  // namespace vxtest
