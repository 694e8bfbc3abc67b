// SPDX-License-Identifier: GPL-3.0-or-later
// The writer's lanes and thread on lanes of the test's own, whose writes
// log what they were given: the order over lanes, a full lane missing what
// comes instead of waiting, a newer slot replacing one still waiting, the
// stalled disk's seam, the waits that give up and the way out's message,
// and a fork's child left with none of the parent's work.
#include "platform/files/writer.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/process/clock.h"
#include "tests/support/fresh.h"

namespace {

// What each lane's slots hold, and what the writer's thread wrote: the
// log is the thread's until a flush has waited for it.
int held[2][vx::writerslotmax];
std::vector<int> written;
int stepped = 0;  // writes that passed the seam's step

void writea(int s) {
    vx::writerstep(vx::safestep::write);
    ++stepped;
    written.push_back(held[0][s]);
}
void writeb(int s) {
    vx::writerstep(vx::safestep::write);
    ++stepped;
    written.push_back(held[1][s]);
}

constexpr int aslots = 4, bslots = 3;
const int lanea = vx::writerlane("test a", aslots, writea);
const int laneb = vx::writerlane("test b", bslots, writeb);

// Claims a slot of lane a or b for the value; false when the lane missed it.
bool hand(int lane, int value, bool replaces = false) {
    const int s = vx::writerclaim(lane);
    if (s < 0) return false;
    held[lane == lanea ? 0 : 1][s] = value;
    vx::writerpost(lane, s, replaces);
    return true;
}

class Writer : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::fresh();
        vx::writerstart();
        written.clear();
        stepped = 0;
    }
    void TearDown() override {
        vx::writerstall(vx::safestep::none);
        vxtest::fresh();
    }
};

// Posted while the writer is held with the first, then written once it
// goes on: in the order posted, whichever lane each is in.
TEST_F(Writer, SlotsAreWrittenInTheOrderPostedOverEveryLane) {
    vx::writerstall(vx::safestep::write);
    ASSERT_TRUE(hand(lanea, 1));
    ASSERT_TRUE(vx::writerwaitheld(1));
    for (int v = 2; v <= 7; ++v) ASSERT_TRUE(hand(v % 2 ? lanea : laneb, v)) << v;
    vx::writerstall(vx::safestep::none);
    ASSERT_TRUE(vx::writerdrain());
    EXPECT_EQ(written, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(vx::writermissed(lanea) + vx::writermissed(laneb), 0);
}

// A stalled disk: the writer holds at the seam with the first value; the
// caller never waits (on the real clock, and on the virtual clock once the
// writer is held), the slots fill, and what comes after is missed and
// counted. Released, the writer writes what the slots hold, in order.
TEST_F(Writer, FullLaneMissesWhatComesWhileTheDiskStalls) {
    for (bool virtualclock : {false, true}) {
        SCOPED_TRACE(virtualclock ? "virtual clock" : "real clock");
        vxtest::fresh();
        written.clear();
        stepped = 0;
        vx::usevirtualclock(virtualclock);
        vx::writerstall(vx::safestep::write);
        ASSERT_TRUE(hand(lanea, 1));
        ASSERT_TRUE(vx::writerwaitheld(1)) << "the writer never reached the stall";
        int taken = 1;
        for (int v = 2; v <= 10; ++v) taken += hand(lanea, v);
        EXPECT_EQ(taken, aslots);  // the one held and three waiting
        EXPECT_EQ(vx::writermissed(lanea), 10 - aslots);
        EXPECT_EQ(stepped, 0) << "a write went past the stall";
        EXPECT_EQ(vx::writerheld(), 1);
        vx::writerstall(vx::safestep::none);
        ASSERT_TRUE(vx::writerflush(lanea));
        EXPECT_EQ(written, (std::vector<int>{1, 2, 3, 4}));
        vx::usevirtualclock(false);
    }
}

// On the virtual clock a wait costs the sweeps nothing: a full lane waits
// for the writer instead of missing, so every value is written.
TEST_F(Writer, VirtualClockWaitsForASlotWhileTheWriterGoesOn) {
    vx::usevirtualclock(true);
    for (int v = 1; v <= 40; ++v) ASSERT_TRUE(hand(laneb, v)) << v;
    ASSERT_TRUE(vx::writerflush(laneb));
    EXPECT_EQ(written.size(), 40u);
    EXPECT_EQ(written.back(), 40);
    EXPECT_EQ(vx::writermissed(laneb), 0);
}

// A slot that replaces (one file written again and again) gives up the
// slot still waiting for it: neither written nor missed, and the file's
// last write is the newest value.
TEST_F(Writer, NewerSlotReplacesTheOneStillWaiting) {
    vx::writerstall(vx::safestep::write);
    ASSERT_TRUE(hand(laneb, 1, true));
    ASSERT_TRUE(vx::writerwaitheld(1));
    for (int v = 2; v <= 9; ++v) ASSERT_TRUE(hand(laneb, v, true)) << v;
    vx::writerstall(vx::safestep::none);
    ASSERT_TRUE(vx::writerflush(laneb));
    EXPECT_EQ(written, (std::vector<int>{1, 9}));
    EXPECT_EQ(vx::writermissed(laneb), 0);
}

// A disk that stays stalled: a wait gives up after the bound, drops what
// is still waiting and counts it with the slot being written; later waits
// give up at once, and the way out says so once.
TEST_F(Writer, WaitGivesUpOnAStalledDiskAndTheWayOutSaysSo) {
    vx::setwriterbound(50000);
    vx::writerstall(vx::safestep::write);
    ASSERT_TRUE(hand(lanea, 1));
    ASSERT_TRUE(vx::writerwaitheld(1));
    ASSERT_TRUE(hand(lanea, 2));
    ASSERT_TRUE(hand(lanea, 3));
    EXPECT_FALSE(vx::writerflush(lanea));
    EXPECT_TRUE(vx::writergaveup());
    EXPECT_EQ(vx::writermissed(lanea), 3);
    ASSERT_TRUE(hand(laneb, 4));
    EXPECT_FALSE(vx::writerflush(laneb)) << "a wait after giving up waited again";
    testing::internal::CaptureStderr();
    vx::writerfinish();
    vx::writerfinish();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vellox: gave up waiting for the disk after 0.05 s: the files it had not taken are "
              "not written\n");
    EXPECT_EQ(vx::writermissed(laneb), 1);
    // Released, the value held at the stall is written; the dropped are not.
    vx::writerstall(vx::safestep::none);
    vxtest::fresh();
    EXPECT_EQ(written, (std::vector<int>{1}));
    EXPECT_FALSE(vx::writergaveup());
    EXPECT_EQ(vx::writerbound(), 5000000u);
}

TEST_F(Writer, WayOutWaitsForWhatIsPostedAndSaysNothing) {
    for (int v = 1; v <= aslots; ++v) ASSERT_TRUE(hand(lanea, v));
    testing::internal::CaptureStderr();
    vx::writerfinish();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(written, (std::vector<int>{1, 2, 3, 4}));
}

// A fork's child (a test's piece run as another user) has no writer thread
// and none of the parent's slots: its own work is written by a thread of
// its own, and nothing of the parent's twice.
TEST_F(Writer, ForkedChildHasNoneOfTheParentsWork) {
    vx::writerstall(vx::safestep::write);
    ASSERT_TRUE(hand(lanea, 1));
    ASSERT_TRUE(vx::writerwaitheld(1));
    ASSERT_TRUE(hand(lanea, 2));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        written.clear();
        // No stall holds the child's own writer: it writes its value only.
        bool ok = vx::writerheld() == 0 && hand(lanea, 7) && vx::writerflush(lanea);
        ok = ok && written == std::vector<int>{7};
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    vx::writerstall(vx::safestep::none);
    ASSERT_TRUE(vx::writerflush(lanea));
    EXPECT_EQ(written, (std::vector<int>{1, 2}));
}

}  // namespace
