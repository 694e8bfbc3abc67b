// SPDX-License-Identifier: GPL-3.0-or-later
// The files of a sweep in each format, as a reader takes them: the CSV file
// (read back with the tests' own splitter), the sigrok session (with libzip)
// and the JSON line, their times on the wall clock, and the check that a
// file at a target is a session; and the format table's lookups.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/clock.h"
#include "platform/record/format.h"
#include "platform/record/record.h"
#include "platform/record/zipfile.h"
#include "tests/support/csvread.h"
#include "tests/support/fresh.h"
#include "tests/support/sweepfiles.h"
#include "tests/support/workdir.h"

namespace fs = std::filesystem;

namespace {

// The readers and the sweep of known samples of tests/support.
using namespace vxtest;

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
            sweepfixture f = knownsweep(channels, rg.code, rg.fullscale);
            csvfile c = parsecsv(csvof(f.r));
            EXPECT_TRUE(c.lf);
            // One layout for one and two channels, the header on the first
            // line so that every reader finds it there.
            EXPECT_EQ(c.header, sweepheader());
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
    sweepfixture f = knownsweep(1, 0x30, 12.0);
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
        sweepfixture f = knownsweep(t.channels, 0x10, 6.0);
        f.r.triggered = t.triggered;
        f.r.trigcolumn = t.column;
        csvfile c = parsecsv(csvof(f.r));
        EXPECT_EQ(csvcomment(c, "trigger: "), t.want) << t.channels << " " << t.column;
    }
    sweepfixture f = knownsweep(2, 0x10, 6.0, 267);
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
    EXPECT_EQ(csvcomment(c, "time: "), "2026-01-02T03:04:05.678901Z");
    EXPECT_EQ(csvcomment(c, "sample period: "), "267 us");
    EXPECT_EQ(csvcomment(c, "channels: "),
              "2 (taken in turn one sample period apart: ch1 in the even rows and ch2 in the odd "
              "ones; each channel's value stands until its next sample)");
    EXPECT_EQ(csvcomment(c, "range: "), "6 V full scale (range code 0x10)");
    EXPECT_EQ(csvcomment(c, "mode: "), "single");
    EXPECT_EQ(csvcomment(c, "trigger level: "), "-1.25 V");
    EXPECT_EQ(csvcomment(c, "trigger slope: "), "falling");
    EXPECT_EQ(csvcomment(c, "trigger position: "), "7/8");
    EXPECT_EQ(csvcomment(c, "measured ch1_vpp_V: "), "7.96875");
    EXPECT_EQ(csvcomment(c, "measured ch1_freq_Hz: "), "--");
    EXPECT_EQ(csvcomment(c, "measured ch1_max_V: "), "6 (over range)");
    f.r.channels = 1;
    EXPECT_EQ(csvcomment(parsecsv(csvof(f.r)), "channels: "), "1 (ch2 not sampled: nan)");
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
    sweepfixture f = knownsweep(2, 0x20, 2.4);
    csvfile c = parsecsv(csvof(f.r));
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    fs::remove_all(dir);
    ASSERT_EQ(c.rows.size(), 640u);
    for (const auto& row : c.rows) ASSERT_EQ(row.size(), 7u);
    EXPECT_NE(c.rows[2][3].find('.'), std::string::npos) << c.rows[2][3];
    EXPECT_EQ(csvcomment(c, "trigger level: "), "0.5 V");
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
        sweepfixture f = knownsweep(t.channels, t.code, t.fullscale, t.period);
        std::string bytes, err;
        ASSERT_TRUE(vx::sweepsr(&f.r, sweepwhen, &bytes, &err)) << err;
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

// ---- the sweep as a JSON line, and the time ------------------------------------

// The numbers of the JSON array after key (e.g. "\"raw\":[") that follows
// from, as written.
std::vector<std::string> jsonarray(const std::string& j, const std::string& key, size_t from = 0) {
    std::vector<std::string> v;
    size_t a = j.find(key, from);
    if (a == std::string::npos) return v;
    a += key.size();
    size_t b = j.find(']', a);
    if (b > a) v = csvfields(j.substr(a, b - a));
    return v;
}

TEST(RecorderJson, LineOfASweep) {
    static char out[64 * 1024];
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        sweepfixture f = knownsweep(channels, 0x30, 12.0);
        const vx::recordvalue values[] = {{"ch1_vpp_V", 7.5, true, false},
                                          {"ch1_freq_Hz", 3, false, false},
                                          {"ch1_max_V", 12, true, true}};
        f.r.values = values;
        f.r.nvalues = 3;
        size_t n = vx::sweepjson(&f.r, sweepwhen, out, sizeof out);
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
        n = vx::sweepjson(&f.r, sweepwhen, out, sizeof out);
        EXPECT_NE(std::string(out, n).find("\"trigger\":null,"), std::string::npos);
        // A level typed at the menu that overflowed (the sweeps then run
        // free) is no number JSON has: null; the CSV comment says "--".
        for (double level : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
            f.r.triglevel = level;
            n = vx::sweepjson(&f.r, sweepwhen, out, sizeof out);
            const std::string line(out, n);
            EXPECT_NE(line.find("\"level_V\":null,"), std::string::npos) << line;
            EXPECT_EQ(line.find("inf"), std::string::npos) << line;
            EXPECT_EQ(line.find("nan"), std::string::npos) << line;
            csvfile c = parsecsv(csvof(f.r));
            EXPECT_EQ(csvcomment(c, "trigger level: "), "--");
        }
    }
}

TEST(RecorderTime, WallClockOfThePlatformClock) {
    struct isocase {
        int64_t us;
        const char* iso;
    };
    const isocase cases[] = {
        {sweepwhen, "2026-01-02T03:04:05.678901Z"},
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
    sweepfixture f = knownsweep(2, 0x30, 12.0);
    std::string ours, err;
    ASSERT_TRUE(vx::sweepsr(&f.r, sweepwhen, &ours, &err)) << err;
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
        EXPECT_EQ(vx::formatnamed("sr")->sweeps.holds(fd), want) << name;
        close(fd);
        unlink(path.c_str());
    }
    rmdir(dir);
}

// ---- the text formats' own files ---------------------------------------------------

// A file at a target is the format's own by its first line, ended by the LF
// that vellox writes now or by the CR LF of its earlier files; the same
// line without its end, or someone else's, is not.
TEST(FormatCheck, TextFilesByTheirFirstLineWithEitherEnd) {
    struct checkcase {
        const char* format;
        bool readings;
        const char* text;
        bool ours;
    };
    const char* const header = "sweep,time_s,channel,ch1_V,ch1_raw,ch2_V,ch2_raw";
    const char* const log = "time_s,ch1_V,ch1_raw,ch2_raw,range_V";
    const std::string lf = std::string(header) + "\n1,0,1,0,127,nan,nan\n";
    const std::string crlf = std::string(header) + "\r\n1,0,1,0,127,nan,nan\r\n";
    const std::string loglf = std::string(log) + "\n# vellox voltmeter\n";
    const std::string logcrlf = std::string(log) + "\r\n# vellox voltmeter\r\n";
    const checkcase cases[] = {
        {"csv", false, lf.c_str(), true},
        {"csv", false, crlf.c_str(), true},
        {"csv", false, "# vellox sweep\n# time: 2026-01-02T03:04:05.678Z\n", true},
        {"csv", false, "# vellox sweep\r\n# time: 2026-01-02T03:04:05.678Z\r\n", true},
        {"csv", false, header, false},
        {"csv", false, "sweep,time_s,channel,ch1_V,ch1_raw,ch2_V,ch2_raw,extra\n", false},
        {"csv", false, "# vellox sweeps\n", false},
        {"csv", false, "time,volts\n0,1.5\n", false},
        {"csv", true, loglf.c_str(), true},
        {"csv", true, logcrlf.c_str(), true},
        {"csv", true, lf.c_str(), false},
        {"csv", true, "time_s,ch1_V,ch1_raw,ch2_raw,range_V,x\n", false},
        {"jsonl", false, "{\"sweep\":1,\"time\":\"2026\"}\n", true},
        {"jsonl", false, "{\"time\":\"2026\"}\n", false},
        {"jsonl", true, "{\"time\":\"2026-01-02T03:04:05.678901Z\",\"time_s\":0}\n", true},
        {"jsonl", true, "{\"sweep\":1}\n", false},
    };
    vxtest::workdir wd;
    ASSERT_NO_FATAL_FAILURE(wd.enter("vellox-formatcheck"));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.format << (c.readings ? " readings: " : " sweeps: ") << c.text);
        vxtest::writefile("f", c.text);
        const int fd = open("f", O_RDONLY);
        ASSERT_GE(fd, 0);
        const vx::outputformat* f = vx::formatnamed(c.format);
        EXPECT_EQ((c.readings ? f->readings : f->sweeps).holds(fd), c.ours);
        close(fd);
    }
    unlink("f");
    wd.leave();
}

}  // namespace
