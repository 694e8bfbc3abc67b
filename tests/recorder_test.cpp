// SPDX-License-Identifier: GPL-3.0-or-later
// The sweep recorder: its targets and their numbered names, every sweep
// written to its file whole and each file checked before it is replaced,
// its failures told once, the scope handing it every completed sweep, and a
// stalled disk that the scope never waits for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "display/scope.h"
#include "display/sweep.h"
#include "link/capture.h"
#include "platform/files/ledger.h"
#include "platform/files/safefile.h"
#include "platform/files/writer.h"
#include "platform/graphics/graph.h"
#include "platform/process/clock.h"
#include "platform/record/record.h"
#include "platform/unit/port.h"
#include "platform/unit/sim.h"
#include "settings/settings.h"
#include "tests/support/csvread.h"
#include "tests/support/fresh.h"
#include "tests/support/scripted.h"
#include "tests/support/sweepfiles.h"
#include "tests/support/workdir.h"

namespace fs = std::filesystem;

namespace {

constexpr int anykey = 0x3920;  // space
constexpr int xkey = 0x2D78;    // 'x'

// The readers and the sweep of known samples of tests/support.
using namespace vxtest;

class Recorder : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::fresh();
        ASSERT_NO_FATAL_FAILURE(wd.enter("vellox-record"));
    }
    void TearDown() override {
        vx::resetrecord();
        for (const auto& n : wd.names()) fs::remove_all(wd.path + "/" + n);
        wd.leave();
    }
    vxtest::workdir wd;
};

struct targetcase {
    const char* target;
    const char* error;  // nullptr: accepted; else a part of the message
};

TEST_F(Recorder, TargetsCheckedAtStart) {
    ASSERT_EQ(mkdir("sub", 0755), 0);
    ASSERT_EQ(mkdir("dir.csv", 0755), 0);
    ASSERT_EQ(mkdir("s-1.csv", 0755), 0);
    ASSERT_EQ(mkfifo("fifo.sr", 0644), 0);
    ASSERT_EQ(symlink("elsewhere.csv", "link.csv"), 0);
    vxtest::writefile("plain", "x");
    vxtest::writefile("readonly.csv", "x");
    ASSERT_EQ(chmod("readonly.csv", 0444), 0);
    // Files already at a target: what the recorder wrote there is replaced,
    // anything else is kept (as root nothing else would keep it).
    sweepfixture f = knownsweep(1, 0x10, 6.0);
    vxtest::writefile("old.csv", csvof(f.r));
    std::string session, why;
    ASSERT_TRUE(vx::sweepsr(&f.r, sweepwhen, &session, &why)) << why;
    vxtest::writefile("old.sr", session);
    // A file of the layout before this one is the recorder's too.
    vxtest::writefile("older.csv", "# vellox sweep\r\n# time: 2026-01-02T03:04:05.678Z\r\n");
    vxtest::writefile("empty.sr", "");
    vxtest::writefile("notes.csv", "time,volts\r\n0,1.5\r\n");
    vxtest::writefile("session.csv", session);
    vxtest::writefile("table.sr", csvof(f.r));
    vxtest::writefile("empty.csv", "");
    vxtest::writefile("s-1.sr", "root:x:0:0:root:/root:/bin/sh\n");
    {
        int ze = 0;
        zip_t* z = zip_open("other.sr", ZIP_CREATE | ZIP_TRUNCATE, &ze);
        ASSERT_NE(z, nullptr);
        zip_source_t* src = zip_source_buffer(z, "hello", 5, 0);
        ASSERT_GE(zip_file_add(z, "hello.txt", src, 0), 0);
        ASSERT_EQ(zip_close(z), 0);
    }
    const targetcase cases[] = {
        {"a.csv", nullptr},
        {"a.sr", nullptr},
        {"A.CSV", nullptr},
        {"sub/a.sr", nullptr},
        {"sweep-%d.sr", nullptr},
        {"sub/sweep-%04d.csv", nullptr},
        {"%9d.csv", "the only % sequence"},
        {"a.txt", "ends in .csv or .sr"},
        {"a", "ends in .csv or .sr"},
        {"a.csv%d", "ends in .csv or .sr"},
        {"a-%x.csv", "the only % sequence"},
        {"a-%%.csv", "the only % sequence"},
        {"a-%s.csv", "the only % sequence"},
        {"a-%.csv", "the only % sequence"},
        {"a-%0d.csv", "%d or %0Nd"},
        {"a-%00d.csv", "%d or %0Nd"},
        {"a-%d-%d.csv", "one counter"},
        {"run-%d/a.csv", "in the file name"},
        {"missing/a.csv", "missing/a.csv: its directory missing cannot be reached"},
        {"plain/a.csv", "plain/a.csv: Not a directory"},
        {"readonly.csv", "readonly.csv is a read-only file"},
        {"dir.csv", "dir.csv is a directory, not a regular file"},
        {"fifo.sr", "fifo.sr is a FIFO, not a regular file"},
        {"link.csv", "link.csv is a symbolic link"},
        {"s-%d.csv", nullptr},  // the run goes on after s-1.csv, a directory
        {"old.csv", nullptr},
        {"old.sr", nullptr},
        {"older.csv", nullptr},
        {"notes.csv",
         "notes.csv is not a CSV file of vellox sweeps (only such a file is replaced)"},
        {"session.csv", "session.csv is not a CSV file of vellox sweeps"},
        // An empty file holds nothing to lose, whatever its format.
        {"empty.csv", nullptr},
        {"table.sr", "table.sr is not a sigrok session"},
        {"other.sr", "other.sr is not a sigrok session"},
        {"empty.sr", nullptr},
        {"s-%d.sr", nullptr},  // on after s-1.sr, which is left alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        std::string err;
        bool ok = vx::recordsetup(c.target, &err);
        if (c.error == nullptr) {
            EXPECT_TRUE(ok) << err;
            EXPECT_NE(vx::recordname(1), "");
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(err.rfind("VELLOX_RECORD: ", 0), 0u) << err;
            EXPECT_NE(err.find(c.error), std::string::npos) << err;
            EXPECT_EQ(vx::recordname(1), "");  // recording stays off
        }
    }
    std::string err;
    EXPECT_TRUE(vx::recordsetup(nullptr, &err));
    EXPECT_EQ(vx::recordname(1), "");
    EXPECT_TRUE(vx::recordsetup("", &err));
    EXPECT_EQ(vx::recordname(1), "");
    EXPECT_EQ(vxtest::readfile("notes.csv"), "time,volts\r\n0,1.5\r\n");
    EXPECT_EQ(vxtest::readfile("s-1.sr"), "root:x:0:0:root:/root:/bin/sh\n");
}

TEST_F(Recorder, CounterNames) {
    struct namecase {
        const char* target;
        long k;
        const char* name;
    };
    const namecase cases[] = {
        {"s-%d.csv", 1, "s-1.csv"},           {"s-%d.csv", 12, "s-12.csv"},
        {"s-%04d.sr", 1, "s-0001.sr"},        {"s-%04d.sr", 12345, "s-12345.sr"},
        {"%02d-run.csv", 3, "03-run.csv"},    {"last.csv", 7, "last.csv"},
        {"./x/../p%d.sr", 2, "./x/../p2.sr"},
    };
    ASSERT_EQ(mkdir("x", 0755), 0);
    for (const auto& c : cases) {
        std::string err;
        ASSERT_TRUE(vx::recordsetup(c.target, &err)) << c.target << ": " << err;
        EXPECT_EQ(vx::recordname(c.k), c.name) << c.target << " " << c.k;
    }
}

TEST_F(Recorder, NumberedRunGoesOnAfterTheHighestPresent) {
    struct runcase {
        const char* target;
        std::vector<std::string> present;
        const char* first;  // the name the run's first sweep takes
    };
    // Only names that the counter itself writes count: %03d writes 007 and
    // 1000 but never 7 or 0009; %d never 05.
    const runcase cases[] = {
        {"s-%03d.csv", {}, "s-001.csv"},
        {"s-%03d.csv", {"s-001.csv", "s-007.csv", "s-7.csv", "s-0009.csv"}, "s-008.csv"},
        {"s-%03d.csv", {"s-999.csv"}, "s-1000.csv"},
        {"s-%03d.csv", {"s-1000.csv", "s-002.csv", "s-xyz.csv", "s-.csv"}, "s-1001.csv"},
        {"s-%d.csv", {"s-5.csv", "s-05.csv", "s-12.sr", "t-40.csv"}, "s-6.csv"},
        {"%02d.sr", {"99.sr", ".100.sr.Ab12Cd", "100.sr.x"}, "100.sr"},
        {"sub/r%d-x.csv", {"sub/r3-x.csv", "r9-x.csv"}, "sub/r4-x.csv"},
        {"last.csv", {"last.csv"}, "last.csv"},
    };
    ASSERT_EQ(mkdir("sub", 0755), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        for (const auto& n : c.present)
            vxtest::writefile(n, "sweep,time_s,channel,ch1_V,ch1_raw,ch2_V,ch2_raw\r\n");
        std::string err;
        ASSERT_TRUE(vx::recordsetup(c.target, &err)) << err;
        EXPECT_EQ(vx::recordname(vx::recordnumber()), c.first);
        for (const auto& n : c.present) unlink(n.c_str());
    }
}

TEST_F(Recorder, SecondRunAddsToTheFirstRunsSeries) {
    std::string err;
    sweepfixture a = knownsweep(1, 0x10, 6.0);
    ASSERT_TRUE(vx::recordsetup("run-%02d.csv", &err)) << err;
    for (int i = 0; i < 3; ++i) vx::recordsweep(&a.r);
    ASSERT_TRUE(vx::recordflush());
    std::vector<std::string> first;
    for (const char* n : {"run-01.csv", "run-02.csv", "run-03.csv"})
        first.push_back(vxtest::readfile(n));
    // The next run, with other samples: its files follow the first run's.
    sweepfixture b = knownsweep(2, 0x30, 12.0);
    ASSERT_TRUE(vx::recordsetup("run-%02d.csv", &err)) << err;
    for (int i = 0; i < 2; ++i) vx::recordsweep(&b.r);
    ASSERT_TRUE(vx::recordflush());
    EXPECT_EQ(vxtest::readfile("run-01.csv"), first[0]);
    EXPECT_EQ(vxtest::readfile("run-02.csv"), first[1]);
    EXPECT_EQ(vxtest::readfile("run-03.csv"), first[2]);
    csvfile c = parsecsv(vxtest::readfile("run-05.csv"));
    EXPECT_EQ(csvcomment(c, "range: "), "12 V full scale (range code 0x30)");
    ASSERT_FALSE(c.rows.empty());
    EXPECT_EQ(c.rows[0][0], "5");  // the sweep's number is its file's
    EXPECT_EQ(wd.names().size(), 5u);
}

TEST_F(Recorder, EachSweepReplacesTheFileWhole) {
    std::string err;
    for (const char* name : {"last.csv", "last.sr"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(vx::recordsetup(name, &err)) << err;
        sweepfixture a = knownsweep(1, 0x10, 6.0);
        vx::recordsweep(&a.r);
        ASSERT_TRUE(vx::recordflush());
        std::string first = vxtest::readfile(name);
        sweepfixture b = knownsweep(2, 0x30, 12.0);
        vx::recordsweep(&b.r);
        ASSERT_TRUE(vx::recordflush());
        std::string second = vxtest::readfile(name);
        EXPECT_NE(first, second);
        EXPECT_EQ(vx::ledgercount(vx::recordledger()), 0);
        if (name[5] == 'c') {
            EXPECT_EQ(parsecsv(second).rows.size(), 640u);
        } else {
            EXPECT_EQ(floats(readzip(second).get("analog-1-2-1")).size(), 640u);
        }
    }
    // Nothing but the two targets: no temporary file left behind.
    auto names = wd.names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"last.csv", "last.sr"}));
    // A new file gets the mode the umask allows, not mkstemp's 0600.
    mode_t old = umask(022);
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat("last.csv", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~old);
}

TEST_F(Recorder, FailedWritesToldOnceWithTheFirstReason) {
    ASSERT_EQ(mkdir("out", 0755), 0);
    std::string err;
    ASSERT_TRUE(vx::recordsetup("out/s-%d.csv", &err)) << err;
    sweepfixture f = knownsweep(1, 0x10, 6.0);
    vx::recordsweep(&f.r);
    vx::recordsweep(&f.r);
    ASSERT_TRUE(vx::recordflush());
    fs::remove_all("out");  // the directory vanishes under the running scope
    vx::recordsweep(&f.r);
    vx::recordsweep(&f.r);
    ASSERT_TRUE(vx::recordflush());
    ASSERT_EQ(mkdir("out", 0755), 0);
    ASSERT_EQ(mkdir("out/s-4.csv", 0755), 0);  // a directory where a file goes
    vx::recordsweep(&f.r);
    vx::recordsweep(&f.r);
    EXPECT_EQ(vx::ledgercount(vx::recordledger()), 2);
    ASSERT_NE(vx::ledgerfirst(vx::recordledger()), nullptr);
    EXPECT_EQ(
        std::string(vx::ledgerfirst(vx::recordledger())),
        "cannot write out/s-3.csv: cannot create a temporary file (No such file or directory)");
    // The number of a file that could not be written is the next sweep's:
    // sweep 5 took it once the directory was back; sweep 6 passed over the
    // directory in s-4.csv's place and took the next free number.
    for (const char* name : {"out/s-3.csv", "out/s-5.csv"}) {
        csvfile c = parsecsv(vxtest::readfile(name));
        EXPECT_EQ(c.rows.size(), 640u) << name;
        ASSERT_FALSE(c.rows.empty()) << name;
        EXPECT_EQ("out/s-" + c.rows[0][0] + ".csv", name) << "the sweep's number is its file's";
    }
    struct stat st {};
    ASSERT_EQ(stat("out/s-4.csv", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    testing::internal::CaptureStderr();
    vx::recordreport();
    vx::recordreport();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vellox: VELLOX_RECORD: cannot write out/s-3.csv: cannot create a temporary file "
              "(No such file or directory) (2 sweeps not recorded in all)\n");
}

TEST_F(Recorder, FullDiskOrFailingDeviceKeepsTheOldFile) {
    struct stepcase {
        vx::safestep step;
        const char* why;
    };
    const stepcase cases[] = {
        {vx::safestep::create, "cannot create a temporary file (Permission denied)"},
        {vx::safestep::write, "write failed (No space left on device)"},
        {vx::safestep::flush, "sync failed (No space left on device)"},
        {vx::safestep::close, "close failed (Input/output error)"},
        {vx::safestep::move, "cannot rename the temporary file over it (Permission denied)"},
    };
    for (const char* name : {"old.csv", "old.sr"}) {
        std::string err;
        ASSERT_TRUE(vx::recordsetup(name, &err)) << err;
        sweepfixture f = knownsweep(1, 0x10, 6.0);
        vx::recordsweep(&f.r);
        ASSERT_TRUE(vx::recordflush());
        const std::string before = vxtest::readfile(name);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << name << ": " << c.why);
            vx::safefailat(c.step);
            EXPECT_FALSE(vx::sweepwrite(name, &f.r, &err));
            vx::safefailat(vx::safestep::none);
            EXPECT_EQ(err, std::string("cannot write ") + name + ": " + c.why);
            EXPECT_EQ(vxtest::readfile(name), before);
        }
        EXPECT_EQ(wd.names().size(), name[4] == 'c' ? 1u : 2u);  // no temporary file left
    }
}

// A numbered file takes only a name that nothing holds: a name of the
// series that something else took during the run (a file of another kind,
// a symbolic link, another run's file) is passed over and left as it is,
// and the sweep takes the next free number. A target of one file is looked
// at before every sweep, as at start.
TEST_F(Recorder, NumberedFilesTakeOnlyFreeNamesAndOneFileIsCheckedEverySweep) {
    std::string err;
    ASSERT_TRUE(vx::recordsetup("s-%d.csv", &err)) << err;
    sweepfixture f = knownsweep(1, 0x10, 6.0);
    vx::recordsweep(&f.r);
    ASSERT_TRUE(vx::recordflush());
    const std::string theirs = csvof(knownsweep(9, 0x30, 12.0).r);
    vxtest::writefile("s-2.csv", "time,volts\n");
    vxtest::writefile("elsewhere", "someone else's");
    ASSERT_EQ(symlink("elsewhere", "s-3.csv"), 0);
    vxtest::writefile("s-4.csv", theirs);
    for (int k = 0; k < 3; ++k) vx::recordsweep(&f.r);
    ASSERT_TRUE(vx::recordflush());
    EXPECT_EQ(vx::ledgercount(vx::recordledger()), 0);
    for (const char* name : {"s-1.csv", "s-5.csv", "s-6.csv", "s-7.csv"})
        EXPECT_EQ(parsecsv(vxtest::readfile(name)).rows.size(), 640u) << name;
    EXPECT_EQ(vxtest::readfile("s-2.csv"), "time,volts\n");
    EXPECT_EQ(vxtest::readfile("elsewhere"), "someone else's");
    EXPECT_EQ(vxtest::readfile("s-4.csv"), theirs);
    struct stat st {};
    ASSERT_EQ(lstat("s-3.csv", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    ASSERT_TRUE(vx::recordsetup("one.csv", &err)) << err;
    vxtest::writefile("one.csv", "time,volts\n");
    vx::recordsweep(&f.r);
    ASSERT_TRUE(vx::recordflush());
    EXPECT_EQ(vxtest::readfile("one.csv"), "time,volts\n");
    ASSERT_NE(vx::ledgerfirst(vx::recordledger()), nullptr);
    EXPECT_EQ(std::string(vx::ledgerfirst(vx::recordledger())),
              "cannot write one.csv: it is not a CSV file of vellox sweeps (only such a file is "
              "replaced)");
    EXPECT_FALSE(vx::sweepwrite("s-3.csv", &f.r, &err));
    EXPECT_EQ(err, "cannot write s-3.csv: it is a symbolic link, not a regular file");
}

TEST_F(Recorder, NothingToldWithoutAFailure) {
    std::string err;
    ASSERT_TRUE(vx::recordsetup("ok.csv", &err)) << err;
    sweepfixture f = knownsweep(1, 0x10, 6.0);
    vx::recordsweep(&f.r);
    EXPECT_EQ(vx::ledgerfirst(vx::recordledger()), nullptr);
    EXPECT_EQ(parsecsv(vxtest::readfile("ok.csv")).rows.size(), 640u);
    testing::internal::CaptureStderr();
    vx::recordreport();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// ---- the scope hands over its sweeps ---------------------------------------------

class RecorderScope : public Recorder {
protected:
    void SetUp() override { Recorder::SetUp(); }
    void TearDown() override {
        vx::resetgraph();
        vx::setportdev(nullptr);
        Recorder::TearDown();
    }
    void sim(const std::string& words) {
        std::string err;
        ASSERT_TRUE(vx::simconfigure(words.c_str(), &err)) << words << ": " << err;
    }
    void record(const char* target) {
        std::string err;
        ASSERT_TRUE(vx::recordsetup(target, &err)) << err;
    }
};

TEST_F(RecorderScope, EveryCompletedSweepItsOwnFileWithItsRange) {
    // 3 V on the 12 V range is sample 159, on the 6 V range 191: either way
    // the file says 3 V when it pairs the samples with their range.
    sim("clock=virtual range=12/6@3 ch1=dc:3 ch2=dc:-1");
    record("s-%d.csv");
    vx::pushkey(anykey);
    vx::pushkeyat(vx::nowus() + 2000000, xkey);
    ASSERT_EQ(vx::scope(), 0);
    ASSERT_TRUE(vx::recordflush());
    const int n = vx::simsweeps();
    ASSERT_GT(n, 4);
    int on12 = 0, on6 = 0;
    for (int k = 1; k <= n; ++k) {
        SCOPED_TRACE(testing::Message() << "file " << k);
        csvfile c = parsecsv(vxtest::readfile("s-" + std::to_string(k) + ".csv"));
        ASSERT_EQ(c.rows.size(), 639u);
        std::string range = csvcomment(c, "range: ");
        on12 += range == "12 V full scale (range code 0x30)";
        on6 += range == "6 V full scale (range code 0x10)";
        EXPECT_EQ(csvcomment(c, "trigger: "), "free run");
        EXPECT_EQ(csvcomment(c, "mode: "), "continuous");
        for (int x = 0; x < 639; x += 71) EXPECT_EQ(c.rows[size_t(x)][3], "3") << "row " << x;
    }
    EXPECT_GT(on12, 0);
    EXPECT_GT(on6, 0);
    EXPECT_EQ(on12 + on6, n);
    EXPECT_FALSE(fs::exists("s-" + std::to_string(n + 1) + ".csv"));
    EXPECT_FALSE(fs::exists("s-0.csv"));
    // The last file is the last sweep drawn, less the last column, which
    // shows the ring position after the newest sample.
    csvfile last = parsecsv(vxtest::readfile("s-" + std::to_string(n) + ".csv"));
    for (int x = 0; x < 639; ++x)
        ASSERT_EQ(last.rows[size_t(x)][4], std::to_string(vx::buf[x])) << x;
}

TEST_F(RecorderScope, TriggerSampleWhereTheFileSaysIt) {
    struct trigcase {
        int channels;
        int pos;
        int slope;
        const char* want;
    };
    const trigcase cases[] = {
        {0, 4, 1, "row 318 at 0.0318 s ("},
        {0, 7, 0, "row 558 at 0.0558 s ("},
        {1, 4, 1, "row 318 at 0.0318 s ("},
        {1, 1, 0, "row 78 at 0.0078 s ("},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << "channels " << t.channels + 1 << " pos " << t.pos);
        vxtest::fresh();
        sim("clock=virtual range=2.4 ch1=sine:50:2 ch2=dc:1");
        record("t.csv");
        vx::smode = 2;
        vx::channels = int16_t(t.channels);
        vx::trigpos = int16_t(t.pos);
        vx::trigslope = int16_t(t.slope);
        vx::pushkeys({anykey, xkey});
        ASSERT_EQ(vx::scope(), 0);
        ASSERT_TRUE(vx::recordflush());
        csvfile c = parsecsv(vxtest::readfile("t.csv"));
        ASSERT_EQ(csvcomment(c, "trigger: ").rfind(t.want, 0), 0u) << csvcomment(c, "trigger: ");
        EXPECT_EQ(c.rows.size(), 639u);
        int k = std::atoi(t.want + 4);
        // Channel 1's sample before the trigger's stands in the row before.
        int before = std::atoi(c.rows[size_t(k - 1)][4].c_str());
        int at = std::atoi(c.rows[size_t(k)][4].c_str());
        if (t.slope) {
            EXPECT_LE(before, 127);
            EXPECT_GT(at, 127);
        } else {
            EXPECT_GE(before, 127);
            EXPECT_LT(at, 127);
        }
        if (t.channels) {
            EXPECT_EQ(c.rows[size_t(k)][6], std::to_string(127 + 53)) << "ch2 at 1 V";
        }
    }
}

TEST_F(RecorderScope, KeyDuringTheTriggerSearchWritesNoFile) {
    // 0 V never rises above 1 V: the search ends with the key, and that
    // capture is drawn but not recorded.
    sim("clock=virtual range=2.4 ch1=dc:0 ch2=dc:0");
    record("k-%d.sr");
    vx::smode = 2;
    vx::triglevel = 1.0f;
    vx::pushkeys({anykey, xkey});
    ASSERT_EQ(vx::scope(), 0);
    EXPECT_EQ(vx::simsweeps(), 1);
    EXPECT_EQ(vx::endedbykey, 1);
    ASSERT_TRUE(vx::recordflush());
    EXPECT_TRUE(wd.names().empty());
    EXPECT_EQ(vx::ledgercount(vx::recordledger()), 0);
}

TEST_F(RecorderScope, SweepTimeIsThatOfItsFirstSample) {
    // Every column's sample is what the unit converted at the sweep's time
    // plus that many sample periods: the time is the first sample's, not
    // that of the file's writing, in every mode and with both channel counts.
    struct timecase {
        int16_t mode, channels, period;
    };
    const timecase cases[] = {{0, 0, 100}, {2, 0, 100}, {2, 1, 100}, {0, 1, 267}, {1, 0, 20}};
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << t.mode << " channels " << t.channels + 1
                                        << " period " << t.period);
        vxtest::fresh();
        sim("clock=virtual range=12 ch1=saw:37:10 ch2=triangle:53:9");
        vx::smode = t.mode;
        vx::channels = t.channels;
        vx::period = t.period;
        vx::pushkey(anykey);  // for the set-up's status line
        vx::sweepbegin();
        ASSERT_GE(vx::sweep(0), 0);
        vx::sweeprecord r;
        vx::fillsweeprecord(&r);
        ASSERT_GT(r.startus, vx::simsweepstart());
        for (int x = 0; x < r.n; ++x) {
            const int ch = t.channels != 0 && (x & 1) ? 2 : 1;
            ASSERT_EQ(r.samples[x],
                      vx::simconvert(ch, r.startus + uint64_t(x) * uint64_t(t.period)))
                << "column " << x;
        }
    }
}

// ---- a stalled disk --------------------------------------------------------------

// The disk holds the first file's sync for good: the scope sweeps on at
// its pace (the sweeps are those of a run with a disk that keeps up), the
// writer's sixteen slots fill and every later sweep is counted, none
// waited for. No reader sees a file of the series before it is whole (the
// first is still its hidden temporary file); released, the sixteen come in
// order, each whole, the first sweeps' numbers and times; the rest is told.
TEST_F(RecorderScope, ScopeSweepsOnWhileTheDiskStalls) {
    int unheld = 0;
    for (bool stall : {false, true}) {
        SCOPED_TRACE(stall ? "the disk stalled" : "the disk keeping up");
        vxtest::fresh();
        wd.clear();
        sim("clock=virtual range=6 ch1=sine:50:2");
        record("s-%d.csv");
        if (stall) vx::writerstall(vx::safestep::flush);
        vx::pushkey(anykey);
        vx::pushkeyat(vx::nowus() + 6000000, xkey);
        ASSERT_EQ(vx::scope(), 0);
        const int n = vx::simsweeps();
        if (!stall) {
            unheld = n;
            ASSERT_TRUE(vx::recordflush());
            EXPECT_EQ(vx::ledgermissed(vx::recordledger()), 0);
            EXPECT_EQ(wd.names().size(), size_t(n));
            continue;
        }
        EXPECT_EQ(n, unheld) << "the stalled disk changed the sweeps";
        ASSERT_GT(n, 17);
        ASSERT_TRUE(vx::writerwaitheld(1)) << "no write held on the writer's thread";
        const std::vector<std::string> seen = wd.names();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].rfind(".s-1.csv.", 0), 0u) << seen[0];
        vx::writerstall(vx::safestep::none);
        ASSERT_TRUE(vx::recordflush());
        std::string last;
        for (int k = 1; k <= 16; ++k) {
            SCOPED_TRACE(testing::Message() << "file " << k);
            csvfile c = parsecsv(vxtest::readfile("s-" + std::to_string(k) + ".csv"));
            EXPECT_EQ(c.rows.size(), 639u);
            EXPECT_EQ(c.comments[0], "vellox sweep " + std::to_string(k));
            const std::string at = csvcomment(c, "time: ");
            EXPECT_GT(at, last);
            last = at;
        }
        EXPECT_EQ(wd.names().size(), 16u) << "a file past the sixteenth, or a temporary one";
        EXPECT_EQ(vx::ledgermissed(vx::recordledger()), n - 16);
        EXPECT_EQ(vx::ledgercount(vx::recordledger()), 0);
        testing::internal::CaptureStderr();
        vx::recordreport();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "vellox: VELLOX_RECORD: " + std::to_string(n - 16) +
                      " sweeps were not recorded: the disk did not keep up\n");
    }
}

// One file for every sweep: whatever the disk held, the file ends as the
// last sweep, a session libzip reads whole, and no sweep is missed (a newer
// one replaces one still waiting).
TEST_F(RecorderScope, OneFileEndsAsTheLastSweepAfterTheDiskStalled) {
    sim("clock=virtual range=6 ch1=sine:50:2");
    record("last.sr");
    vx::writerstall(vx::safestep::flush);
    vx::pushkey(anykey);
    vx::pushkeyat(vx::nowus() + 3000000, xkey);
    ASSERT_EQ(vx::scope(), 0);
    const int n = vx::simsweeps();
    ASSERT_GT(n, 3);
    ASSERT_TRUE(vx::writerwaitheld(1));
    EXPECT_FALSE(fs::exists("last.sr")) << "the session before its sync";
    vx::writerstall(vx::safestep::none);
    ASSERT_TRUE(vx::recordflush());
    zipentries z = readzip(vxtest::readfile("last.sr"));
    const std::string meta = z.get("metadata");
    EXPECT_NE(meta.find("# vellox sweep " + std::to_string(n) + "\n"), std::string::npos) << meta;
    const std::vector<float> v = floats(z.get("analog-1-1-1"));
    ASSERT_EQ(v.size(), 639u);
    for (int x = 0; x < 639; ++x)
        ASSERT_EQ(v[size_t(x)], float(vx::samplevolts(vx::buf[x], 6.0))) << "column " << x;
    EXPECT_EQ(vx::ledgermissed(vx::recordledger()), 0);
    EXPECT_EQ(wd.names(), std::vector<std::string>{"last.sr"});
}

// The way out waits for the writer a few seconds at most: with the disk
// held for good it gives up, says so, and the sweeps it had not written are
// told as not recorded; no file stands half written at its name.
TEST_F(Recorder, WayOutGivesUpOnADiskThatStaysStalled) {
    std::string err;
    ASSERT_TRUE(vx::recordsetup("s-%d.csv", &err)) << err;
    vx::setwriterbound(50000);
    vx::writerstall(vx::safestep::flush);
    sweepfixture f = knownsweep(1, 0x10, 6.0);
    for (int k = 0; k < 3; ++k) vx::recordsweep(&f.r);
    ASSERT_TRUE(vx::writerwaitheld(1));
    testing::internal::CaptureStderr();
    vx::writerfinish();
    vx::recordreport();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vellox: gave up waiting for the disk after 0.05 s: the files it had not taken are "
              "not written\n"
              "vellox: VELLOX_RECORD: 3 sweeps were not recorded: the disk did not keep up\n");
    for (const auto& name : wd.names()) EXPECT_EQ(name[0], '.') << name << " before its sync";
    vx::writerstall(vx::safestep::none);
    vxtest::fresh();  // the writer finishes the sweep it held
}

}  // namespace
