// SPDX-License-Identifier: GPL-3.0-or-later
// The ppdev backend against a fake kernel: which device it opens for which
// address, the exact ioctl traffic, and what the user is told when the
// device cannot be had.
#include <gtest/gtest.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/unit/port.h"
#include "platform/unit/syscalls.h"
#include "platform/unit/unit.h"
#include "tests/support/fakekernel.h"
#include "tests/support/fresh.h"
#include "tests/support/scripted.h"

namespace {

using calls = std::vector<std::string>;
using vxtest::fake;
using vxtest::takecalls;

// The calls that open and claim a device on descriptor fd: looked at, opened
// not blocking and never as the controlling terminal, the descriptor looked
// at again, claimed exclusively, then made blocking.
calls claimed(const std::string& dev, int fd) {
    // The descriptor number is part of the expected text, so the caller has to know which one the
    // fake hands out: 10 for the first open after the fake kernel is installed, 11 for the next,
    // even when 10 has been closed in between.
    const std::string d = std::to_string(fd);
    return {"stat " + dev,
            "open " + dev + " rdwr|noctty|nonblock|cloexec",
            "fstat " + d,
            "ioctl " + d + " PPEXCL",
            "ioctl " + d + " PPCLAIM",
            "fcntl " + d + " setfl 0"};
}

// Joins expected traffic in the order it should happen. The left list is taken by value because
// the copy becomes the result. A bare braced list cannot be an operand of +, so callers spell out
// calls{...}.
calls operator+(calls a, const calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Starts a test with the fake kernel in place, ppdev chosen, no device named and an empty call
// log, so the calls a test takes are those of its own port accesses.
class Ppdev : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::fresh();
        // With this report a failure is put on the screen and takes a key. A test that provokes a
        // failure must therefore push a key first, and keysleft() then tells how many messages
        // were shown.
        vx::setunitreport(vx::tellkey);
        // Installed before the unit is set up, so that whatever ppdev does from then on goes to
        // the fake.
        vxtest::usefakekernel();
        use(nullptr);
    }
    void TearDown() override {
        // Released while the fake is still installed: the descriptor came from the fake, and its
        // PPRELEASE and close must go back there and not to the real kernel.
        vx::portrelease();
        vx::resetunitkernel();
    }
    // Chooses ppdev with the given device name, null for none, and drops the calls logged up to
    // then, such as the release of a device held before. It returns void because ASSERT_TRUE
    // leaves the function with a plain return.
    void use(const char* parport) {
        std::string err;
        ASSERT_TRUE(vx::unitsetup("ppdev", nullptr, parport, &err)) << err;
        takecalls();
    }
    static bool shown(const std::string& text) {
        return vx::screentext().find(text) != std::string::npos;
    }
};

TEST_F(Ppdev, NothingHappensAtSetup) {
    std::string err;
    // Called directly and not through use(), which would throw away the very calls this test looks
    // for.
    ASSERT_TRUE(vx::unitsetup("ppdev", nullptr, nullptr, &err));
    EXPECT_EQ(takecalls(), calls{});
}

TEST_F(Ppdev, ClaimsAtTheFirstExchangeAndPassesTheBytes) {
    fake().status = 0x5F;
    vx::portout(0x378, 0xD0);
    // The status register is at the data port plus one, 0x378 + 1 = 0x379, and its byte comes back
    // as the device gave it.
    EXPECT_EQ(vx::portin(0x379), 0x5F);
    vx::portout(0x378, 0x00);
    vx::portout(0x378, 0xFF);
    // One claim, at the head of the list, serves the four accesses: the later ones add a single
    // ioctl apiece.
    EXPECT_EQ(takecalls(), (claimed("/dev/parport0", 10) +
                            calls{"ioctl 10 PPWDATA 0xd0", "ioctl 10 PPRSTATUS",
                                  "ioctl 10 PPWDATA 0x0", "ioctl 10 PPWDATA 0xff"}));
    vx::portrelease();
    EXPECT_EQ(takecalls(), (calls{"ioctl 10 PPRELEASE", "close 10"}));
    EXPECT_TRUE(fake().openfds.empty());
    EXPECT_EQ(vx::keysleft(), 0);
    EXPECT_FALSE(shown("cannot"));
}

// Without a name, null or empty, the address picks the device. A name wins over the address, even
// for 0x3F8, which has no device of its own.
TEST_F(Ppdev, DeviceOfEachAddress) {
    struct row {
        const char* parport;
        int dataport;
        const char* device;
    };
    const row rows[] = {
        {nullptr, 0x378, "/dev/parport0"},     {nullptr, 0x278, "/dev/parport1"},
        {nullptr, 0x3BC, "/dev/parport2"},     {"/dev/myport", 0x378, "/dev/myport"},
        {"/dev/myport", 0x3F8, "/dev/myport"}, {"", 0x278, "/dev/parport1"},
    };
    for (const row& r : rows) {
        use(r.parport);
        vx::portin(r.dataport + 1);  // a read reaches the device as well
        calls c = takecalls();
        // Ends the test here if the log is too short, since c[0] and c[1] are read next.
        ASSERT_GE(c.size(), 2u);
        EXPECT_EQ(c[0], std::string("stat ") + r.device) << std::hex << r.dataport;
        EXPECT_EQ(c[1], std::string("open ") + r.device + " rdwr|noctty|nonblock|cloexec")
            << std::hex << r.dataport;
        // Lets the device go so that the next row has to open again. Two rows running name
        // /dev/myport, and a device still held would leave no open to check.
        vx::portrelease();
    }
}

TEST_F(Ppdev, NewDataportMovesToItsDevice) {
    vx::portout(0x378, 0xD0);
    takecalls();
    vx::portout(0x278, 0xD0);
    // The old device is released and closed before the new one is looked at, and the byte goes out
    // only once the new claim is complete.
    EXPECT_EQ(takecalls(), (calls{"ioctl 10 PPRELEASE", "close 10"} + claimed("/dev/parport1", 11) +
                            calls{"ioctl 11 PPWDATA 0xd0"}));
    EXPECT_EQ(fake().openfds, std::vector<int>{11});
}

TEST_F(Ppdev, NamedDeviceStaysOpenAcrossAddresses) {
    use("/dev/myport");
    vx::portout(0x378, 0xD0);
    takecalls();
    vx::portout(0x278, 0xF0);
    // Both addresses lead to the same named device, so the second write needs no release and no
    // new claim.
    EXPECT_EQ(takecalls(), calls{"ioctl 10 PPWDATA 0xf0"});
}

TEST_F(Ppdev, FailureIsToldOnceWithDeviceAndReason) {
    struct row {
        const char* what;
        int openerr, claimerr, exclerr;
        int dataport;
        const char* line;
    };
    const row rows[] = {
        {"no device", ENOENT, 0, 0, 0x278, "cannot open /dev/parport1: No such file or directory"},
        {"no permission", EACCES, 0, 0, 0x378, "cannot open /dev/parport0: Permission denied"},
        {"claimed by another", 0, EBUSY, 0, 0x378,
         "cannot claim /dev/parport0: Device or resource busy"},
        {"exclusive refused", 0, 0, EBUSY, 0x3BC,
         "cannot claim /dev/parport2: Device or resource busy"},
        {"no device for the address", 0, 0, 0, 0x3F8,
         "cannot open port 0x3f8: no parallel-port device for this address"},
        // ffff in the file is -1 in the settings; its status register is 0.
        {"port ffff", 0, 0, 0, -1,
         "cannot open port 0xffff: no parallel-port device for this address"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        vx::usescripted();
        vxtest::usefakekernel();
        if (r.openerr) {
            // The fake keys open errors by device name, so the name is worked out from the address
            // as the backend does without a name: 0x278 gives /dev/parport1.
            const char* dev = r.dataport == 0x378   ? "/dev/parport0"
                              : r.dataport == 0x278 ? "/dev/parport1"
                                                    : "/dev/parport2";
            fake().openerrno[dev] = r.openerr;
        }
        if (r.claimerr) fake().ioctlerrno[PPCLAIM] = r.claimerr;
        if (r.exclerr) fake().ioctlerrno[PPEXCL] = r.exclerr;
        use(nullptr);
        // One key for one message. A second message would find no key waiting, so the hundred
        // rounds below also show that the failure is not told again.
        vx::pushkey('x');
        vx::portout(r.dataport, 0xD0);
        EXPECT_TRUE(shown(r.line)) << vx::screentext();
        EXPECT_TRUE(shown("press any key"));
        EXPECT_EQ(vx::keysleft(), 0) << "the message waits for a key";
        // From now on a unit that does not answer: handshake idle, no ready
        // bit, and no more attempts or messages for the same device.
        for (int n = 0; n < 100; ++n) {
            vx::portout(r.dataport, 0x7F);
            int s = vx::portin(r.dataport + 1);
            // The mask keeps bits 3 and 4, and 0x08 means bit 3 set with bit 4 clear. The 0x5F
            // used elsewhere as a live status would give 0x18 here and fail.
            EXPECT_EQ(s & 0x18, 0x08);
        }
        calls c = takecalls();
        int opens = 0;
        for (const std::string& l : c) opens += l.starts_with("open ");
        // At most one, not exactly one: the rows for 0x3F8 and ffff have no device to open, so
        // their count is 0.
        EXPECT_LE(opens, 1);
        for (const std::string& l : c) EXPECT_FALSE(l.find("PPWDATA") != std::string::npos) << l;
        EXPECT_TRUE(fake().openfds.empty()) << "a failed claim closes the device";
    }
}

// VELLOX_PARPORT may name anything: only a parallel-port device is opened
// (as root a regular file, a FIFO or a serial port would open read-write,
// and only the failing claim stopped there). The name is looked at first,
// and the opened descriptor again, since the name may lead elsewhere by then.
TEST_F(Ppdev, OnlyAParallelPortDeviceIsOpened) {
    struct row {
        const char* what;
        const char* parport;
        // An empty node passes for a parallel port, as the row changed after the look needs in
        // order to get as far as the open. Being a character device is not enough: the serial
        // port's S_IFCHR node is refused.
        vxtest::fakenode node;  // what stat finds
        bool swapped;           // the descriptor opened is a regular file
        int staterr;
        const char* line;
    };
    const row rows[] = {
        {"a regular file",
         "/dev/myport",
         {S_IFREG, 0},
         false,
         0,
         "cannot open /dev/myport: it is a regular file, not a parallel port"},
        {"a FIFO",
         "/dev/myport",
         {S_IFIFO, 0},
         false,
         0,
         "cannot open /dev/myport: it is a FIFO, not a parallel port"},
        {"a directory",
         "/dev/myport",
         {S_IFDIR, 0},
         false,
         0,
         "cannot open /dev/myport: it is a directory, not a parallel port"},
        {"a socket",
         "/dev/myport",
         {S_IFSOCK, 0},
         false,
         0,
         "cannot open /dev/myport: it is a socket, not a parallel port"},
        {"a block device",
         "/dev/myport",
         {S_IFBLK, 8},
         false,
         0,
         "cannot open /dev/myport: it is a block device, not a parallel port"},
        {"a serial port",
         "/dev/myport",
         {S_IFCHR, 4},
         false,
         0,
         "cannot open /dev/myport: it is another driver's device, not a parallel port"},
        {"nothing",
         "/dev/myport",
         {},
         false,
         ENOENT,
         "cannot open /dev/myport: No such file or directory"},
        {"changed after the look",
         "/dev/myport",
         {},
         true,
         0,
         "cannot open /dev/myport: it is a regular file, not a parallel port"},
        {"a name that would act on the terminal",
         "/dev/\x1b]2;PWNED\x07\x1b[2J\xff",
         {},
         false,
         ENOENT,
         "cannot open /dev/\\x1b]2;PWNED\\x07\\x1b[2J\\xff: No such file or directory"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        vx::usescripted();
        vxtest::usefakekernel();
        fake().nodes[r.parport] = r.node;
        // The name still looks right to stat, and only fstat on the opened descriptor finds the
        // regular file.
        if (r.swapped) fake().swapped[r.parport] = vxtest::fakenode{S_IFREG, 0};
        if (r.staterr) fake().staterrno[r.parport] = r.staterr;
        use(r.parport);
        vx::pushkey('x');
        vx::portout(0x378, 0xD0);
        EXPECT_TRUE(shown(r.line)) << vx::screentext();
        // The last row's name holds ESC, BEL and 0xff. They must appear as the text \x1b, \x07 and
        // \xff, since a raw ESC would start a terminal sequence.
        EXPECT_EQ(vx::screentext().find('\x1b'), std::string::npos);
        EXPECT_EQ(vx::keysleft(), 0) << "the message waits for a key";
        vx::portin(0x379);  // told once
        const calls c = takecalls();
        // The kernel gets the name with its raw bytes; only the message has them escaped.
        const std::string look = std::string("stat ") + r.parport;
        if (r.swapped) {
            // The descriptor is closed straight after fstat, with no PPEXCL or PPCLAIM sent to the
            // wrong file.
            EXPECT_EQ(
                c, (calls{look, std::string("open ") + r.parport + " rdwr|noctty|nonblock|cloexec",
                          "fstat 10", "close 10"}));
        } else {
            EXPECT_EQ(c, calls{look}) << "opened what is no parallel port";
        }
        EXPECT_TRUE(fake().openfds.empty());
    }
}

// ffff is -1 in the 16-bit settings and its status register is 0: still an
// address like any other, never the "nothing reached yet" of the backend.
TEST_F(Ppdev, PortFfffReachesTheNamedDevice) {
    use("/dev/myport");
    fake().status = 0x5F;
    vx::portout(-1, 0xD0);
    EXPECT_EQ(vx::portin(0), 0x5F);
    // The same 16-bit address as -1, so the device stays claimed and a lone PPWDATA follows.
    vx::portout(0xffff, 0xF0);
    EXPECT_EQ(takecalls(),
              (claimed("/dev/myport", 10) +
               calls{"ioctl 10 PPWDATA 0xd0", "ioctl 10 PPRSTATUS", "ioctl 10 PPWDATA 0xf0"}));

    vx::portrelease();
    takecalls();
    // The second half repeats the address with a failing open. The release before it is needed, as
    // a device still held would take the byte without opening anything.
    fake().openerrno["/dev/myport"] = ENOENT;
    vx::pushkey('x');
    vx::portout(-1, 0xD0);
    EXPECT_TRUE(shown("cannot open /dev/myport: No such file or directory")) << vx::screentext();
    EXPECT_EQ(vx::keysleft(), 0);
    vx::portin(0);  // the same port's status register: told already
}

TEST_F(Ppdev, FailureIsToldAgainForAnotherDevice) {
    fake().openerrno["/dev/parport0"] = ENOENT;
    fake().openerrno["/dev/parport1"] = ENOENT;
    // One key for each device's message. The three accesses at 0x378 and 0x379 use up one, and the
    // first at 0x278 takes the other.
    vx::pushkeys({'a', 'b'});
    vx::portout(0x378, 0xD0);
    vx::portout(0x378, 0xF0);
    vx::portin(0x379);
    EXPECT_EQ(vx::keysleft(), 1);
    vx::portout(0x278, 0xD0);
    EXPECT_EQ(vx::keysleft(), 0);
    EXPECT_TRUE(shown("cannot open /dev/parport1: No such file or directory"));
    vx::portin(0x279);  // the same device again: quiet (else outofkeys)
}

TEST_F(Ppdev, LostDeviceIsToldOnceAndGivenUp) {
    vx::portout(0x378, 0xD0);
    takecalls();
    // The claim has already succeeded, so this is a device failing in use. The read that meets the
    // error returns the idle status itself, after the message and the close.
    fake().ioctlerrno[PPRSTATUS] = EIO;
    vx::pushkey('x');
    EXPECT_EQ(vx::portin(0x379) & 0x18, 0x08);
    EXPECT_TRUE(shown("lost /dev/parport0: Input/output error"));
    EXPECT_EQ(vx::keysleft(), 0);
    EXPECT_TRUE(fake().openfds.empty());
    takecalls();
    vx::portout(0x378, 0xF0);
    // No new open is tried for a lost device, and the byte is dropped without a call.
    EXPECT_EQ(takecalls(), calls{});
}

TEST_F(Ppdev, ReopensAfterRelease) {
    vx::portout(0x378, 0xD0);
    vx::portrelease();
    takecalls();
    vx::portout(0x378, 0xF0);
    // A release is not a failure: the next write goes through the whole look, open and claim
    // again, on the fake's next descriptor.
    EXPECT_EQ(takecalls(), (claimed("/dev/parport0", 11) + calls{"ioctl 11 PPWDATA 0xf0"}));
}

TEST_F(Ppdev, ChoosingAnotherUnitReleasesTheDevice) {
    vx::portout(0x378, 0xD0);
    takecalls();
    std::string err;
    ASSERT_TRUE(vx::unitsetup("sim", "clock=virtual", nullptr, &err)) << err;
    // The test does not call portrelease() itself; choosing the other unit is what gives the
    // device back, so other programs can claim it.
    EXPECT_EQ(takecalls(), (calls{"ioctl 10 PPRELEASE", "close 10"}));
}

}  // namespace
