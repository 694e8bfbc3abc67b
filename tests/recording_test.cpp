// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings read back: every file vellox writes (a sweep's CSV and
// session, a run's CSV and JSON lines, numbered series by pattern and as
// a list) read as the sweeps written, a session of another program's
// analog channels, the files that are no recording refused in one line,
// and a damaged file shown up to where it stops.
#include "platform/record/recording.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/record/record.h"
#include "tests/support/fresh.h"
#include "tests/support/sweepfiles.h"
#include "tests/support/workdir.h"

namespace {

class Recording : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::fresh();
        ASSERT_NO_FATAL_FAILURE(dir.enter("vellox-recording"));
    }
    void TearDown() override {
        vx::recordingclose();
        dir.clear();
        dir.leave();
    }
    vxtest::workdir dir;
};

// A sweep of vellox's: 639 columns, its number k.
vxtest::sweepfixture sweepnumber(int channels, long k, int period = 100) {
    vxtest::sweepfixture f = vxtest::knownsweep(channels, 0x10, 6.0, period);
    f.r.n = 639;
    f.r.number = k;
    // Each sweep its own samples, so that a sweep read from the wrong place shows.
    for (int x = 0; x < 640; ++x) f.samples[x] = uint8_t((x * 7 + k * 31 + (x & 1) * 100) & 255);
    return f;
}

std::string csvstream(int channels, int sweeps, int first = 1) {
    char out[128 * 1024];
    std::string text(out, vx::sweepcsvheader(out, sizeof out));
    for (int k = first; k < first + sweeps; ++k) {
        vxtest::sweepfixture f = sweepnumber(channels, k);
        const size_t n = vx::sweepcsvbody(&f.r, vxtest::sweepwhen, out, sizeof out);
        text.append(out, n);
    }
    return text;
}

std::string jsonlines(int channels, int sweeps, int first = 1) {
    std::string text;
    char out[64 * 1024];
    for (int k = first; k < first + sweeps; ++k) {
        vxtest::sweepfixture f = sweepnumber(channels, k);
        text.append(out, vx::sweepjson(&f.r, vxtest::sweepwhen, out, sizeof out));
    }
    return text;
}

std::string sessionof(int channels, long k) {
    vxtest::sweepfixture f = sweepnumber(channels, k);
    std::string bytes, err;
    EXPECT_TRUE(vx::sweepsr(&f.r, vxtest::sweepwhen, &bytes, &err)) << err;
    return bytes;
}

bool open(const std::vector<std::string>& names, std::string* why) {
    std::vector<const char*> v;
    for (const auto& n : names) v.push_back(n.c_str());
    return vx::recordingopen(v.data(), int(v.size()), why);
}

// The sweep read against the sweep written: each column, and the settings
// and trigger the files give.
void expectsweep(const vx::recordedsweep& s, int channels, long k) {
    const vxtest::sweepfixture f = sweepnumber(channels, k);
    EXPECT_EQ(s.n, 639);
    EXPECT_EQ(s.channels, channels);
    EXPECT_EQ(s.number, k);
    EXPECT_DOUBLE_EQ(s.period, 100);
    EXPECT_DOUBLE_EQ(s.fullscale, 6);
    EXPECT_EQ(s.rangecode, 0x10);
    EXPECT_EQ(s.mode, 2);
    EXPECT_DOUBLE_EQ(s.triglevel, 0.5);
    EXPECT_EQ(s.slope, 1);
    EXPECT_EQ(s.trigpos, 4);
    EXPECT_TRUE(s.triggered);
    EXPECT_EQ(s.trigcolumn, 318);
    EXPECT_STREQ(s.time, "2026-01-02T03:04:05.678901Z");
    EXPECT_FALSE(s.foreign);
    for (int c = 0; c < 639; ++c) ASSERT_EQ(s.samples[c], f.samples[c]) << "column " << c;
}

// Each layout vellox writes, read as it was written: the files, their
// sweeps and each sweep's samples and settings.
struct layoutcase {
    const char* name;
    int channels;
    // The files: name and bytes.
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> given;  // as named to the reader
    std::vector<long> sweeps;        // each file's
};

class RecordingLayouts : public Recording, public ::testing::WithParamInterface<layoutcase> {};

TEST_P(RecordingLayouts, ReadAsWritten) {
    const layoutcase& c = GetParam();
    for (const auto& [name, bytes] : c.files) vxtest::writefile(name, bytes);
    std::string why;
    ASSERT_TRUE(open(c.given, &why)) << why;
    ASSERT_EQ(vx::recordingfiles(), int(c.sweeps.size()));
    long number = 0;
    for (int f = 0; f < vx::recordingfiles(); ++f) {
        ASSERT_EQ(vx::recordingsweeps(f), c.sweeps[size_t(f)]) << vx::recordingname(f);
        EXPECT_STREQ(vx::recordingstop(f), "");
        for (long k = 0; k < c.sweeps[size_t(f)]; ++k) {
            static vx::recordedsweep s;
            ASSERT_TRUE(vx::recordingread(f, k, &s)) << vx::recordingstop(f);
            expectsweep(s, c.channels, ++number);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, RecordingLayouts,
    ::testing::Values(layoutcase{"csvsweep1", 1, {{"one.csv", csvstream(1, 1)}}, {"one.csv"}, {1}},
                      layoutcase{"csvrun2", 2, {{"run.csv", csvstream(2, 3)}}, {"run.csv"}, {3}},
                      layoutcase{"jsonl1", 1, {{"run.jsonl", jsonlines(1, 4)}}, {"run.jsonl"}, {4}},
                      layoutcase{"jsonl2", 2, {{"run.jsonl", jsonlines(2, 2)}}, {"run.jsonl"}, {2}},
                      layoutcase{"session1", 1, {{"s.sr", sessionof(1, 1)}}, {"s.sr"}, {1}},
                      layoutcase{"session2", 2, {{"s.sr", sessionof(2, 1)}}, {"s.sr"}, {1}},
                      // A numbered series by its pattern, in the order of its numbers
                      // (10 after 9), and a list in the order given.
                      layoutcase{"pattern",
                                 2,
                                 {{"r9.sr", sessionof(2, 1)},
                                  {"r10.sr", sessionof(2, 2)},
                                  {"r11.sr", sessionof(2, 3)},
                                  {"other.sr", sessionof(2, 9)}},
                                 {"r%d.sr"},
                                 {1, 1, 1}},
                      layoutcase{"list",
                                 1,
                                 {{"b.jsonl", jsonlines(1, 1)}, {"a.csv", csvstream(1, 1, 2)}},
                                 {"b.jsonl", "a.csv"},
                                 {1, 1}}),
    [](const ::testing::TestParamInfo<layoutcase>& i) { return std::string(i.param.name); });

// A session of another program: deflated entries, a rate, two analog
// channels of the same instants; sweeps of 639 slots one after another,
// each channel at its own slots, on the smallest range that holds it.
TEST_F(Recording, SessionOfAnotherProgramsAnalogChannels) {
    constexpr int samples = 639 * 3 + 100;
    std::vector<float> a(samples), b(samples);
    for (int i = 0; i < samples; ++i) {
        a[size_t(i)] = float(1.5 * std::sin(i * 0.01));
        b[size_t(i)] = i < 639 ? 0.25f : float(9.0 * std::cos(i * 0.02));
    }
    int err = 0;
    zip_t* z = zip_open("other.sr", ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    const std::string meta =
        "[global]\nsigrok version=0.6.0\n\n[device 1]\ncapturefile=logic-1\ntotal probes=0\n"
        "samplerate=1 MHz\ntotal analog=2\nanalog1=A0\nanalog2=A1\nunitsize=1\n";
    auto add = [&](const char* name, const void* data, size_t n) {
        zip_source_t* s = zip_source_buffer(z, data, n, 0);
        ASSERT_NE(s, nullptr);
        const zip_int64_t i = zip_file_add(z, name, s, ZIP_FL_OVERWRITE);
        ASSERT_GE(i, 0);
        zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_DEFLATE, 9);
    };
    add("version", "2", 1);
    add("metadata", meta.data(), meta.size());
    add("analog-1-1-1", a.data(), 639 * 4);  // channel 1 in two chunks
    add("analog-1-1-2", a.data() + 639, (samples - 639) * 4);
    add("analog-1-2-1", b.data(), samples * 4);
    ASSERT_EQ(zip_close(z), 0);

    std::string why;
    ASSERT_TRUE(open({"other.sr"}, &why)) << why;
    ASSERT_EQ(vx::recordingsweeps(0), 3);  // the last 100 slots are no sweep
    static vx::recordedsweep s;
    ASSERT_TRUE(vx::recordingread(0, 0, &s));
    EXPECT_TRUE(s.foreign);
    EXPECT_FALSE(s.triggered);
    EXPECT_DOUBLE_EQ(s.period, 1.0);
    EXPECT_EQ(s.channels, 2);
    EXPECT_EQ(s.number, 1);
    EXPECT_DOUBLE_EQ(s.fullscale, 2.4);  // 1.5 V fits 2.4 V
    EXPECT_EQ(s.samples[10], int(std::round(127 + a[10] * 128 / 2.4)));
    EXPECT_EQ(s.samples[11], int(std::round(127 + 0.25 * 128 / 2.4)));
    ASSERT_TRUE(vx::recordingread(0, 1, &s));
    EXPECT_DOUBLE_EQ(s.fullscale, 12.0);  // 9 V needs 12 V
    EXPECT_EQ(s.samples[0], int(std::round(127 + a[639] * 128 / 12)));
    EXPECT_EQ(s.samples[1], int(std::round(127 + b[640] * 128 / 12)));
}

// What is no recording is refused in one line that names the file and
// says what it is; nothing of it is kept.
TEST_F(Recording, WhatIsNoRecordingIsRefusedInOneLine) {
    ASSERT_EQ(::mkdir("adir", 0700), 0);
    vxtest::writefile("text.csv", "hello,world\n1,2\n");
    vxtest::writefile("empty.csv", "");
    vxtest::writefile("trend.csv", "time,elapsed_s,ch1_max_V\n2026,0,1\n");
    vxtest::writefile("log.csv", "time_s,ch1_V,ch1_raw,ch2_raw,range_V\n0,1,2,3,6\n");
    vxtest::writefile("trend.jsonl", "{\"time\":\"2026\",\"elapsed_s\":0}\n");
    vxtest::writefile("zip.sr", sessionof(1, 1).substr(0, 30));
    vxtest::writefile("header.csv",
                      std::string("sweep,time_s,channel,ch1_V,ch1_raw,ch2_V,ch2_raw\n"));
    vxtest::writefile("good.csv", csvstream(1, 1));
    struct row {
        std::vector<std::string> names;
        const char* says;
    };
    const row rows[] = {
        {{"missing.csv"}, "\"missing.csv\": no such file"},
        {{"adir"}, "\"adir\": a directory"},
        {{"text.csv"}, "\"text.csv\": not a recording of vellox's"},
        {{"empty.csv"}, "\"empty.csv\": an empty file"},
        {{"trend.csv"}, "vellox's measurements alone"},
        {{"log.csv"}, "the voltmeter's readings"},
        {{"trend.jsonl"}, "no sweeps"},
        {{"zip.sr"}, "not a recording of vellox's"},
        {{"header.csv"}, "\"header.csv\": holds no whole sweep"},
        {{"good.csv", "text.csv"}, "\"text.csv\""},
        {{"none%03d.csv"}, "\"none%03d.csv\": no file of that pattern"},
        {{"bad%x.csv"}, "one counter"},
    };
    for (const row& r : rows) {
        std::string why;
        EXPECT_FALSE(open(r.names, &why)) << r.names[0];
        EXPECT_NE(why.find(r.says), std::string::npos) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
        EXPECT_EQ(vx::recordingfiles(), 0);
    }
    // A session of logic channels alone.
    int err = 0;
    zip_t* z = zip_open("logic.sr", ZIP_CREATE | ZIP_TRUNCATE, &err);
    const std::string meta = "[device 1]\nsamplerate=1 MHz\ntotal probes=8\nprobe1=D0\n";
    zip_file_add(z, "metadata", zip_source_buffer(z, meta.data(), meta.size(), 0), 0);
    ASSERT_EQ(zip_close(z), 0);
    std::string why;
    EXPECT_FALSE(open({"logic.sr"}, &why));
    EXPECT_NE(why.find("logic channels only"), std::string::npos) << why;
}

// A file cut short shows its whole sweeps and says where it stops; one
// damaged in the middle stops there when it is reached.
TEST_F(Recording, DamagedFileShowsTheSweepsItHoldsWhole) {
    const std::string run = csvstream(1, 3);
    const size_t third = run.rfind("# vellox sweep");
    // Cut in a row of the third sweep.
    vxtest::writefile("cut.csv", run.substr(0, third + 20000));
    // The second sweep's 100th row made a row of 5 fields.
    std::string broken = run;
    const size_t second = broken.find("# vellox sweep 2");
    size_t at = broken.find("\n2,", second);
    for (int i = 0; i < 100; ++i) at = broken.find('\n', at + 1);
    broken.replace(at + 1, broken.find('\n', at + 1) - at - 1, "2,0.01,1,0.5,3");
    vxtest::writefile("broken.csv", broken);
    const std::string lines = jsonlines(2, 3);
    vxtest::writefile("cut.jsonl", lines.substr(0, lines.size() - 300));
    vxtest::writefile("bad.jsonl", lines.substr(0, lines.find('\n') + 1) + "{\"sweep\":2,]\n" +
                                       lines.substr(lines.find('\n') + 1));

    std::string why;
    static vx::recordedsweep s;
    ASSERT_TRUE(open({"cut.csv"}, &why)) << why;
    EXPECT_EQ(vx::recordingsweeps(0), 2);
    EXPECT_NE(std::string(vx::recordingstop(0)).find("stops in its sweep 3, line "),
              std::string::npos)
        << vx::recordingstop(0);
    EXPECT_NE(std::string(vx::recordingstop(0)).find("cut short"), std::string::npos);
    ASSERT_TRUE(vx::recordingread(0, 1, &s));
    expectsweep(s, 1, 2);

    ASSERT_TRUE(open({"broken.csv"}, &why)) << why;
    EXPECT_EQ(vx::recordingsweeps(0), 3);  // the damage is not known yet
    ASSERT_TRUE(vx::recordingread(0, 0, &s));
    EXPECT_FALSE(vx::recordingread(0, 1, &s));
    EXPECT_EQ(vx::recordingsweeps(0), 1);
    EXPECT_NE(std::string(vx::recordingstop(0)).find("stops in its sweep 2, line "),
              std::string::npos)
        << vx::recordingstop(0);
    EXPECT_FALSE(vx::recordingread(0, 2, &s)) << "past where it stops";

    ASSERT_TRUE(open({"cut.jsonl"}, &why)) << why;
    EXPECT_EQ(vx::recordingsweeps(0), 2);
    EXPECT_NE(std::string(vx::recordingstop(0)).find("line 3: cut short"), std::string::npos)
        << vx::recordingstop(0);

    ASSERT_TRUE(open({"bad.jsonl"}, &why)) << why;
    EXPECT_EQ(vx::recordingsweeps(0), 4);
    EXPECT_FALSE(vx::recordingread(0, 1, &s));
    EXPECT_NE(std::string(vx::recordingstop(0)).find("line 2: not a whole JSON object"),
              std::string::npos)
        << vx::recordingstop(0);
}

// The parsers on bytes in memory, at the edges of what they take.
TEST(RecordingParse, BytesAtTheEdgesOfTheLayouts) {
    static vx::recordedsweep s;
    std::string why;
    const std::string csv = csvstream(2, 1);
    const std::string body = csv.substr(csv.find('\n') + 1);
    ASSERT_TRUE(vx::csvsweepparse(body.data(), body.size(), 2, &s, &why)) << why;
    struct row {
        const char* name;
        std::string text;
        const char* says;
    };
    std::string crlf;
    for (char c : body) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string swapped = body;
    const size_t r0 = swapped.find("\n1,0,1,");
    swapped.replace(r0 + 5, 1, "2");
    const row rows[] = {
        {"crlf", crlf, nullptr},
        {"no end", body.substr(0, body.size() - 1), "cut short, the line has no end"},
        {"channel", swapped, "not the one taken"},
        {"period", "# vellox sweep 1\n# sample period: 0 us\n", "a sample period"},
        {"channels", "# vellox sweep 1\n# channels: 3\n", "1 or 2 channels"},
        {"range", "# vellox sweep 1\n# range: 5 V full scale (range code 0x10)\n", "a range"},
        {"rows first", "1,0,1,0.5,3,nan,nan\n", "begins with its line"},
        {"empty", "", "begins with its line"},
    };
    for (const row& r : rows) {
        const bool ok = vx::csvsweepparse(r.text.data(), r.text.size(), 2, &s, &why);
        EXPECT_EQ(ok, r.says == nullptr) << r.name << ": " << why;
        if (r.says != nullptr) {
            EXPECT_NE(why.find(r.says), std::string::npos) << r.name << ": " << why;
        }
    }
    const std::string json = jsonlines(1, 1);
    ASSERT_TRUE(vx::jsonsweepparse(json.data(), json.size(), &s, &why)) << why;
    const row jsonrows[] = {
        {"nested", std::string(20, '[') + std::string(20, ']'), "not a whole JSON object"},
        {"two", json.substr(0, json.size() - 1) + json, "more than one"},
        {"short raw",
         "{\"sweep\":1,\"settings\":{\"period_us\":100,\"channels\":1},\"range_V\":6,"
         "\"range_code\":16,\"ch1\":{\"raw\":[1,2,3]}}",
         "not a whole sweep's"},
        {"big count",
         "{\"sweep\":1,\"settings\":{\"period_us\":100,\"channels\":1},\"range_V\":6,"
         "\"range_code\":16,\"ch1\":{\"raw\":[256]}}",
         "not a whole sweep's"},
        {"string", "{\"sweep\":\"1\"}", "no sweep's number"},
        {"open string", "{\"sweep\":1,\"time\":\"abc", "not a whole JSON object"},
    };
    for (const row& r : jsonrows) {
        EXPECT_FALSE(vx::jsonsweepparse(r.text.data(), r.text.size(), &s, &why)) << r.name;
        EXPECT_NE(why.find(r.says), std::string::npos) << r.name << ": " << why;
    }
}

}  // namespace
