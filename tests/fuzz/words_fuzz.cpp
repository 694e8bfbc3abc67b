// SPDX-License-Identifier: GPL-3.0-or-later
// Every VELLOX_* variable's parser and message on arbitrary words: nothing
// raw from a word may reach standard error, where it would act on the
// terminal (set its title, clear the screen, change its colours). Each input
// is a selector byte, then the words of VELLOX_UNIT, VELLOX_SIM,
// VELLOX_PARPORT, VELLOX_CONSOLE, VELLOX_DISPLAY, VELLOX_SNAPSHOT,
// VELLOX_RECORD, VELLOX_REALTIME, VELLOX_MEASURE and VELLOX_TREND, each
// ended by a NUL (a word the input does not reach is unset). The words go
// through the start's own checks (startchoose) and its failure message; a
// snapshot, a recorder or a trend target that is accepted then fails its
// first write, and the messages told at exit
// follow; VELLOX_PARPORT is also opened as the ppdev unit's device against
// the fake kernel, which finds at that name what the selector's low bits
// say. Standard error is collected meanwhile; every byte of it must be
// printable ASCII or a line end.
//
// Nothing is written anywhere: every replacement fails at its first step
// (the test seam), before a temporary file is made, and the fake kernel
// stands for the device. The start's checks only look at the paths.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files/safefile.h"
#include "platform/graphics/display.h"
#include "platform/graphics/snapshot.h"
#include "platform/record/record.h"
#include "platform/start/words.h"
#include "platform/unit/port.h"
#include "platform/unit/syscalls.h"
#include "platform/unit/unit.h"
#include "tests/support/fakekernel.h"
#include "tests/support/fresh.h"

namespace {

char privatedir[] = "/tmp/vellox-words-fuzz-XXXXXX";
int collected = -1;  // standard error while an input runs
int realerr = -1;

void leave() { rmdir(privatedir); }

bool setup() {
    if (mkdtemp(privatedir) == nullptr || chdir(privatedir) != 0) {
        std::perror("words_fuzz: private directory");
        std::abort();
    }
    std::atexit(leave);
    collected = memfd_create("words_fuzz-stderr", MFD_CLOEXEC);
    realerr = dup(STDERR_FILENO);
    if (collected < 0 || realerr < 0) {
        std::perror("words_fuzz: standard error");
        std::abort();
    }
    return true;
}

// What the fake kernel finds at VELLOX_PARPORT's name.
void plant(const char* name, unsigned selector) {
    const std::string path = name && name[0] ? name : "/dev/parport0";
    vxtest::fakekernel& k = vxtest::fake();
    switch (selector & 7) {
    case 0: k.openerrno[path] = EACCES; break;
    case 1: k.nodes[path] = {S_IFREG, 0}; break;
    case 2: k.nodes[path] = {S_IFIFO, 0}; break;
    case 3: k.nodes[path] = {S_IFDIR, 0}; break;
    case 4: k.nodes[path] = {S_IFCHR, 4}; break;
    case 5: k.staterrno[path] = ENOENT; break;
    case 6: k.swapped[path] = {S_IFREG, 0}; break;
    default: break;  // a parallel-port device that claims: nothing to tell
    }
}

void tellunit(const char* line) { std::fprintf(stderr, "vellox: %s\n", line); }

void runwords(const vx::startwords& w, unsigned selector) {
    std::string err;
    vx::console use;
    if (!vx::startchoose(w, true, &use, &err)) {
        vx::startfail(err);
    } else {
        // The first write of each accepted target fails; the way out tells it.
        if (vx::snapshotfile() != nullptr) vx::snapshotsweep();
        static uint8_t samples[640];
        const vx::sweeprecord r{samples, 640, 100,  1,   0x10, 6.0, 2,       0.5,
                                1,       4,   true, 318, 0,    1,   nullptr, 0};
        vx::recordsweep(&r);
        vx::trendsweep(&r);
        vx::tellsnapshot();
        vx::recordreport();
        vx::trendreport();
    }
    // The device's name, reached as the ppdev unit's at its first exchange.
    vxtest::usefakekernel();
    plant(w.parport, selector);
    vx::setunitreport(tellunit);
    if (!vx::unitsetup("ppdev", nullptr, w.parport, &err)) {
        vx::startfail(err);
        return;
    }
    vx::portout(0x378, 0xD0);
    vx::portrelease();
}

void check(const std::string& out) {
    for (char ch : out) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n' || (c >= 0x20 && c < 0x7f)) continue;
        std::string shown;
        for (char dh : out) {
            const auto d = static_cast<unsigned char>(dh);
            char e[8];
            std::snprintf(e, sizeof e, d == '\n' || (d >= 0x20 && d < 0x7f) ? "%c" : "<%02x>", d);
            shown += e;
        }
        std::fprintf(stderr, "words_fuzz: a raw byte 0x%02x reached standard error:\n%s\n", c,
                     shown.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = setup();
    (void)ready;
    if (size == 0) return 0;
    const unsigned selector = data[0];
    // The words, each up to its NUL; the rest are unset.
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 1; i < size && words.size() < 11; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += char(data[i]);
        }
    }
    const char* at[11] = {};
    for (size_t i = 0; i < words.size(); ++i) at[i] = words[i].c_str();
    const vx::startwords w{at[0], at[1], at[2], at[3], at[4], at[5],
                           at[6], at[7], at[8], at[9], at[10]};

    vxtest::fresh();
    vxtest::usefakekernel();
    vx::safefailat(vx::safestep::create);  // nothing is written anywhere
    if (ftruncate(collected, 0) != 0 || lseek(collected, 0, SEEK_SET) != 0 ||
        dup2(collected, STDERR_FILENO) < 0)
        std::abort();
    runwords(w, selector);
    dup2(realerr, STDERR_FILENO);
    vx::safefailat(vx::safestep::none);
    vx::resetunitkernel();

    std::string out;
    char buf[4096];
    ssize_t n;
    if (lseek(collected, 0, SEEK_SET) != 0) std::abort();
    while ((n = read(collected, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    check(out);
    return 0;
}
