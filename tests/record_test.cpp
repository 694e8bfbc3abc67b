// SPDX-License-Identifier: GPL-3.0-or-later
// The sweep recorder: its targets, the CSV and sigrok files it writes (read
// back here with a CSV splitter of the test's own and with libzip), its
// failures, and the scope handing it every completed sweep.
#include "platform/record/record.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <bit>
#include <clocale>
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
#include "platform/files/safefile.h"
#include "platform/files/writer.h"
#include "platform/graphics/graph.h"
#include "platform/process/clock.h"
#include "platform/record/stream.h"
#include "platform/record/zipfile.h"
#include "platform/unit/port.h"
#include "platform/unit/sim.h"
#include "settings/settings.h"
#include "tests/support/fresh.h"
#include "tests/support/scripted.h"
#include "tests/support/workdir.h"

namespace fs = std::filesystem;

namespace {

constexpr int anykey = 0x3920;  // space
constexpr int xkey = 0x2D78;    // 'x'

// ---- reading the files back ----------------------------------------------

struct csvfile {
    std::vector<std::string> comments;  // without "# "
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    bool crlf = true;  // every line ended with CR LF
};

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> f;
    size_t a = 0;
    for (;;) {
        size_t b = line.find(',', a);
        f.push_back(line.substr(a, b == std::string::npos ? std::string::npos : b - a));
        if (b == std::string::npos) return f;
        a = b + 1;
    }
}

csvfile parsecsv(const std::string& text) {
    csvfile c;
    size_t a = 0;
    while (a < text.size()) {
        size_t b = text.find('\n', a);
        if (b == std::string::npos) b = text.size();
        std::string line = text.substr(a, b - a);
        a = b + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        else c.crlf = false;
        if (line.rfind("# ", 0) == 0) c.comments.push_back(line.substr(2));
        else if (c.header.empty()) c.header = split(line);
        else c.rows.push_back(split(line));
    }
    return c;
}

// The comment that starts with key, without it; "" when there is none.
std::string comment(const csvfile& c, const std::string& key) {
    for (const auto& s : c.comments)
        if (s.rfind(key, 0) == 0) return s.substr(key.size());
    return "";
}

struct zipentries {
    std::vector<std::string> names;
    std::vector<std::string> bodies;
    std::string get(const std::string& n) const {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == n) return bodies[i];
        return "";
    }
    bool has(const std::string& n) const {
        for (const auto& x : names)
            if (x == n) return true;
        return false;
    }
};

zipentries readzip(const std::string& bytes) {
    zipentries z;
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze);
    zip_t* a = src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &ze) : nullptr;
    zip_error_fini(&ze);
    if (a == nullptr) {
        if (src) zip_source_free(src);
        ADD_FAILURE() << "not a zip archive";
        return z;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(a, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(a, zip_uint64_t(i), 0, &st);
        std::string body(size_t(st.size), '\0');
        zip_file_t* f = zip_fopen_index(a, zip_uint64_t(i), 0);
        EXPECT_NE(f, nullptr);
        if (f) {
            EXPECT_EQ(zip_fread(f, body.data(), st.size), zip_int64_t(st.size));
            zip_fclose(f);
        }
        z.names.push_back(st.name);
        z.bodies.push_back(body);
    }
    zip_close(a);
    return z;
}

std::vector<float> floats(const std::string& le) {
    std::vector<float> v;
    for (size_t i = 0; i + 4 <= le.size(); i += 4) {
        const auto* p = reinterpret_cast<const unsigned char*>(le.data() + i);
        v.push_back(std::bit_cast<float>(uint32_t(p[0]) | uint32_t(p[1]) << 8 |
                                         uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24));
    }
    return v;
}

// ---- a sweep of known samples --------------------------------------------

struct fixture {
    uint8_t samples[640];
    vx::sweeprecord r;
};

// Every sample value 0..255 occurs, at a spacing that keeps channel 1 and
// channel 2 apart.
fixture sweep(int channels, int rangecode, double fullscale, int period = 100) {
    fixture f{};
    for (int x = 0; x < 640; ++x) f.samples[x] = uint8_t((x * 7 + (x & 1) * 100) & 255);
    f.r = vx::sweeprecord{f.samples, 640, period, channels, rangecode, fullscale, 2,       0.5,
                          1,         4,   true,   318,      0,         3,         nullptr, 0};
    return f;
}

// 2026-01-02T03:04:05.678901Z, in microseconds since the epoch.
constexpr int64_t when = 1767323045678901;

std::string csvof(const vx::sweeprecord& r) {
    static char out[96 * 1024];
    size_t n = vx::sweepcsv(&r, when, out, sizeof out);
    EXPECT_GT(n, 0u);
    return std::string(out, n);
}

// What row k of a sweep holds, as the files give every sample at its own
// time: the channel taken then and each channel's newest sample (-1: none).
struct rowwant {
    int channel, ch1, ch2;
};
rowwant rowof(const fixture& f, int k) {
    if (f.r.channels == 1) return {1, f.samples[k], -1};
    const int ch2 = (k & 1) ? f.samples[k] : k > 0 ? f.samples[k - 1] : f.samples[1];
    return {(k & 1) + 1, f.samples[k & ~1], ch2};
}

const std::vector<std::string> header = {"sweep",   "time_s", "channel", "ch1_V",
                                         "ch1_raw", "ch2_V",  "ch2_raw"};

// ---- targets ---------------------------------------------------------------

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
    fixture f = sweep(1, 0x10, 6.0);
    vxtest::writefile("old.csv", csvof(f.r));
    std::string session, why;
    ASSERT_TRUE(vx::sweepsr(&f.r, when, &session, &why)) << why;
    vxtest::writefile("old.sr", session);
    // A file of the layout before this one is the recorder's too.
    vxtest::writefile("older.csv", "# vellox sweep\r\n# time: 2026-01-02T03:04:05.678Z\r\n");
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
        {"empty.csv", "empty.csv is not a CSV file of vellox sweeps"},
        {"table.sr", "table.sr is not a sigrok session"},
        {"other.sr", "other.sr is not a sigrok session"},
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
    fixture a = sweep(1, 0x10, 6.0);
    ASSERT_TRUE(vx::recordsetup("run-%02d.csv", &err)) << err;
    for (int i = 0; i < 3; ++i) vx::recordsweep(&a.r);
    ASSERT_TRUE(vx::recordflush());
    std::vector<std::string> first;
    for (const char* n : {"run-01.csv", "run-02.csv", "run-03.csv"})
        first.push_back(vxtest::readfile(n));
    // The next run, with other samples: its files follow the first run's.
    fixture b = sweep(2, 0x30, 12.0);
    ASSERT_TRUE(vx::recordsetup("run-%02d.csv", &err)) << err;
    for (int i = 0; i < 2; ++i) vx::recordsweep(&b.r);
    ASSERT_TRUE(vx::recordflush());
    EXPECT_EQ(vxtest::readfile("run-01.csv"), first[0]);
    EXPECT_EQ(vxtest::readfile("run-02.csv"), first[1]);
    EXPECT_EQ(vxtest::readfile("run-03.csv"), first[2]);
    csvfile c = parsecsv(vxtest::readfile("run-05.csv"));
    EXPECT_EQ(comment(c, "range: "), "12 V full scale (range code 0x30)");
    ASSERT_FALSE(c.rows.empty());
    EXPECT_EQ(c.rows[0][0], "5");  // the sweep's number is its file's
    EXPECT_EQ(wd.names().size(), 5u);
}

// ---- the CSV file ------------------------------------------------------------

struct rangecase {
    int code;
    double fullscale;
};
const rangecase ranges[] = {{0x30, 12.0}, {0x10, 6.0}, {0x20, 2.4}, {0x00, 2.4}};

TEST(RecorderCsv, ValuesOfEveryRangeAndChannelCount) {
    for (const auto& rg : ranges) {
        for (int channels : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "range 0x" << std::hex << rg.code << std::dec
                                            << " channels " << channels);
            fixture f = sweep(channels, rg.code, rg.fullscale);
            csvfile c = parsecsv(csvof(f.r));
            EXPECT_TRUE(c.crlf);
            // One layout for one and two channels, the header on the first
            // line so that every reader finds it there.
            EXPECT_EQ(c.header, header);
            EXPECT_EQ(csvof(f.r).rfind("sweep,time_s,", 0), 0u);
            ASSERT_EQ(c.rows.size(), 640u);
            for (int k = 0; k < 640; ++k) {
                const auto& row = c.rows[size_t(k)];
                ASSERT_EQ(row.size(), 7u) << "row " << k;
                EXPECT_EQ(row[0], "3");
                // Every row one sample period on: times are whole
                // microseconds, exactly.
                EXPECT_NEAR(std::strtod(row[1].c_str(), nullptr), k * 100e-6, 1e-12) << "row " << k;
                const rowwant w = rowof(f, k);
                EXPECT_EQ(row[2], std::to_string(w.channel)) << "row " << k;
                const int want[2] = {w.ch1, w.ch2};
                for (int ch = 0; ch < 2; ++ch) {
                    if (want[ch] < 0) {
                        EXPECT_EQ(row[size_t(3 + 2 * ch)], "nan") << "row " << k;
                        EXPECT_EQ(row[size_t(4 + 2 * ch)], "nan") << "row " << k;
                        continue;
                    }
                    EXPECT_EQ(row[size_t(4 + 2 * ch)], std::to_string(want[ch])) << "row " << k;
                    double v = std::strtod(row[size_t(3 + 2 * ch)].c_str(), nullptr);
                    EXPECT_NEAR(v, (want[ch] - 127) * rg.fullscale / 128, 5e-7) << "row " << k;
                }
            }
        }
    }
}

TEST(RecorderCsv, NumbersAsWritten) {
    // Spot figures as a reader sees them: no trailing zeros, no exponent.
    fixture f = sweep(1, 0x30, 12.0);
    f.samples[0] = 127;
    f.samples[1] = 255;
    f.samples[2] = 0;
    f.samples[3] = 128;
    csvfile c = parsecsv(csvof(f.r));
    ASSERT_GE(c.rows.size(), 4u);
    using row = std::vector<std::string>;
    EXPECT_EQ(c.rows[0], (row{"3", "0", "1", "0", "127", "nan", "nan"}));
    EXPECT_EQ(c.rows[1], (row{"3", "0.0001", "1", "12", "255", "nan", "nan"}));
    EXPECT_EQ(c.rows[2], (row{"3", "0.0002", "1", "-11.90625", "0", "nan", "nan"}));
    EXPECT_EQ(c.rows[3], (row{"3", "0.0003", "1", "0.09375", "128", "nan", "nan"}));
    f.r.fullscale = 2.4;
    c = parsecsv(csvof(f.r));
    EXPECT_EQ(c.rows[3][3], "0.01875");
    EXPECT_EQ(c.rows[2][3], "-2.38125");
    // Two channels: channel 2 (odd columns) held over channel 1's rows.
    f.r.channels = 2;
    c = parsecsv(csvof(f.r));
    // Row 0 holds channel 2's first sample too, before it was taken.
    EXPECT_EQ(c.rows[0], (row{"3", "0", "1", "0", "127", "2.4", "255"}));
    EXPECT_EQ(c.rows[1], (row{"3", "0.0001", "2", "0", "127", "2.4", "255"}));
    EXPECT_EQ(c.rows[2], (row{"3", "0.0002", "1", "-2.38125", "0", "2.4", "255"}));
    EXPECT_EQ(c.rows[3], (row{"3", "0.0003", "2", "-2.38125", "0", "0.01875", "128"}));
}

TEST(RecorderCsv, CommentsDescribeTheSweep) {
    struct trigcase {
        int channels;
        bool triggered;
        int column;
        const char* want;
    };
    // The trigger's row and its time, from the sweep's first sample and
    // on the wall clock.
    const trigcase cases[] = {
        {1, true, 318, "row 318 at 0.0318 s (2026-01-02T03:04:05.710701Z)"},
        {2, true, 318, "row 318 at 0.0318 s (2026-01-02T03:04:05.710701Z)"},
        {1, true, 558, "row 558 at 0.0558 s (2026-01-02T03:04:05.734701Z)"},
        {1, true, -2, "row -2 at -0.0002 s (before the first row; 2026-01-02T03:04:05.678701Z)"},
        {2, true, -2, "row -2 at -0.0002 s (before the first row; 2026-01-02T03:04:05.678701Z)"},
        {1, false, 318, "free run"},
        {2, false, 318, "free run"},
    };
    for (const auto& t : cases) {
        fixture f = sweep(t.channels, 0x10, 6.0);
        f.r.triggered = t.triggered;
        f.r.trigcolumn = t.column;
        csvfile c = parsecsv(csvof(f.r));
        EXPECT_EQ(comment(c, "trigger: "), t.want) << t.channels << " " << t.column;
    }
    fixture f = sweep(2, 0x10, 6.0, 267);
    f.r.mode = 1;
    f.r.triglevel = -1.25;
    f.r.slope = 0;
    f.r.trigpos = 7;
    const vx::recordvalue values[] = {{"ch1_vpp_V", 7.96875, true, false},
                                      {"ch1_freq_Hz", 50, false, false},
                                      {"ch1_max_V", 6, true, true}};
    f.r.values = values;
    f.r.nvalues = 3;
    csvfile c = parsecsv(csvof(f.r));
    EXPECT_EQ(c.comments[0], "vellox sweep 3");
    EXPECT_EQ(comment(c, "time: "), "2026-01-02T03:04:05.678901Z");
    EXPECT_EQ(comment(c, "sample period: "), "267 us");
    EXPECT_EQ(comment(c, "channels: "),
              "2 (taken in turn one sample period apart: ch1 in the even rows and ch2 in the odd "
              "ones; each channel's value stands until its next sample)");
    EXPECT_EQ(comment(c, "range: "), "6 V full scale (range code 0x10)");
    EXPECT_EQ(comment(c, "mode: "), "single");
    EXPECT_EQ(comment(c, "trigger level: "), "-1.25 V");
    EXPECT_EQ(comment(c, "trigger slope: "), "falling");
    EXPECT_EQ(comment(c, "trigger position: "), "7/8");
    EXPECT_EQ(comment(c, "measured ch1_vpp_V: "), "7.96875");
    EXPECT_EQ(comment(c, "measured ch1_freq_Hz: "), "--");
    EXPECT_EQ(comment(c, "measured ch1_max_V: "), "6 (over range)");
    f.r.channels = 1;
    EXPECT_EQ(comment(parsecsv(csvof(f.r)), "channels: "), "1 (ch2 not sampled: nan)");
    // No comment holds a comma: a reader that knows nothing of comments
    // still sees one field on each of those lines.
    for (const auto& s : c.comments) EXPECT_EQ(s.find(','), std::string::npos) << s;
}

TEST(RecorderCsv, PointWhateverTheLocale) {
    // A locale whose decimal separator is a comma, built here when the
    // system has none.
    char tmpl[] = "/tmp/vellox-locale-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const char* name = nullptr;
    for (const char* n : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, n) != nullptr) {
            name = n;
            break;
        }
    if (name == nullptr) {
        std::string cmd = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) {
            setenv("LOCPATH", dir.c_str(), 1);
            if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) name = "de_DE.UTF-8";
        }
    }
    if (name == nullptr) {
        fs::remove_all(dir);
        GTEST_SKIP() << "no locale with a decimal comma can be had here";
    }
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5");  // the locale is in force
    fixture f = sweep(2, 0x20, 2.4);
    csvfile c = parsecsv(csvof(f.r));
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    fs::remove_all(dir);
    ASSERT_EQ(c.rows.size(), 640u);
    for (const auto& row : c.rows) ASSERT_EQ(row.size(), 7u);
    EXPECT_NE(c.rows[2][3].find('.'), std::string::npos) << c.rows[2][3];
    EXPECT_EQ(comment(c, "trigger level: "), "0.5 V");
}

// ---- the sigrok session --------------------------------------------------------

TEST(RecorderSr, SessionAsLibsigrokReadsIt) {
    struct srcase {
        int channels;
        int period;
        int code;
        double fullscale;
        const char* rate;
    };
    // Two channels as one: the full sample rate, each channel's value
    // held over the other channel's slot.
    const srcase cases[] = {
        {1, 100, 0x10, 6.0, "samplerate=10 kHz"},
        {2, 100, 0x30, 12.0, "samplerate=10 kHz"},
        {1, 20, 0x00, 2.4, "samplerate=50 kHz"},
        {1, 267, 0x20, 2.4, "samplerate=3745 Hz"},  // 3745.3 Hz: whole hertz only
        {2, 267, 0x10, 6.0, "samplerate=3745 Hz"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << t.channels << " channels, period " << t.period);
        fixture f = sweep(t.channels, t.code, t.fullscale, t.period);
        std::string bytes, err;
        ASSERT_TRUE(vx::sweepsr(&f.r, when, &bytes, &err)) << err;
        zipentries z = readzip(bytes);
        EXPECT_EQ(z.get("version"), "2");
        std::string meta = z.get("metadata");
        EXPECT_EQ(meta.rfind("[global]\nsigrok version=", 0), 0u) << meta;
        EXPECT_NE(meta.find("\n[device 1]\n"), std::string::npos) << meta;
        EXPECT_NE(meta.find("\n" + std::string(t.rate) + "\n"), std::string::npos) << meta;
        EXPECT_NE(meta.find("\ntotal analog=" + std::to_string(t.channels) + "\n"),
                  std::string::npos)
            << meta;
        EXPECT_NE(meta.find("\nanalog1=CH1\n"), std::string::npos) << meta;
        EXPECT_EQ(meta.find("\nanalog2=CH2\n") != std::string::npos, t.channels == 2) << meta;
        EXPECT_EQ(z.has("analog-1-2-1"), t.channels == 2);
        EXPECT_EQ(z.names.size(), size_t(2 + t.channels));
        EXPECT_NE(meta.find("\n# time: 2026-01-02T03:04:05.678901Z\n"), std::string::npos) << meta;
        for (int ch = 0; ch < t.channels; ++ch) {
            std::vector<float> v = floats(z.get("analog-1-" + std::to_string(ch + 1) + "-1"));
            ASSERT_EQ(v.size(), 640u);
            for (size_t k = 0; k < v.size(); ++k) {
                const rowwant w = rowof(f, int(k));
                const int s = ch == 0 ? w.ch1 : w.ch2;
                ASSERT_EQ(v[k], float((s - 127) * t.fullscale / 128)) << "sample " << k;
            }
        }
    }
}

// ---- writing and failing -----------------------------------------------------

// ---- the sweep as a JSON line, and the time ------------------------------------

// The numbers of the JSON array after key (e.g. "\"raw\":[") that follows
// from, as written.
std::vector<std::string> jsonarray(const std::string& j, const std::string& key, size_t from = 0) {
    std::vector<std::string> v;
    size_t a = j.find(key, from);
    if (a == std::string::npos) return v;
    a += key.size();
    size_t b = j.find(']', a);
    if (b > a) v = split(j.substr(a, b - a));
    return v;
}

TEST(RecorderJson, LineOfASweep) {
    static char out[64 * 1024];
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        fixture f = sweep(channels, 0x30, 12.0);
        const vx::recordvalue values[] = {{"ch1_vpp_V", 7.5, true, false},
                                          {"ch1_freq_Hz", 3, false, false},
                                          {"ch1_max_V", 12, true, true}};
        f.r.values = values;
        f.r.nvalues = 3;
        size_t n = vx::sweepjson(&f.r, when, out, sizeof out);
        ASSERT_GT(n, 0u);
        const std::string j(out, n);
        EXPECT_EQ(j.find('\n'), n - 1);  // one line
        EXPECT_EQ(j.rfind("{\"sweep\":3,\"time\":\"2026-01-02T03:04:05.678901Z\",", 0), 0u) << j;
        EXPECT_NE(
            j.find("\"settings\":{\"period_us\":100,\"channels\":" + std::to_string(channels) +
                   ",\"mode\":\"normal\",\"level_V\":0.5,\"slope\":\"rising\","
                   "\"position\":4}"),
            std::string::npos)
            << j;
        EXPECT_NE(j.find("\"range_V\":12,\"range_code\":48,"), std::string::npos) << j;
        EXPECT_NE(j.find("\"trigger\":{\"row\":318,\"time_s\":0.0318,"
                         "\"time\":\"2026-01-02T03:04:05.710701Z\"}"),
                  std::string::npos)
            << j;
        EXPECT_NE(j.find("\"measurements\":{\"ch1_vpp_V\":7.5,\"ch1_freq_Hz\":null,"
                         "\"ch1_max_V\":12},\"over_range\":[\"ch1_max_V\"]}"),
                  std::string::npos)
            << j;
        // Each channel its own samples at their own times.
        const size_t c1 = j.find("\"ch1\":{\"time_s\":0,\"step_s\":" +
                                 std::string(channels == 2 ? "0.0002" : "0.0001"));
        ASSERT_NE(c1, std::string::npos) << j;
        auto raw1 = jsonarray(j, "\"raw\":[", c1);
        auto v1 = jsonarray(j, "\"V\":[", c1);
        ASSERT_EQ(raw1.size(), channels == 2 ? 320u : 640u);
        ASSERT_EQ(v1.size(), raw1.size());
        for (size_t k = 0; k < raw1.size(); ++k) {
            const int s = f.samples[k * size_t(channels)];
            EXPECT_EQ(raw1[k], std::to_string(s)) << k;
            EXPECT_NEAR(std::strtod(v1[k].c_str(), nullptr), (s - 127) * 12.0 / 128, 5e-7) << k;
        }
        const size_t c2 = j.find("\"ch2\":{\"time_s\":0.0001,\"step_s\":0.0002");
        EXPECT_EQ(c2 != std::string::npos, channels == 2) << j;
        if (c2 != std::string::npos) {
            auto raw2 = jsonarray(j, "\"raw\":[", c2);
            ASSERT_EQ(raw2.size(), 320u);
            for (size_t k = 0; k < raw2.size(); ++k)
                EXPECT_EQ(raw2[k], std::to_string(f.samples[2 * k + 1])) << k;
        }
        f.r.triggered = false;
        n = vx::sweepjson(&f.r, when, out, sizeof out);
        EXPECT_NE(std::string(out, n).find("\"trigger\":null,"), std::string::npos);
    }
}

TEST(RecorderTime, WallClockOfThePlatformClock) {
    struct isocase {
        int64_t us;
        const char* iso;
    };
    const isocase cases[] = {
        {when, "2026-01-02T03:04:05.678901Z"},
        {0, "1970-01-01T00:00:00.000000Z"},
        {-1, "1969-12-31T23:59:59.999999Z"},
        {951782400000000, "2000-02-29T00:00:00.000000Z"},
    };
    char iso[48];
    for (const auto& c : cases) {
        vx::recordiso(c.us, iso, sizeof iso);
        EXPECT_STREQ(iso, c.iso) << c.us;
    }
    // A time of the platform clock five seconds ago is five seconds before
    // the wall clock now: the wall clock is read once, at the first call,
    // which falls between the two readings here however long the machine
    // that runs the test keeps it from running.
    vxtest::fresh();
    auto wallnow = [] {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
    };
    vx::usevirtualclock(true);
    vx::advanceus(10000000);
    const int64_t before = wallnow();
    const int64_t then = vx::recordwallus(vx::nowus() - 5000000);
    const int64_t after = wallnow();
    EXPECT_GE(then + 5000000, before);
    EXPECT_LE(then + 5000000, after);
    EXPECT_EQ(vx::recordwallus(0), then + 5000000);  // 0 is now
    vx::usevirtualclock(false);
}

TEST_F(Recorder, EachSweepReplacesTheFileWhole) {
    std::string err;
    for (const char* name : {"last.csv", "last.sr"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(vx::recordsetup(name, &err)) << err;
        fixture a = sweep(1, 0x10, 6.0);
        vx::recordsweep(&a.r);
        ASSERT_TRUE(vx::recordflush());
        std::string first = vxtest::readfile(name);
        fixture b = sweep(2, 0x30, 12.0);
        vx::recordsweep(&b.r);
        ASSERT_TRUE(vx::recordflush());
        std::string second = vxtest::readfile(name);
        EXPECT_NE(first, second);
        EXPECT_EQ(vx::recordfailures(), 0);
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
    fixture f = sweep(1, 0x10, 6.0);
    vx::recordsweep(&f.r);
    vx::recordsweep(&f.r);
    ASSERT_TRUE(vx::recordflush());
    fs::remove_all("out");  // the directory vanishes under the running scope
    vx::recordsweep(&f.r);
    vx::recordsweep(&f.r);
    ASSERT_TRUE(vx::recordflush());
    ASSERT_EQ(mkdir("out", 0755), 0);
    ASSERT_EQ(mkdir("out/s-6.csv", 0755), 0);  // a directory where a file goes
    vx::recordsweep(&f.r);
    vx::recordsweep(&f.r);
    EXPECT_EQ(vx::recordfailures(), 3);
    ASSERT_NE(vx::recordfailure(), nullptr);
    EXPECT_EQ(
        std::string(vx::recordfailure()),
        "cannot write out/s-3.csv: cannot create a temporary file (No such file or directory)");
    // Sweep 5 went to its file once the directory was back; 6 did not.
    EXPECT_EQ(parsecsv(vxtest::readfile("out/s-5.csv")).rows.size(), 640u);
    struct stat st {};
    ASSERT_EQ(stat("out/s-6.csv", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    testing::internal::CaptureStderr();
    vx::recordreport();
    vx::recordreport();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vellox: VELLOX_RECORD: cannot write out/s-3.csv: cannot create a temporary file "
              "(No such file or directory) (3 sweeps not recorded in all)\n");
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
        fixture f = sweep(1, 0x10, 6.0);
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

// Each file is looked at before its sweep is written, as the first one is at
// start: a later file of a counted target that is of another kind, or a
// symbolic link, put there during the run, is kept as it is. (Those there
// at start lie below the run's first number.)
TEST_F(Recorder, EveryFileIsCheckedBeforeItsSweep) {
    std::string err;
    ASSERT_TRUE(vx::recordsetup("s-%d.csv", &err)) << err;
    fixture f = sweep(1, 0x10, 6.0);
    vx::recordsweep(&f.r);
    ASSERT_TRUE(vx::recordflush());
    vxtest::writefile("s-2.csv", "time,volts\r\n");
    vxtest::writefile("elsewhere", "someone else's");
    ASSERT_EQ(symlink("elsewhere", "s-3.csv"), 0);
    for (int k = 0; k < 3; ++k) vx::recordsweep(&f.r);
    ASSERT_TRUE(vx::recordflush());
    EXPECT_EQ(parsecsv(vxtest::readfile("s-1.csv")).rows.size(), 640u);
    EXPECT_EQ(parsecsv(vxtest::readfile("s-4.csv")).rows.size(), 640u);
    EXPECT_EQ(vxtest::readfile("s-2.csv"), "time,volts\r\n");
    EXPECT_EQ(vxtest::readfile("elsewhere"), "someone else's");
    struct stat st {};
    ASSERT_EQ(lstat("s-3.csv", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(vx::recordfailures(), 2);
    ASSERT_NE(vx::recordfailure(), nullptr);
    EXPECT_EQ(std::string(vx::recordfailure()),
              "cannot write s-2.csv: it is not a CSV file of vellox sweeps (only such a file is "
              "replaced)");
    EXPECT_FALSE(vx::sweepwrite("s-3.csv", &f.r, &err));
    EXPECT_EQ(err, "cannot write s-3.csv: it is a symbolic link, not a regular file");
}

TEST_F(Recorder, NothingToldWithoutAFailure) {
    std::string err;
    ASSERT_TRUE(vx::recordsetup("ok.csv", &err)) << err;
    fixture f = sweep(1, 0x10, 6.0);
    vx::recordsweep(&f.r);
    EXPECT_EQ(vx::recordfailure(), nullptr);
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
        std::string range = comment(c, "range: ");
        on12 += range == "12 V full scale (range code 0x30)";
        on6 += range == "6 V full scale (range code 0x10)";
        EXPECT_EQ(comment(c, "trigger: "), "free run");
        EXPECT_EQ(comment(c, "mode: "), "continuous");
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
        ASSERT_EQ(comment(c, "trigger: ").rfind(t.want, 0), 0u) << comment(c, "trigger: ");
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
    EXPECT_EQ(vx::keystop, 1);
    ASSERT_TRUE(vx::recordflush());
    EXPECT_TRUE(wd.names().empty());
    EXPECT_EQ(vx::recordfailures(), 0);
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
        vx::sweepof(&r);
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
            EXPECT_EQ(vx::recordmissed(), 0);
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
            const std::string at = comment(c, "time: ");
            EXPECT_GT(at, last);
            last = at;
        }
        EXPECT_EQ(wd.names().size(), 16u) << "a file past the sixteenth, or a temporary one";
        EXPECT_EQ(vx::recordmissed(), n - 16);
        EXPECT_EQ(vx::recordfailures(), 0);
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
    EXPECT_EQ(vx::recordmissed(), 0);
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
    fixture f = sweep(1, 0x10, 6.0);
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

// ---- the session's zip -------------------------------------------------------------

// The check that a file at an .sr target is a session looks into the zip's
// central directory as any reader does: sessions written by libzip (the
// way libsigrok writes them: deflated, and here with a comment) are
// sessions too; a zip without both names, a cut or a damaged one is not.
TEST(RecorderSr, SessionCheckReadsTheCentralDirectory) {
    EXPECT_EQ(vx::zipcrc("123456789", 9), 0xCBF43926u);  // the CRC-32 check value
    char dir[] = "/tmp/vellox-zip-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string d = dir;
    auto byzip = [&](const std::string& name, std::vector<std::string> entries,
                     const char* comment) {
        int ze = 0;
        zip_t* z = zip_open((d + "/" + name).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &ze);
        ASSERT_NE(z, nullptr);
        for (const auto& e : entries) {
            zip_source_t* src = zip_source_buffer(z, "[global]\nsigrok version=0.5.2\n", 29, 0);
            ASSERT_GE(zip_file_add(z, e.c_str(), src, 0), 0);
        }
        if (comment) zip_set_archive_comment(z, comment, zip_uint16_t(std::strlen(comment)));
        ASSERT_EQ(zip_close(z), 0);
    };
    byzip("libzip.sr", {"version", "metadata", "analog-1-1-1"}, nullptr);
    byzip("commented.sr", {"metadata", "version"}, "made by another program");
    byzip("noversion.sr", {"metadata", "analog-1-1-1"}, nullptr);
    fixture f = sweep(2, 0x30, 12.0);
    std::string ours, err;
    ASSERT_TRUE(vx::sweepsr(&f.r, when, &ours, &err)) << err;
    vxtest::writefile(d + "/ours.sr", ours);
    vxtest::writefile(d + "/cut.sr", ours.substr(0, ours.size() - 5));
    std::string damaged = ours;
    damaged[ours.size() - 22 + 16] ^= 0x40;  // the directory's offset
    vxtest::writefile(d + "/damaged.sr", damaged);
    vxtest::writefile(d + "/short.sr", "PK\x05\x06");
    const std::pair<const char*, bool> cases[] = {
        {"ours.sr", true}, {"libzip.sr", true},   {"commented.sr", true}, {"noversion.sr", false},
        {"cut.sr", false}, {"damaged.sr", false}, {"short.sr", false},
    };
    for (const auto& [name, want] : cases) {
        const std::string path = d + "/" + name;
        const int fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0) << name;
        EXPECT_EQ(vx::holdssession(fd), want) << name;
        close(fd);
        unlink(path.c_str());
    }
    rmdir(dir);
}

// ---- the command line's stream ---------------------------------------------------

TEST_F(Recorder, StreamOfSweepsHasOneHeaderAndNumbersItsRuns) {
    fixture a = sweep(1, 0x10, 6.0);
    fixture b = sweep(2, 0x30, 12.0);
    std::string err;
    for (int run = 1; run <= 2; ++run) {
        ASSERT_TRUE(vx::streamopen("log-%d.csv", vx::streamformat::csv, false, "-o", &err)) << err;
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
    EXPECT_EQ(c.header, header);
    ASSERT_EQ(c.rows.size(), 1280u);  // no second header among the rows
    EXPECT_EQ(c.rows[639][0], "1");
    EXPECT_EQ(c.rows[640][0], "2");
    EXPECT_EQ(c.rows[641][2], "2");
    int sweeps = 0;
    for (const auto& m : c.comments) sweeps += m.rfind("vellox sweep ", 0) == 0;
    EXPECT_EQ(sweeps, 2);

    // A JSON line a sweep; a name a recorder would refuse is refused alike.
    ASSERT_TRUE(vx::streamopen("run.jsonl", vx::streamformat::jsonl, false, "-o", &err)) << err;
    ASSERT_TRUE(vx::streamsweep(&a.r));
    ASSERT_TRUE(vx::streamsweep(&b.r));
    ASSERT_TRUE(vx::streamclose());
    const std::string j = vxtest::readfile("run.jsonl");
    EXPECT_EQ(std::count(j.begin(), j.end(), '\n'), 2);
    EXPECT_EQ(j.rfind("{\"sweep\":1,", 0), 0u);
    ASSERT_EQ(mkdir("dir.jsonl", 0755), 0);
    EXPECT_FALSE(vx::streamopen("dir.jsonl", vx::streamformat::jsonl, false, "-o", &err));
    EXPECT_EQ(err, "-o: dir.jsonl is a directory, not a regular file");
    EXPECT_FALSE(vx::streamopen("a-%x.jsonl", vx::streamformat::jsonl, false, "-o", &err));
    EXPECT_NE(err.find("-o: \"a-%x.jsonl\": the only % sequence"), std::string::npos) << err;
}

TEST_F(Recorder, StreamOfReadings) {
    std::string err;
    vx::usevirtualclock(true);
    vx::advanceus(5000000);
    for (auto f : {vx::streamformat::csv, vx::streamformat::jsonl}) {
        const char* name = f == vx::streamformat::csv ? "dvm.csv" : "dvm.jsonl";
        ASSERT_TRUE(vx::streamopen(name, f, true, "-o", &err)) << err;
        const uint64_t t0 = vx::nowus();
        const vx::dvmreading r1{t0, 3.0, 159, 127, 12.0};
        const vx::dvmreading r2{t0 + 303025, -0.01875, 126, 255, 2.4};
        ASSERT_TRUE(vx::streamreading(&r1));
        ASSERT_TRUE(vx::streamreading(&r2));
        ASSERT_TRUE(vx::streamclose());
        const std::string text = vxtest::readfile(name);
        if (f == vx::streamformat::csv) {
            csvfile c = parsecsv(text);
            EXPECT_EQ(c.header, (std::vector<std::string>{"time_s", "ch1_V", "ch1_raw", "ch2_raw",
                                                          "range_V"}));
            ASSERT_EQ(c.rows.size(), 2u);
            EXPECT_EQ(c.rows[0], (std::vector<std::string>{"0", "3", "159", "127", "12"}));
            EXPECT_EQ(c.rows[1],
                      (std::vector<std::string>{"0.303025", "-0.01875", "126", "255", "2.4"}));
            EXPECT_EQ(comment(c, "time: ").size(), 27u);  // the first reading's, ISO 8601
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

}  // namespace
