// SPDX-License-Identifier: GPL-3.0-or-later
// The unit on a real parallel port through Linux's ppdev: the device is
// opened and claimed at the first exchange that needs it, each data-register
// write is one PPWDATA and each status read one PPRSTATUS.
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files/quote.h"
#include "platform/process/fresh.h"
#include "platform/unit/backend.h"
#include "platform/unit/syscalls.h"

namespace vx {

namespace {

constexpr size_t pathmax = 4096;

char parport[pathmax];  // VELLOX_PARPORT, empty for the default per address
int fd = -1;
char openpath[pathmax];  // the device behind fd
int curbase = -1;        // the data-register address last reached
char failed[pathmax];    // the device (or address) last reported, "" for none

// The device of a data-register address, or nullptr when it has none.
const char* devicefor(int base) {
    if (parport[0]) return parport;
    switch (base) {
    case 0x378: return "/dev/parport0";
    case 0x278: return "/dev/parport1";
    case 0x3BC: return "/dev/parport2";
    default: return nullptr;
    }
}

void shutdevice() {
    if (fd < 0) return;
    // Nothing is left to do if either fails: the kernel releases the port
    // when the descriptor goes, and a failed close still frees it.
    (void)unitkernel.ioctl(fd, PPRELEASE, nullptr);
    (void)unitkernel.close(fd);
    fd = -1;
    openpath[0] = 0;
}

void fail(const char* key, const char* line) {
    std::snprintf(failed, sizeof failed, "%s", key);
    reportunitfailure(line);
}

// The device's name as a message shows a word from outside.
void failwhy(const char* key, const char* verb, const char* why) {
    char line[pathmax + 128];
    std::snprintf(line, sizeof line, "cannot %s %s: %s", verb, shownword(key).c_str(), why);
    fail(key, line);
}

void failerrno(const char* key, const char* verb, int err) {
    failwhy(key, verb, std::strerror(err));
}

// The parallel-port driver's character devices (PP_MAJOR).
constexpr unsigned ppdevmajor = 99;

// Why st is not a parallel-port device, or nullptr when it is one. Only one
// is opened: opening a regular file, a FIFO or a serial port read-write
// acts on it (as root, on any file), and the claim would fail only after.
const char* notaport(const struct stat& st) {
    if (S_ISCHR(st.st_mode)) {
        if (major(st.st_rdev) == ppdevmajor) return nullptr;
        return "it is another driver's device, not a parallel port";
    }
    if (S_ISREG(st.st_mode)) return "it is a regular file, not a parallel port";
    if (S_ISDIR(st.st_mode)) return "it is a directory, not a parallel port";
    if (S_ISFIFO(st.st_mode)) return "it is a FIFO, not a parallel port";
    if (S_ISSOCK(st.st_mode)) return "it is a socket, not a parallel port";
    if (S_ISBLK(st.st_mode)) return "it is a block device, not a parallel port";
    return "it is not a parallel port";
}

// True when the device for base is open and claimed.
bool reach(int base) {
    if (base == curbase) return fd >= 0;
    curbase = base;
    const char* path = devicefor(base);
    if (path && fd >= 0 && std::strcmp(path, openpath) == 0) return true;
    shutdevice();
    char key[pathmax];
    if (path) std::snprintf(key, sizeof key, "%s", path);
    else std::snprintf(key, sizeof key, "port 0x%x", static_cast<unsigned>(base));
    if (std::strcmp(key, failed) == 0) return false;  // told already
    if (!path) {
        char line[pathmax + 128];
        std::snprintf(
            line, sizeof line,
            "cannot open %s: no parallel-port device for this address (set VELLOX_PARPORT)", key);
        fail(key, line);
        return false;
    }
    // Looked at first (through a link, as udev's names are), opened only
    // when it is a parallel port, and the opened descriptor looked at again:
    // the name may lead elsewhere by then.
    struct stat st {};
    if (unitkernel.stat(path, &st) != 0) {
        failerrno(key, "open", errno);
        return false;
    }
    if (const char* why = notaport(st)) {
        failwhy(key, "open", why);
        return false;
    }
    // Not blocking and never the controlling terminal until it is claimed,
    // whatever the name turns out to be.
    int f = unitkernel.open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (f < 0) {
        failerrno(key, "open", errno);
        return false;
    }
    if (unitkernel.fstat(f, &st) != 0) {
        int e = errno;
        (void)unitkernel.close(f);
        failerrno(key, "open", e);
        return false;
    }
    if (const char* why = notaport(st)) {
        (void)unitkernel.close(f);
        failwhy(key, "open", why);
        return false;
    }
    // Exclusive, so that the printer driver cannot slip a byte between the
    // steps of an exchange; then the usual blocking descriptor.
    if (unitkernel.ioctl(f, PPEXCL, nullptr) < 0 || unitkernel.ioctl(f, PPCLAIM, nullptr) < 0) {
        int e = errno;
        (void)unitkernel.close(f);
        failerrno(key, "claim", e);
        return false;
    }
    if (unitkernel.fcntl(f, F_SETFL, 0) != 0) {
        int e = errno;
        (void)unitkernel.ioctl(f, PPRELEASE, nullptr);
        (void)unitkernel.close(f);
        failerrno(key, "claim", e);
        return false;
    }
    fd = f;
    std::snprintf(openpath, sizeof openpath, "%s", path);
    failed[0] = 0;
    return true;
}

// A device that stops answering ioctls (unplugged) is given up and told once.
void lost(int err) {
    char key[pathmax];
    std::snprintf(key, sizeof key, "%s", openpath);
    shutdevice();
    char line[pathmax + 128];
    std::snprintf(line, sizeof line, "lost %s: %s", shownword(key).c_str(), std::strerror(err));
    fail(key, line);
}

struct ppdevport final : unitdev {
    void out(int port, uint8_t value) override {
        if (!reach(port)) return;
        unsigned char b = value;
        if (unitkernel.ioctl(fd, PPWDATA, &b) < 0) lost(errno);
    }
    uint8_t in(int port) override {
        if (!reach((port - 1) & 0xffff)) return deadstatus;
        unsigned char b = 0;
        if (unitkernel.ioctl(fd, PPRSTATUS, &b) < 0) {
            lost(errno);
            return deadstatus;
        }
        return b;
    }
    void release() override {
        shutdevice();
        curbase = -1;
    }
};

ppdevport theppdev;

}  // namespace

unitdev* ppdevdev() { return &theppdev; }

void resetppdev(const char* path) {
    shutdevice();
    curbase = -1;
    failed[0] = 0;
    std::snprintf(parport, sizeof parport, "%s", path ? path : "");
}

namespace {
[[maybe_unused]] const bool fresh =
    onfresh(freshstage::devices, "ppdev", [] { resetppdev(nullptr); });
}  // namespace

}  // namespace vx
