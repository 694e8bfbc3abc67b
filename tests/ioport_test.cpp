// SPDX-License-Identifier: GPL-3.0-or-later
// The direct port I/O backend against a fake kernel: ioperm only ever for
// the three standard printer-port addresses, the exact outb/inb traffic,
// and what the user is told when the ports cannot be had.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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

// Runs vx::portout and vx::portin with the "io" unit set up over the fake kernel, then compares
// the calls that kernel logged. takecalls() hands over the log and empties it, so each comparison
// covers only what happened since the one before.
class Io : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here keeps the test body from running, but googletest still calls TearDown, so
        // both calls there must cope with a unit that was never set up.
        if (!vx::haveportio()) GTEST_SKIP() << "no direct port I/O on this machine";
        vxtest::fresh();
        // A refusal is shown through this report, which waits for a key: tests that expect one
        // queue an 'x' and then check that it was consumed.
        vx::setunitreport(vx::tellkey);
        vxtest::usefakekernel();
        std::string err;
        ASSERT_TRUE(vx::unitsetup("io", nullptr, nullptr, &err)) << err;
        takecalls();
    }
    void TearDown() override {
        // Released while the fake kernel is still installed, so that giving back a held grant does
        // not reach the real one.
        vx::portrelease();
        vx::resetunitkernel();
    }
    static bool shown(const std::string& text) {
        return vx::screentext().find(text) != std::string::npos;
    }
};

TEST_F(Io, NothingHappensAtSetup) { EXPECT_EQ(takecalls(), calls{}); }

TEST_F(Io, GrantsThePortsAtTheFirstExchangeAndPassesTheBytes) {
    fake().status = 0x3F;
    vx::portout(0x278, 0xD0);
    EXPECT_EQ(vx::portin(0x279), 0x3F);
    vx::portout(0x278, 0xF0);
    // One grant of three ports from 0x278 covers both the data port and the status port 0x279, so
    // the later exchanges ask for nothing more.
    EXPECT_EQ(takecalls(),
              (calls{"ioperm 0x278 3 1", "outb 0xd0 0x278", "inb 0x279", "outb 0xf0 0x278"}));
    vx::portrelease();
    EXPECT_EQ(takecalls(), calls{"ioperm 0x278 3 0"});
}

TEST_F(Io, EachStandardAddressIsGranted) {
    for (int base : {0x378, 0x278, 0x3BC}) {
        vx::portin(base + 1);
        calls c = takecalls();
        char want[32];
        std::snprintf(want, sizeof want, "ioperm 0x%x 3 1", base);
        // Stops before c.back(), which is undefined on an empty vector.
        ASSERT_FALSE(c.empty());
        EXPECT_EQ(c.back().rfind("inb", 0), 0u);
        // Searched for rather than compared by position: from the second address on, the log
        // begins with the release of the previous one, as in "ioperm 0x378 3 0", "ioperm 0x278 3
        // 1", "inb 0x279".
        EXPECT_NE(std::find(c.begin(), c.end(), want), c.end()) << want;
    }
    EXPECT_EQ(vx::keysleft(), 0);
    EXPECT_FALSE(shown("cannot"));
}

TEST_F(Io, NewDataportGivesBackTheOldPorts) {
    vx::portout(0x378, 0xD0);
    takecalls();
    vx::portout(0x278, 0xD0);
    EXPECT_EQ(takecalls(), (calls{"ioperm 0x378 3 0", "ioperm 0x278 3 1", "outb 0xd0 0x278"}));
}

// A crafted configuration file must not reach any other device's ports:
// no ioperm, no outb, no inb for them, whatever the address.
TEST_F(Io, OtherAddressesAreRefusedWithoutTouchingThem) {
    struct row {
        int dataport;
        const char* line;
    };
    const row rows[] = {
        {0x3F8, "cannot open I/O ports 0x3f8: not a standard printer port"},
        {0x2F8, "cannot open I/O ports 0x2f8: not a standard printer port"},
        {0x379, "cannot open I/O ports 0x379: not a standard printer port"},
        {0x377, "cannot open I/O ports 0x377: not a standard printer port"},
        {0x0, "cannot open I/O ports 0x0: not a standard printer port"},
        {0x7FFF, "cannot open I/O ports 0x7fff: not a standard printer port"},
        {-1, "cannot open I/O ports 0xffff: not a standard printer port"},  // ffff in the file
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        vx::usescripted();
        vx::pushkey('x');
        vx::portout(r.dataport, 0xD0);
        EXPECT_TRUE(shown(r.line)) << vx::screentext();
        EXPECT_TRUE(shown("press any key"));
        EXPECT_EQ(vx::keysleft(), 0);
        // No key is queued any more, so these exchanges must stay silent. The status read names
        // its data port by port - 1: for 0x377 it reads 0x378, which is still refused although
        // 0x378 is itself a standard address.
        for (int n = 0; n < 50; ++n) {
            vx::portout(r.dataport, 0x7F);
            EXPECT_EQ(vx::portin(r.dataport + 1) & 0x18, 0x08) << "a unit that does not answer";
        }
        EXPECT_EQ(takecalls(), calls{});
    }
}

TEST_F(Io, NoPermissionIsToldOnce) {
    fake().iopermerrno = EPERM;
    vx::pushkey('x');
    vx::portout(0x378, 0xD0);
    EXPECT_TRUE(shown("cannot open I/O ports 0x378: Operation not permitted")) << vx::screentext();
    EXPECT_EQ(vx::keysleft(), 0);
    vx::portin(0x379);
    vx::portout(0x378, 0xF0);
    // The failed ioperm is logged once; the later read and write neither retry it nor touch the
    // port.
    EXPECT_EQ(takecalls(), calls{"ioperm 0x378 3 1"});
    vx::portrelease();
    EXPECT_EQ(takecalls(), calls{}) << "nothing granted, nothing to give back";
}

TEST_F(Io, StatusReadOfARefusedDataportIsRefusedToo) {
    vx::pushkey('x');
    // With no write before it, the read alone must lead to the refusal: 0x3F9 - 1 gives the 0x3f8
    // in the message.
    EXPECT_EQ(vx::portin(0x3F9) & 0x18, 0x08);
    EXPECT_TRUE(shown("0x3f8")) << vx::screentext();
    EXPECT_EQ(takecalls(), calls{});
}

}  // namespace
