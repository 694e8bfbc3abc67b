// SPDX-License-Identifier: GPL-3.0-or-later
// The measurements written with the data: every value of a sweep in the
// comments of the recorder's CSV file and in a sigrok session's metadata,
// and the trend file (VELLOX_TREND): its targets, its header and rows, the
// file kept open and appended to, its failures, and the scope handing it
// every completed sweep.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "display/scope.h"
#include "display/sweep.h"
#include "link/capture.h"
#include "measure/measure.h"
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
#include "tests/support/workdir.h"

namespace fs = std::filesystem;

namespace {

constexpr int anykey = 0x3920;  // space
constexpr int xkey = 0x2D78;    // 'x'

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t a = 0;
    while (a < text.size()) {
        size_t b = text.find("\n", a);
        if (b == std::string::npos) {
            out.push_back(text.substr(a) + "<no LF>");
            break;
        }
        out.push_back(text.substr(a, b - a));
        a = b + 1;
    }
    return out;
}

// A sweep with measurements given by hand: two of channel 1's values, one
// of them not measured, and the rest of the columns of two channels empty.
struct handsweep {
    uint8_t samples[640] = {};
    vx::recordvalue values[4] = {{"ch1_vpp_V", 7.96875, true, false},
                                 {"ch1_freq_Hz", 0, false, false},
                                 {"ch2_vpp_V", 0, false, false},
                                 {"delay_s", 0, false, false}};
    vx::sweeprecord r{};
    handsweep() {
        r.samples = samples;
        r.n = 639;
        r.period = 100;
        r.channels = 1;
        r.rangecode = 0x10;
        r.fullscale = 6;
        r.values = values;
        r.nvalues = 2;
        r.allvalues = 4;
    }
};

// ---- in the recorder's files ------------------------------------------------------

// The "metadata" entry of the session of a sweep.
void metadata(const vx::sweeprecord* r, int64_t when, std::string* meta) {
    std::string bytes, err;
    ASSERT_TRUE(vx::sweepsr(r, when, &bytes, &err)) << err;
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze);
    zip_t* z = src ? zip_open_from_source(src, ZIP_RDONLY, &ze) : nullptr;
    zip_error_fini(&ze);
    ASSERT_NE(z, nullptr);
    zip_stat_t st;
    ASSERT_EQ(zip_stat(z, "metadata", 0, &st), 0);
    meta->assign(size_t(st.size), '\0');
    zip_file_t* f = zip_fopen(z, "metadata", 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(zip_fread(f, meta->data(), st.size), zip_int64_t(st.size));
    zip_fclose(f);
    zip_close(z);
}

TEST(MeasuresInTheSweepFiles, EveryValueOfTheSweepsChannelsInTheComments) {
    handsweep h;
    // 2026-01-02T03:04:05.678Z, microseconds since the epoch.
    const int64_t when = int64_t{1767323045678000};
    static char out[64 * 1024];
    size_t n = vx::sweepcsv(&h.r, when, out, sizeof out);
    ASSERT_GT(n, 0u);
    const std::vector<std::string> csv = lines(std::string(out, n));
    const std::vector<std::string> want = {
        "# measured ch1_vpp_V: 7.96875",
        "# measured ch1_freq_Hz: --",
    };
    auto at = std::find(csv.begin(), csv.end(), want[0]);
    ASSERT_NE(at, csv.end());
    EXPECT_EQ(std::vector<std::string>(at, at + 2), want);
    // Channel 2's columns are not the sweep's: not in its comments.
    for (const auto& l : csv) {
        if (l.rfind("# ", 0) == 0) {
            EXPECT_EQ(l.find("ch2_"), std::string::npos) << l;
        }
    }
    // Still comments after the header, the rows after them.
    EXPECT_EQ(at > csv.begin() && at[2].rfind("# ", 0) != 0, true) << at[2];

    // A session's metadata has them as comments too, one a line.
    std::string meta;
    ASSERT_NO_FATAL_FAILURE(metadata(&h.r, when, &meta));
    EXPECT_NE(meta.find("\n# measured ch1_vpp_V: 7.96875\n# measured ch1_freq_Hz: --\n"),
              std::string::npos)
        << meta;
    EXPECT_LT(meta.find("# measured ch1_vpp_V"), meta.find("[device 1]"));

    // A sweep without measurements has no such lines.
    h.r.nvalues = 0;
    n = vx::sweepcsv(&h.r, when, out, sizeof out);
    EXPECT_EQ(std::string(out, n).find("measured"), std::string::npos);
}

// The names of the measurements as every file gives them, compared whole
// with the one list below: the comment lines of the CSV file and of the
// session's metadata (one "measured NAME: VALUE" a value of the sweep's
// channels), the keys of the JSON line's "measurements", and the trend
// file's header (every column whatever the channels). A name in the wrong
// column mislabels a value in every file.
TEST(MeasuresInTheSweepFiles, ColumnNamesOfEveryFileAsWritten) {
    const std::string all =
        "ch1_max_V,ch1_min_V,ch1_vpp_V,ch1_top_V,ch1_base_V,ch1_amp_V,ch1_overshoot_pct,"
        "ch1_preshoot_pct,ch1_mean_V,ch1_rms_V,ch1_acrms_V,ch1_period_s,ch1_freq_Hz,"
        "ch1_pwidth_s,ch1_nwidth_s,ch1_duty_pct,ch1_rise_s,ch1_fall_s,ch1_overrange,ch1_cycles,"
        "ch2_max_V,ch2_min_V,ch2_vpp_V,ch2_top_V,ch2_base_V,ch2_amp_V,ch2_overshoot_pct,"
        "ch2_preshoot_pct,ch2_mean_V,ch2_rms_V,ch2_acrms_V,ch2_period_s,ch2_freq_Hz,"
        "ch2_pwidth_s,ch2_nwidth_s,ch2_duty_pct,ch2_rise_s,ch2_fall_s,ch2_overrange,ch2_cycles,"
        "delay_s,phase_deg,ch1_rise_bound,ch1_fall_bound,ch2_rise_bound,ch2_fall_bound,"
        "delay_resolution_s";
    // One channel's: channel 1's columns wherever they stand.
    const std::string one = all.substr(0, all.find(",ch2_")) + ",ch1_rise_bound,ch1_fall_bound";
    // The names, in order, of the lines of text that begin with prefix, each
    // up to the first of the characters in end.
    auto names = [](const std::string& text, const std::string& prefix, const char* end) {
        std::string list;
        for (size_t at = text.find(prefix); at != std::string::npos;
             at = text.find(prefix, at + 1)) {
            const size_t from = at + prefix.size();
            list +=
                (list.empty() ? "" : ",") + text.substr(from, text.find_first_of(end, from) - from);
        }
        return list;
    };
    const int64_t when = int64_t{1767323045678000};
    static char out[64 * 1024];
    for (int channels : {1, 2}) {
        SCOPED_TRACE(std::to_string(channels) + " channel(s)");
        vxtest::fresh();
        vx::channels = static_cast<int16_t>(channels - 1);
        vx::period = 100;
        vx::voltrange = 6;
        for (int x = 0; x < 640; ++x) vx::buf[x] = static_cast<uint8_t>(x % 80 < 40 ? 180 : 70);
        vx::sweeprecord r{};
        vx::fillsweeprecord(&r);
        const std::string want = channels == 2 ? all : one;

        size_t n = vx::sweepcsv(&r, when, out, sizeof out);
        ASSERT_GT(n, 0u);
        EXPECT_EQ(names(std::string(out, n), "\n# measured ", ":"), want) << "CSV comments";

        std::string meta;
        ASSERT_NO_FATAL_FAILURE(metadata(&r, when, &meta));
        EXPECT_EQ(names(meta, "\n# measured ", ":"), want) << "session metadata";

        n = vx::sweepjson(&r, when, out, sizeof out);
        ASSERT_GT(n, 0u);
        const std::string json(out, n);
        const std::string object = "\"measurements\":{";
        const size_t from = json.find(object);
        ASSERT_NE(from, std::string::npos) << json;
        // Each key after a comma, as "NAME":value.
        const std::string keys =
            "," + json.substr(from + object.size(), json.find('}', from) - from - object.size());
        EXPECT_EQ(names(keys, ",\"", "\""), want) << "JSON keys";

        n = vx::trendheader(&r, out, sizeof out);
        EXPECT_EQ(std::string(out, n), "time,elapsed_s," + all + "\n") << "trend header";
    }
}

// ---- the trend file ----------------------------------------------------------------

class Trend : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::fresh();
        ASSERT_NO_FATAL_FAILURE(wd.enter("vellox-trend"));
    }
    void TearDown() override {
        vx::resettrend();
        vx::safefailat(vx::safestep::none);
        for (const auto& n : wd.names()) fs::remove_all(wd.path + "/" + n);
        wd.leave();
    }
    vxtest::workdir wd;
};

const std::string trendline = "time,elapsed_s,ch1_vpp_V,ch1_freq_Hz,ch2_vpp_V,delay_s";

TEST_F(Trend, TargetsCheckedAtStart) {
    ASSERT_EQ(mkdir("sub", 0755), 0);
    ASSERT_EQ(mkdir("dir.csv", 0755), 0);
    ASSERT_EQ(mkfifo("fifo.csv", 0644), 0);
    ASSERT_EQ(symlink("elsewhere.csv", "link.csv"), 0);
    vxtest::writefile("plain", "x");
    vxtest::writefile("old.csv", trendline + "\r\n2026-01-02T03:04:05.678Z,0,1,2,,\r\n");
    vxtest::writefile("notes.csv", "a,b\r\n1,2\r\n");
    vxtest::writefile("empty.csv", "");
    vxtest::writefile("short.csv", "time,");
    vxtest::writefile("readonly.csv", trendline + "\r\n");
    ASSERT_EQ(chmod("readonly.csv", 0444), 0);
    struct targetcase {
        const char* target;
        const char* error;  // nullptr: accepted; else a part of the message
    };
    const targetcase cases[] = {
        {"t.csv", nullptr},
        {"T.CSV", nullptr},
        {"sub/t.csv", nullptr},
        {"old.csv", nullptr},  // a trend file of vellox is replaced
        {"notes.csv", "notes.csv is not a trend file of vellox measurements"},
        // An empty file holds nothing to lose.
        {"empty.csv", nullptr},
        {"short.csv", "is not a trend file"},
        {"t.txt", "ends in .csv"},
        {"t-%d.csv", nullptr},  // no counter: the name as it stands
        {"t", "ends in .csv"},
        {"missing/t.csv", "missing/t.csv: its directory missing cannot be reached"},
        {"plain/t.csv", "plain/t.csv: Not a directory"},
        {"readonly.csv", "readonly.csv is a read-only file"},
        {"dir.csv", "dir.csv is a directory, not a regular file"},
        {"fifo.csv", "fifo.csv is a FIFO, not a regular file"},
        {"link.csv", "link.csv is a symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        std::string err;
        const bool ok = vx::trendsetup(c.target, &err);
        if (c.error == nullptr) {
            EXPECT_TRUE(ok) << err;
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(err.rfind("VELLOX_TREND: ", 0), 0u) << err;
            EXPECT_NE(err.find(c.error), std::string::npos) << err;
        }
    }
    std::string err;
    EXPECT_FALSE(vx::trendsetup(std::string(5000, 'a').append(".csv").c_str(), &err));
    EXPECT_EQ(err, "VELLOX_TREND: the file name is too long");
    EXPECT_TRUE(vx::trendsetup(nullptr, &err));
    EXPECT_TRUE(vx::trendsetup("", &err));
    // Setting up writes nothing; a refused target is left as it was.
    EXPECT_FALSE(fs::exists("t.csv"));
    EXPECT_EQ(vxtest::readfile("notes.csv"), "a,b\r\n1,2\r\n");
    EXPECT_EQ(vxtest::readfile("empty.csv"), "");
}

// No file of the recorder's is the trend's too, however either is spelt:
// the recorder replaces its files whole at every sweep. The names are
// compared as the system resolves them, and a counter's every name counts.
TEST_F(Trend, NeverAFileTheRecorderWrites) {
    ASSERT_EQ(mkdir("sub", 0755), 0);
    ASSERT_EQ(symlink("sub", "link"), 0);
    vxtest::writefile("h.csv", "");
    ASSERT_EQ(link("h.csv", "hard.csv"), 0);
    struct paircase {
        const char* record;
        const char* trend;
        bool refused;
    };
    const paircase cases[] = {
        {"same.csv", "same.csv", true},
        {"t.csv", "./t.csv", true},
        {"sub/t.csv", "sub/../sub/t.csv", true},
        {"link/t.csv", "sub/t.csv", true},
        {"h.csv", "hard.csv", true},  // one file, two names
        {"rec%d.csv", "rec3.csv", true},
        {"rec%d.csv", "./rec12.csv", true},
        {"sub/rec%d.csv", "link/rec7.csv", true},
        {"rec%03d.csv", "rec003.csv", true},
        {"rec%03d.csv", "rec1000.csv", true},
        {"a.csv", "b.csv", false},
        {"t.csv", "sub/t.csv", false},
        {"rec%d.csv", "rec03.csv", false},  // %d never writes a leading zero
        {"rec%03d.csv", "rec3.csv", false},
        {"rec%d.csv", "rec.csv", false},
        {"rec%d.csv", "sub/rec3.csv", false},
        {"rec%d.sr", "rec3.csv", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.record << " and " << c.trend);
        std::string err;
        ASSERT_TRUE(vx::recordsetup(c.record, &err)) << err;
        const bool ok = vx::trendsetup(c.trend, &err);
        EXPECT_EQ(ok, !c.refused) << err;
        if (c.refused) {
            EXPECT_EQ(err, std::string("VELLOX_TREND: \"") + c.trend +
                               "\" is a file VELLOX_RECORD writes; give each its own");
        }
        vx::resettrend();
        vx::resetrecord();
    }
    unlink("hard.csv");
    unlink("h.csv");
    unlink("link");
    rmdir("sub");
}

TEST_F(Trend, HeaderAndRowAsWritten) {
    handsweep h;
    char out[512];
    size_t n = vx::trendheader(&h.r, out, sizeof out);
    EXPECT_EQ(std::string(out, n), trendline + "\n");
    struct rowcase {
        uint64_t us;
        const char* elapsed;
    };
    const rowcase rows[] = {
        {0, "0"}, {250000, "0.25"}, {3600000125, "3600.000125"}, {1, "0.000001"}};
    for (const rowcase& c : rows) {
        n = vx::trendrow(&h.r, "2026-01-02T03:04:05.678Z", c.us, out, sizeof out);
        EXPECT_EQ(std::string(out, n),
                  std::string("2026-01-02T03:04:05.678Z,") + c.elapsed + ",7.96875,,,\n");
    }
    // Too small a buffer writes nothing; so does a sweep without columns.
    EXPECT_EQ(vx::trendrow(&h.r, "2026-01-02T03:04:05.678Z", 0, out, 30), 0u);
    EXPECT_EQ(vx::trendheader(&h.r, out, 20), 0u);
    h.r.allvalues = 0;
    EXPECT_EQ(vx::trendheader(&h.r, out, sizeof out), 0u);
}

// The rows of two-channel sweeps: each fillsweeprecord's fields, in the order of
// the header, which holds every column whatever the channels.
TEST_F(Trend, OneRowASweepAppendedToTheFileKeptOpen) {
    vxtest::writefile("t.csv", trendline + "\r\nan,old,row\r\n");
    std::string err;
    ASSERT_TRUE(vx::trendsetup("t.csv", &err)) << err;
    vx::usevirtualclock(true);
    handsweep h;
    vx::trendsweep(&h.r);
    ASSERT_TRUE(vx::trendflush());
    struct stat first {};
    ASSERT_EQ(stat("t.csv", &first), 0);
    vx::advanceus(250000);
    h.values[0].v = 8;
    vx::trendsweep(&h.r);
    vx::advanceus(1000000);
    h.values[1] = {"ch1_freq_Hz", 50, true, false};
    h.r.channels = 2;
    vx::trendsweep(&h.r);
    ASSERT_TRUE(vx::trendflush());
    const std::vector<std::string> got = lines(vxtest::readfile("t.csv"));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], trendline);
    const char* want[] = {",0,7.96875,,,", ",0.25,8,,,", ",1.25,8,50,,"};
    for (int k = 0; k < 3; ++k) {
        const std::string& row = got[size_t(k + 1)];
        EXPECT_EQ(vxtest::csvfields(row).size(), 6u) << row;
        // The time: ISO 8601 in UTC to the microsecond.
        const size_t comma = row.find(',');
        EXPECT_EQ(comma, 27u) << row;
        EXPECT_EQ(row.substr(0, comma).find_first_not_of("0123456789-T:.Z"), std::string::npos)
            << row;
        EXPECT_EQ(row.substr(comma), want[k]) << row;
    }
    // The same file the whole time: made once, then appended to.
    struct stat last {};
    ASSERT_EQ(stat("t.csv", &last), 0);
    EXPECT_EQ(first.st_ino, last.st_ino);
    EXPECT_EQ(vx::ledgerfirst(vx::trendledger()), nullptr);
    EXPECT_EQ(wd.names(), std::vector<std::string>{"t.csv"});  // no temporary file left
    testing::internal::CaptureStderr();
    vx::trendreport();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A disk that fills up under a row: the part of the row that went in is cut
// off again, so the file holds whole rows only, and the failure is told
// once with the count; rows go on once there is room again. The process's
// file size limit stands for the full disk (EFBIG instead of ENOSPC, with
// the same part written first).
TEST_F(Trend, RowCutShortIsTakenOffAndToldOnce) {
    std::string err;
    ASSERT_TRUE(vx::trendsetup("t.csv", &err)) << err;
    handsweep h;
    vx::trendsweep(&h.r);
    vx::trendsweep(&h.r);
    ASSERT_TRUE(vx::trendflush());
    const std::string two = vxtest::readfile("t.csv");
    ASSERT_EQ(lines(two).size(), 3u);
    rlimit was{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old), 0);
    rlimit small = was;
    small.rlim_cur = rlim_t(two.size() + 10);  // ten bytes of the next row
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    vx::trendsweep(&h.r);
    vx::trendsweep(&h.r);
    vx::trendflush();  // the rows written under the limit, on the writer's thread
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &was), 0);
    ASSERT_EQ(sigaction(SIGXFSZ, &old, nullptr), 0);
    EXPECT_EQ(vxtest::readfile("t.csv"), two);
    vx::trendsweep(&h.r);
    ASSERT_TRUE(vx::trendflush());
    EXPECT_EQ(lines(vxtest::readfile("t.csv")).size(), 4u);
    EXPECT_EQ(vx::ledgercount(vx::trendledger()), 2);
    ASSERT_NE(vx::ledgerfirst(vx::trendledger()), nullptr);
    EXPECT_EQ(std::string(vx::ledgerfirst(vx::trendledger())),
              "cannot write t.csv: write failed (File too large)");
    testing::internal::CaptureStderr();
    vx::trendreport();
    vx::trendreport();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vellox: VELLOX_TREND: cannot write t.csv: write failed (File too large) (2 rows not "
              "written in all)\n");
}

// The file is made with its header at the first sweep as every file of the
// recorder is: a step that fails leaves the old trend file as it was and
// makes nothing; the next sweep tries again. A file put there meanwhile that
// is not a trend file is never replaced.
TEST_F(Trend, FileMadeAtTheFirstSweepAsTheRecorderMakesIts) {
    const std::string old = trendline + "\r\nan,old,row\r\n";
    vxtest::writefile("t.csv", old);
    std::string err;
    ASSERT_TRUE(vx::trendsetup("t.csv", &err)) << err;
    handsweep h;
    vx::safefailat(vx::safestep::write);
    vx::trendsweep(&h.r);
    vx::trendflush();  // the seam holds until the writer is done
    vx::safefailat(vx::safestep::none);
    EXPECT_EQ(vxtest::readfile("t.csv"), old);
    EXPECT_EQ(wd.names(), std::vector<std::string>{"t.csv"});
    ASSERT_NE(vx::ledgerfirst(vx::trendledger()), nullptr);
    EXPECT_EQ(std::string(vx::ledgerfirst(vx::trendledger())),
              "cannot write t.csv: write failed (No space left on device)");
    vx::trendsweep(&h.r);
    ASSERT_TRUE(vx::trendflush());
    EXPECT_EQ(lines(vxtest::readfile("t.csv")).size(), 2u);
    EXPECT_EQ(vx::ledgercount(vx::trendledger()), 1);

    ASSERT_TRUE(vx::trendsetup("u.csv", &err)) << err;
    vxtest::writefile("u.csv", "a,b\r\n");
    vx::trendsweep(&h.r);
    ASSERT_TRUE(vx::trendflush());
    EXPECT_EQ(vxtest::readfile("u.csv"), "a,b\r\n");
    ASSERT_NE(vx::ledgerfirst(vx::trendledger()), nullptr);
    EXPECT_EQ(std::string(vx::ledgerfirst(vx::trendledger())),
              "cannot write u.csv: it is not a trend file of vellox measurements (only such a file "
              "is replaced)");
}

TEST(TrendFile, HoldsTrendOnlyWhatBeginsAsOne) {
    char name[] = "/tmp/vellox-holds-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::pair<const char*, bool> cases[] = {
        {"time,elapsed_s,ch1_max_V,ch1_min_V\r\n", true},
        {"time,elapsed_s,ch1_max_V\n", true},
        {"time,elapsed_s,ch1_", true},
        {"time,elapsed_s,ch2_max_V\r\n", false},
        {"time,elapsed,ch1_max_V\r\n", false},
        {"# vellox sweep\r\n", false},
        {"", false},
    };
    for (const auto& [text, want] : cases) {
        ASSERT_EQ(ftruncate(fd, 0), 0);
        ASSERT_EQ(pwrite(fd, text, std::strlen(text), 0), ssize_t(std::strlen(text)));
        EXPECT_EQ(vx::istrendfile(fd), want) << text;
    }
    close(fd);
    unlink(name);
}

// ---- the scope hands over its sweeps --------------------------------------------

class TrendScope : public Trend {
protected:
    void TearDown() override {
        vx::resetgraph();
        vx::setportdev(nullptr);
        Trend::TearDown();
    }
    void sim(const std::string& words) {
        std::string err;
        ASSERT_TRUE(vx::simconfigure(words.c_str(), &err)) << words << ": " << err;
    }
};

// Every completed sweep is a row, with the fields of that sweep (the last
// row is the last sweep measured), channel 2's columns empty with one
// channel; a search the key ends adds none.
TEST_F(TrendScope, EveryCompletedSweepARow) {
    std::string err;
    ASSERT_TRUE(vx::trendsetup("t.csv", &err)) << err;
    sim("clock=virtual range=2.4/12@3 ch1=sine:50:1");
    vx::smode = 2;
    vx::triglevel = 0.5f;
    vx::pushkey(anykey);
    vx::pushkeyat(vx::nowus() + 3000000, xkey);
    ASSERT_EQ(vx::scope(), 0);
    ASSERT_EQ(vx::endedbykey, 1);
    const int sweeps = vx::simsweeps();
    ASSERT_EQ(sweeps, 4);  // three triggered, then the search the key ends
    ASSERT_TRUE(vx::trendflush());
    const std::vector<std::string> got = lines(vxtest::readfile("t.csv"));
    ASSERT_EQ(got.size(), size_t(1 + sweeps - 1));
    const std::vector<std::string> head = vxtest::csvfields(got[0]);
    ASSERT_EQ(head.size(), size_t(2 + 2 * (vx::mchannelvalues + 2) + 2 + 5));
    EXPECT_EQ(head[2], "ch1_max_V");
    EXPECT_EQ(head[2 + vx::mchannelvalues], "ch1_overrange");
    EXPECT_EQ(head[3 + vx::mchannelvalues], "ch1_cycles");
    EXPECT_EQ(head[4 + vx::mchannelvalues], "ch2_max_V");
    EXPECT_EQ(head[4 + 2 * vx::mchannelvalues + 3], "phase_deg");
    EXPECT_EQ(head.back(), "delay_resolution_s");
    // The last row is the last sweep measured, the third: every value of
    // it under its column's name.
    const std::vector<std::string> last = vxtest::csvfields(got.back());
    ASSERT_EQ(last.size(), head.size());
    for (int i = 0; i < vx::measurecolumns; ++i) {
        char name[40], value[40];
        vx::measurecolumnname(i, name, sizeof name);
        vx::measurecolumnnumber(vx::sweepmeasurements(), i, value, sizeof value);
        auto at = std::find(head.begin(), head.end(), name);
        ASSERT_NE(at, head.end()) << name;
        EXPECT_EQ(last[size_t(at - head.begin())], value) << name;
    }
    EXPECT_NEAR(std::strtod(last[2 + vx::mfreq].c_str(), nullptr), 50, 0.25) << "a 50 Hz sine";
    EXPECT_EQ(last[2 + vx::mchannelvalues], "0") << "not over range";
    // 3.2 cycles of 50 Hz in the 63.9 ms of the sweep: two or three whole
    // ones between the first crossing and the last in its direction.
    const int cycles = std::atoi(last[3 + vx::mchannelvalues].c_str());
    EXPECT_TRUE(cycles == 2 || cycles == 3) << cycles;
    EXPECT_EQ(last[4 + vx::mchannelvalues], "") << "no channel 2";
    // The seconds since the first row are those between the rows' times:
    // both the times of the sweeps' first samples, to the microsecond.
    auto wallus = [](const std::string& iso) {
        std::tm t{};
        const char* rest = strptime(iso.c_str(), "%Y-%m-%dT%H:%M:%S", &t);
        EXPECT_NE(rest, nullptr) << iso;
        return (int64_t(timegm(&t)) * 1000000 + std::atol(rest + 1));
    };
    const std::vector<std::string> first = vxtest::csvfields(got[1]);
    for (size_t k = 1; k < got.size(); ++k) {
        const std::vector<std::string> row = vxtest::csvfields(got[k]);
        const int64_t apart = wallus(row[0]) - wallus(first[0]);
        EXPECT_EQ(std::llround(std::strtod(row[1].c_str(), nullptr) * 1e6), apart) << got[k];
    }
}

// A disk that holds every write: the scope sweeps on, the rows it hands
// over wait in the writer's sixteen slots and the rest are counted; the old
// trend file stays as it was meanwhile. Released, the rows come whole and
// in order, the first sixteen sweeps', and the missed ones are told.
TEST_F(TrendScope, RowsInOrderWhileTheDiskStalls) {
    const std::string old = trendline + "\r\nan,old,row\r\n";
    vxtest::writefile("t.csv", old);
    std::string err;
    ASSERT_TRUE(vx::trendsetup("t.csv", &err)) << err;
    sim("clock=virtual range=2.4 ch1=sine:50:1");
    vx::writerstall(vx::safestep::write);
    vx::pushkey(anykey);
    vx::pushkeyat(vx::nowus() + 6000000, xkey);
    ASSERT_EQ(vx::scope(), 0);
    const int n = vx::simsweeps();
    ASSERT_GT(n, 17);
    ASSERT_TRUE(vx::writerwaitheld(1));
    EXPECT_EQ(vxtest::readfile("t.csv"), old);
    vx::writerstall(vx::safestep::none);
    ASSERT_TRUE(vx::trendflush());
    const std::string text = vxtest::readfile("t.csv");
    ASSERT_EQ(text.substr(text.size() - 1), "\n");
    const std::vector<std::string> got = lines(text);
    ASSERT_EQ(got.size(), 17u);
    double last = -1;
    for (size_t k = 1; k < got.size(); ++k) {
        const std::vector<std::string> f = vxtest::csvfields(got[k]);
        ASSERT_EQ(f.size(), vxtest::csvfields(got[0]).size()) << got[k];
        const double elapsed = std::strtod(f[1].c_str(), nullptr);
        EXPECT_GT(elapsed, last) << got[k];
        last = elapsed;
    }
    EXPECT_EQ(vx::ledgermissed(vx::trendledger()), n - 16);
    testing::internal::CaptureStderr();
    vx::trendreport();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vellox: VELLOX_TREND: " + std::to_string(n - 16) +
                  " rows were not written: the disk did not keep up\n");
}

}  // namespace
