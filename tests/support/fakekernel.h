// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fake kernel behind the system-call seam of the real unit backends
// (platform/unit/syscalls.h): it records every call as a line of text, tells
// what each name is (a parallel-port device unless a test says otherwise) and fails
// the calls a test asks it to.
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vxtest {

// What a name or a descriptor is, as stat and fstat tell it.
struct fakenode {
    mode_t type = S_IFCHR;
    unsigned major = 99;  // the parallel-port driver's
};

struct fakekernel {
    std::vector<std::string> calls;        // e.g. "open /dev/parport0 rdwr|noctty|nonblock|cloexec"
    std::map<std::string, int> staterrno;  // path -> errno its stat fails with
    std::map<std::string, int> openerrno;  // path -> errno its open fails with
    // path -> what stat finds there; any other path is a parallel-port device.
    std::map<std::string, fakenode> nodes;
    // path -> what a descriptor opened on it is, when that differs from what
    // stat found (the name changed between the look and the open).
    std::map<std::string, fakenode> swapped;
    std::map<int, std::string> openpaths;     // descriptor -> the path it was opened on
    std::map<unsigned long, int> ioctlerrno;  // request -> errno it fails with
    int iopermerrno = 0;                      // errno of a granting ioperm
    uint8_t status = 0x7F;                    // what PPRSTATUS and inb read
    int nextfd = 10;
    std::vector<int> openfds;  // descriptors not yet closed
};

// Empties the fake and puts it behind vx::unitkernel.
fakekernel& usefakekernel();
fakekernel& fake();

// The calls recorded since the last look, and forgets them.
std::vector<std::string> takecalls();

}  // namespace vxtest
