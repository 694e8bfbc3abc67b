#pragma once
// A fake kernel behind the system-call seam of the real unit backends
// (platform/unit/syscalls.h): it records every call as a line of text and fails
// the calls a test asks it to.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vxtest {

struct fakekernel {
    std::vector<std::string> calls;           // e.g. "open /dev/parport0 rdwr|cloexec"
    std::map<std::string, int> openerrno;     // path -> errno its open fails with
    std::map<unsigned long, int> ioctlerrno;  // request -> errno it fails with
    int iopermerrno = 0;                      // errno of a granting ioperm
    uint8_t status = 0x7F;                    // what PPRSTATUS and inb read
    int nextfd = 10;
    std::vector<int> openfds;  // descriptors not yet closed
};

// Empties the fake and puts it behind vx::sys.
fakekernel& usefakekernel();
fakekernel& fake();

// The calls recorded since the last look, and forgets them.
std::vector<std::string> takecalls();

}  // namespace vxtest
