// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's stream: one file or standard output for a run, its
// sweeps and the voltmeter's readings in each format that streams, and a
// reader that does not keep up costing sweeps, never the run's time.
#include "platform/record/stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/ledger.h"
#include "platform/files/writer.h"
#include "platform/process/clock.h"
#include "platform/record/format.h"
#include "platform/record/record.h"
#include "tests/support/csvread.h"
#include "tests/support/fresh.h"
#include "tests/support/sweepfiles.h"
#include "tests/support/workdir.h"

namespace fs = std::filesystem;

namespace {

// The readers and the sweep of known samples of tests/support.
using namespace vxtest;

class Stream : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::fresh();
        ASSERT_NO_FATAL_FAILURE(wd.enter("vellox-stream"));
    }
    void TearDown() override {
        vx::resetstream();
        for (const auto& n : wd.names()) fs::remove_all(wd.path + "/" + n);
        wd.leave();
    }
    vxtest::workdir wd;
};

// ---- the command line's stream ---------------------------------------------------

TEST_F(Stream, SweepsWithOneHeaderAndTheRunsNumbered) {
    sweepfixture a = knownsweep(1, 0x10, 6.0);
    sweepfixture b = knownsweep(2, 0x30, 12.0);
    std::string err;
    for (int run = 1; run <= 2; ++run) {
        ASSERT_TRUE(vx::streamopen("log-%d.csv", vx::formatnamed("csv"), false, "-o", &err)) << err;
        EXPECT_EQ(std::string(vx::streamname()), "log-" + std::to_string(run) + ".csv");
        a.r.number = 1;
        b.r.number = 2;
        ASSERT_TRUE(vx::streamsweep(&a.r));
        ASSERT_TRUE(vx::streamsweep(&b.r));
        ASSERT_TRUE(vx::streamclose());
    }
    // The second run its own file, the first run's left as it was.
    EXPECT_EQ(parsecsv(vxtest::readfile("log-2.csv")).rows.size(), 1280u);
    csvfile c = parsecsv(vxtest::readfile("log-1.csv"));
    EXPECT_EQ(c.header, sweepheader());
    ASSERT_EQ(c.rows.size(), 1280u);  // no second header among the rows
    EXPECT_EQ(c.rows[639][0], "1");
    EXPECT_EQ(c.rows[640][0], "2");
    EXPECT_EQ(c.rows[641][2], "2");
    int sweeps = 0;
    for (const auto& m : c.comments) sweeps += m.rfind("vellox sweep ", 0) == 0;
    EXPECT_EQ(sweeps, 2);

    // A JSON line a sweep; a name a recorder would refuse is refused alike.
    ASSERT_TRUE(vx::streamopen("run.jsonl", vx::formatnamed("jsonl"), false, "-o", &err)) << err;
    ASSERT_TRUE(vx::streamsweep(&a.r));
    ASSERT_TRUE(vx::streamsweep(&b.r));
    ASSERT_TRUE(vx::streamclose());
    const std::string j = vxtest::readfile("run.jsonl");
    EXPECT_EQ(std::count(j.begin(), j.end(), '\n'), 2);
    EXPECT_EQ(j.rfind("{\"sweep\":1,", 0), 0u);
    ASSERT_EQ(mkdir("dir.jsonl", 0755), 0);
    EXPECT_FALSE(vx::streamopen("dir.jsonl", vx::formatnamed("jsonl"), false, "-o", &err));
    EXPECT_EQ(err, "-o: dir.jsonl is a directory, not a regular file");
    EXPECT_FALSE(vx::streamopen("a-%x.jsonl", vx::formatnamed("jsonl"), false, "-o", &err));
    EXPECT_NE(err.find("-o: \"a-%x.jsonl\": the only % sequence"), std::string::npos) << err;
}

TEST_F(Stream, ReadingsInEachFormat) {
    std::string err;
    vx::usevirtualclock(true);
    vx::advanceus(5000000);
    for (const vx::outputformat* f : {vx::formatnamed("csv"), vx::formatnamed("jsonl")}) {
        const char* name = f == vx::formatnamed("csv") ? "dvm.csv" : "dvm.jsonl";
        ASSERT_TRUE(vx::streamopen(name, f, true, "-o", &err)) << err;
        const uint64_t t0 = vx::nowus();
        const vx::dvmreading r1{t0, 3.0, 159, 127, 12.0};
        const vx::dvmreading r2{t0 + 303025, -0.01875, 126, 255, 2.4};
        ASSERT_TRUE(vx::streamreading(&r1));
        ASSERT_TRUE(vx::streamreading(&r2));
        ASSERT_TRUE(vx::streamclose());
        const std::string text = vxtest::readfile(name);
        if (f == vx::formatnamed("csv")) {
            csvfile c = parsecsv(text);
            EXPECT_EQ(c.header, (std::vector<std::string>{"time_s", "ch1_V", "ch1_raw", "ch2_raw",
                                                          "range_V"}));
            ASSERT_EQ(c.rows.size(), 2u);
            EXPECT_EQ(c.rows[0], (std::vector<std::string>{"0", "3", "159", "127", "12"}));
            EXPECT_EQ(c.rows[1],
                      (std::vector<std::string>{"0.303025", "-0.01875", "126", "255", "2.4"}));
            EXPECT_EQ(csvcomment(c, "time: ").size(), 27u);  // the first reading's, ISO 8601
        } else {
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
            EXPECT_NE(text.find("\",\"time_s\":0.303025,\"ch1_V\":-0.01875,\"ch1_raw\":126,"
                                "\"ch2_raw\":255,\"range_V\":2.4}\n"),
                      std::string::npos)
                << text;
        }
    }
    vx::usevirtualclock(false);
}

// A reader that does not keep up, on the real clock: standard output is a
// pipe that nobody reads while the sweeps are handed over, so the writer's
// thread sits in a real blocking write (no seam holds it). The sweeps fill
// the writer's slots, and each one after them is counted as missed at
// once, never waited for. A watchdog reads the pipe when the sweeps have
// not all been handed over long after they should have been (a claim that
// waits for the reader), so that such a fault fails the test rather than
// hanging it.
TEST_F(Stream, SlowReaderCostsSweepsNeverTheirTime) {
    constexpr int sweeps = 64;
    vx::usevirtualclock(false);
    // A wait for the writer would last until the watchdog reads the pipe.
    vx::setwriterbound(600000000);
    sweepfixture f = knownsweep(1, 0x10, 6.0);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    fcntl(ends[1], F_SETPIPE_SZ, 4096);  // the first line fills it (where the kernel lets it)
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    // From here until standard output is back, nothing may be printed there.
    dup2(ends[1], STDOUT_FILENO);
    close(ends[1]);
    std::atomic<bool> handed{false}, fired{false};
    std::string read;
    std::thread reader([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!handed.load())
            if (std::chrono::steady_clock::now() > deadline) {
                fired.store(true);
                break;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        // The reader comes back: everything the writer still holds.
        char buf[65536];
        for (ssize_t n; (n = ::read(ends[0], buf, sizeof buf)) != 0;)
            if (n > 0) read.append(buf, size_t(n));
            else if (errno != EINTR) break;
    });
    std::string err;
    const bool opened = vx::streamopen("-", vx::formatnamed("jsonl"), false, "-o", &err);
    bool taken = opened;
    for (int k = 1; k <= sweeps && taken; ++k) {
        f.r.number = k;
        taken = vx::streamsweep(&f.r);
    }
    handed.store(true);
    const bool flushed = vx::streamflush();
    const bool closed = vx::streamclose();
    dup2(saved, STDOUT_FILENO);  // the pipe's last writer gone: the reader reads its end
    close(saved);
    reader.join();
    close(ends[0]);

    ASSERT_TRUE(opened) << err;
    EXPECT_TRUE(taken);
    EXPECT_TRUE(flushed);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(fired.load()) << "a sweep waited for the reader";
    const int missed = vx::ledgermissed(vx::streamledger());
    std::vector<int> numbers;
    for (size_t a = 0; a < read.size();) {
        const size_t b = read.find('\n', a);
        ASSERT_NE(b, std::string::npos) << "a line cut short";
        ASSERT_EQ(read.compare(a, 9, "{\"sweep\":"), 0);
        numbers.push_back(std::atoi(read.c_str() + a + 9));
        a = b + 1;
    }
    EXPECT_GT(missed, 0) << "the reader kept up: nothing shows the writer did not wait";
    EXPECT_EQ(int(numbers.size()) + missed, sweeps);
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers[0], 1);
}

// ---- every record whole, every file accounted for -------------------------------

// What one output kind writes: a sweep or a reading, in one format.
struct outkind {
    const char* name;
    bool readings;
};
const outkind kinds[] = {
    {"out.csv", false}, {"out.jsonl", false}, {"log.csv", true}, {"log.jsonl", true}};

const vx::outputformat* formatof(const char* name) { return vx::formatoffile(name); }

// One piece of the kind, the k-th of the run.
bool putpiece(const outkind& o, sweepfixture* f, int k) {
    if (o.readings) {
        const vx::dvmreading d{uint64_t(k) * 303025, 3.0, 159, 127, 12.0};
        return vx::streamreading(&d);
    }
    f->r.number = k;
    return vx::streamsweep(&f->r);
}

// The file size limit (as ulimit -f sets it) falls in the middle of a
// record: that record is taken off again, nothing more is written, the
// stream says it failed, and the file reads whole (its lines each end in a
// newline, the last one too).
TEST_F(Stream, RecordCutShortIsTakenOffAndTheStreamStops) {
    sweepfixture f = knownsweep(1, 0x10, 6.0);
    for (const auto& o : kinds) {
        SCOPED_TRACE(o.name);
        std::string err;
        ASSERT_TRUE(vx::streamopen(o.name, formatof(o.name), o.readings, "-o", &err)) << err;
        ASSERT_TRUE(putpiece(o, &f, 1));
        ASSERT_TRUE(putpiece(o, &f, 2));
        ASSERT_TRUE(vx::streamflush());
        const std::string two = vxtest::readfile(o.name);
        rlimit was{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
        struct sigaction ignore {
        }, old{};
        ignore.sa_handler = SIG_IGN;
        ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old), 0);
        rlimit small = was;
        small.rlim_cur = rlim_t(two.size() + 10);  // ten bytes of the next record
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool third = putpiece(o, &f, 3);
        vx::streamflush();  // written under the limit, on the writer's thread
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &was), 0);
        ASSERT_EQ(sigaction(SIGXFSZ, &old, nullptr), 0);
        EXPECT_TRUE(third) << "the failure is seen by the call after it";
        EXPECT_FALSE(putpiece(o, &f, 4));
        EXPECT_FALSE(vx::streamclose());
        EXPECT_EQ(vxtest::readfile(o.name), two);
        ASSERT_NE(vx::ledgerfirst(vx::streamledger()), nullptr);
        EXPECT_EQ(std::string(vx::ledgerfirst(vx::streamledger())),
                  std::string("cannot write ") + o.name + ": File too large");
        unlink(o.name);
    }
}

// The run's file removed under it (its directory with it), or another file
// put at its name: the run is told at its next piece, and fails.
TEST_F(Stream, FileGoneDuringTheRunFailsIt) {
    sweepfixture f = knownsweep(1, 0x10, 6.0);
    struct gonecase {
        const char* how;
        const char* says;
    };
    const gonecase cases[] = {
        {"directory removed", "the file was removed during the run"},
        {"file moved away", "the file was moved or replaced during the run"},
        {"another file put in its place", "the file was moved or replaced during the run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_EQ(mkdir("sub", 0755), 0);
        std::string err;
        ASSERT_TRUE(vx::streamopen("sub/run.jsonl", vx::formatnamed("jsonl"), false, "-o", &err))
            << err;
        ASSERT_TRUE(putpiece(kinds[1], &f, 1));
        ASSERT_TRUE(vx::streamflush());
        if (c.how[0] == 'd') fs::remove_all("sub");
        else fs::rename("sub/run.jsonl", "sub/elsewhere.jsonl");
        if (c.how[0] == 'a') vxtest::writefile("sub/run.jsonl", "");
        ASSERT_TRUE(putpiece(kinds[1], &f, 2));
        vx::streamflush();
        EXPECT_FALSE(putpiece(kinds[1], &f, 3));
        EXPECT_FALSE(vx::streamclose());
        ASSERT_NE(vx::ledgerfirst(vx::streamledger()), nullptr);
        EXPECT_EQ(std::string(vx::ledgerfirst(vx::streamledger())),
                  std::string("cannot write sub/run.jsonl: ") + c.says);
        fs::remove_all("sub");
    }
}

// A run that took nothing: ended well, its output still begins as the
// format begins (a CSV table its header: a reader finds an empty table);
// failed, the file it made is taken away again, and a file of ours it found
// at its name keeps what it held.
TEST_F(Stream, RunThatTookNothingLeavesAHeaderOrNoFile) {
    struct emptycase {
        outkind o;
        bool failed;
        bool before;       // a file of an earlier run at the name
        const char* left;  // what the name holds after, or nullptr for no file
    };
    const std::string earliercsv =
        "sweep,time_s,channel,ch1_V,ch1_raw,ch2_V,ch2_raw\n1,0,1,0,127,nan,nan\n";
    const emptycase cases[] = {
        {kinds[0], false, false, "sweep,time_s,channel,ch1_V,ch1_raw,ch2_V,ch2_raw\n"},
        {kinds[1], false, false, ""},
        {kinds[2], false, false, "time_s,ch1_V,ch1_raw,ch2_raw,range_V\n# vellox voltmeter\n"},
        {kinds[3], false, false, ""},
        {kinds[0], false, true, "sweep,time_s,channel,ch1_V,ch1_raw,ch2_V,ch2_raw\n"},
        {kinds[0], true, false, nullptr},
        {kinds[2], true, false, nullptr},
        {kinds[0], true, true, earliercsv.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.o.name << (c.failed ? " failed" : " done")
                                        << (c.before ? ", an earlier file there" : ""));
        if (c.before) vxtest::writefile(c.o.name, earliercsv);
        std::string err;
        ASSERT_TRUE(vx::streamopen(c.o.name, formatof(c.o.name), c.o.readings, "-o", &err)) << err;
        EXPECT_TRUE(vx::streamclose(c.failed));
        if (c.left == nullptr) {
            EXPECT_FALSE(fs::exists(c.o.name));
        } else {
            EXPECT_EQ(vxtest::readfile(c.o.name), c.left);
        }
        unlink(c.o.name);
    }
}

}  // namespace
