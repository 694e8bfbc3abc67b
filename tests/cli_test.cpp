// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: its arguments, and its runs on the simulated unit with
// the virtual clock against what F7 and F1 do on the same unit (the same
// exchange with the unit, byte for byte, and the same samples in the files).
#include "cli/cli.h"

#include <gtest/gtest.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analyse/analyse.h"
#include "cli/options.h"
#include "display/dvm.h"
#include "display/scope.h"
#include "display/sweep.h"
#include "link/capture.h"
#include "platform/files/ledger.h"
#include "platform/files/writer.h"
#include "platform/graphics/graph.h"
#include "platform/process/clock.h"
#include "platform/record/format.h"
#include "platform/record/record.h"
#include "platform/record/recording.h"
#include "platform/record/stream.h"
#include "platform/unit/port.h"
#include "platform/unit/sim.h"
#include "settings/settings.h"
#include "tests/support/csvread.h"
#include "tests/support/fresh.h"
#include "tests/support/scripted.h"
#include "tests/support/sweepfiles.h"
#include "tests/support/workdir.h"

namespace {

constexpr int anykey = 0x3920;  // space
constexpr int esc = 0x011B;

// cliargs on the words, with what it printed. The words are kept in held,
// as a process keeps its arguments: the choices point into them.
struct argsrun {
    int status;
    std::string out, err;
};
std::vector<std::string> held;
argsrun args(const std::vector<std::string>& given) {
    held = given;
    std::vector<std::string>& words = held;
    words.insert(words.begin(), "vellox");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    argsrun r;
    r.status = vx::cliargs(int(words.size()), argv.data());
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

TEST(CliArgs, HelpVersionAndTheSettingsOfAnOption) {
    vxtest::fresh();
    for (const char* h : {"--help", "-h"}) {
        argsrun r = args({h});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind("usage: vellox ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("--timeout S"), std::string::npos);
        EXPECT_NE(r.out.find("VELLOX_SIM"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(args({"capture", "--help"}).status, 0);
    argsrun v = args({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("vellox ", 0), 0u);
    EXPECT_EQ(v.out.back(), '\n');

    // No option: the menu's defaults, one sweep to standard output as CSV.
    vxtest::fresh();
    ASSERT_EQ(args({"capture"}).status, -1);
    ASSERT_NE(vx::runcommand, nullptr);
    EXPECT_STREQ(vx::runcommand->name, "capture");
    EXPECT_EQ(vx::period, 100);
    EXPECT_EQ(vx::channels, 0);
    EXPECT_EQ(vx::smode, 0);
    EXPECT_EQ(vx::trigslope, 1);
    EXPECT_EQ(vx::trigpos, 4);
    EXPECT_EQ(vx::runsweeps, 1);
    EXPECT_STREQ(vx::outname, "-");
    EXPECT_EQ(vx::outformat, nullptr);
    EXPECT_EQ(vx::runspectrum, -1);

    // --spectrum: Hann, or the window of analyse's word given.
    vxtest::fresh();
    ASSERT_EQ(args({"capture", "--spectrum"}).status, -1);
    EXPECT_EQ(vx::runspectrum, vx::windowhann);
    for (int w = 0; w < vx::windowkinds; ++w) {
        SCOPED_TRACE(vx::windowword(w));
        vxtest::fresh();
        ASSERT_EQ(args({"capture", std::string("--spectrum=") + vx::windowword(w)}).status, -1);
        EXPECT_EQ(vx::runspectrum, w);
    }

    vxtest::fresh();
    argsrun r =
        args({"capture",   "--period", "20", "--channels=2", "--mode", "normal",   "--level",
              "-1.5",      "--slope",  "-",  "--position",   "7",      "--sweeps", "0",
              "--timeout", "2.5",      "-o", "s%03d.sr",     "--port", "3bc",      "--measure"});
    ASSERT_EQ(r.status, -1) << r.err;
    EXPECT_EQ(vx::period, 20);
    EXPECT_EQ(vx::acqrate, 50000.0f);
    EXPECT_EQ(vx::channels, 1);
    EXPECT_EQ(vx::smode, 2);
    EXPECT_EQ(vx::triglevel, -1.5f);
    EXPECT_EQ(vx::trigslope, 0);
    EXPECT_EQ(vx::trigpos, 7);
    EXPECT_EQ(vx::runsweeps, 0);
    EXPECT_EQ(vx::runtimeout, 2.5);
    EXPECT_STREQ(vx::outname, "s%03d.sr");
    EXPECT_EQ(vx::runport, 0x3BC);
    EXPECT_TRUE(vx::runmeasure);

    vxtest::fresh();
    ASSERT_EQ(args({"capture", "--seconds", "1.5", "--mode=single"}).status, 2);
    ASSERT_EQ(args({"dvm", "--seconds", "3", "--format", "jsonl"}).status, -1);
    ASSERT_NE(vx::runcommand, nullptr);
    EXPECT_STREQ(vx::runcommand->name, "dvm");
    EXPECT_EQ(vx::runseconds, 3.0);
    EXPECT_EQ(vx::outformat, vx::formatnamed("jsonl"));
}

TEST(CliArgs, AWrongArgumentIsNamedWithTheUsage) {
    struct badcase {
        std::vector<std::string> words;
        std::string says;  // the message's line
    };
    const std::string lists =
        "1, 0, all, or names joined by commas: max, min, vpp, top, base, amp, overshoot, preshoot, "
        "mean, rms, acrms, period, freq, pwidth, nwidth, duty, rise, fall, delay, phase, each once";
    const badcase cases[] = {
        {{"frobnicate"}, "unknown command \"frobnicate\" (capture, dvm, scope or view)"},
        {{"--frob"}, "unknown option \"--frob\""},
        {{"capture", "--bogus"}, "unknown option \"--bogus\""},
        {{"capture", "extra"}, "unknown option \"extra\""},
        {{"dvm", "--period", "100"}, "unknown option \"--period\" for dvm"},
        {{"dvm", "--measure"}, "unknown option \"--measure\" for dvm"},
        // An option no command takes is no other command's.
        {{"dvm", "--bogus"}, "unknown option \"--bogus\""},
        {{"capture", "--period", "19"},
         "--period \"19\": a sample period is 20 to 267 microseconds"},
        {{"capture", "--period", "268"},
         "--period \"268\": a sample period is 20 to 267 microseconds"},
        {{"capture", "--period", "1e2"},
         "--period \"1e2\": a sample period is 20 to 267 microseconds"},
        {{"capture", "--period"}, "--period needs a value"},
        {{"capture", "--channels", "3"}, "--channels \"3\": 1 or 2"},
        {{"capture", "--mode", "cont"}, "--mode \"cont\": continuous, single or normal"},
        {{"capture", "--level", "nan"}, "--level \"nan\": a number of volts, -3.4e38 to 3.4e38"},
        {{"capture", "--level", "1,5"}, "--level \"1,5\": a number of volts, -3.4e38 to 3.4e38"},
        // Finite as a double, but no float: the settings keep it as one.
        {{"capture", "--level", "1e39"}, "--level \"1e39\": a number of volts, -3.4e38 to 3.4e38"},
        {{"capture", "--level", "-3.5e38"},
         "--level \"-3.5e38\": a number of volts, -3.4e38 to 3.4e38"},
        {{"capture", "--slope", "rising"}, "--slope \"rising\": + or -"},
        {{"capture", "--position", "8"}, "--position \"8\": 0 to 7"},
        {{"capture", "--sweeps", "-1"}, "--sweeps \"-1\": a whole number, 0 for no limit"},
        {{"capture", "--seconds", "0"}, "--seconds \"0\": a number of seconds above 0"},
        {{"capture", "--timeout", "-2"}, "--timeout \"-2\": a number of seconds above 0"},
        {{"capture", "--sweeps", "2", "--seconds", "3"},
         "--sweeps and --seconds: one of them says how long"},
        {{"dvm", "--readings", "2", "--seconds", "3"},
         "--readings and --seconds: one of them says how long"},
        {{"capture", "--mode", "single", "--sweeps", "3"},
         "--mode single takes one sweep (--mode normal takes more)"},
        {{"capture", "--measure=yes"}, "--measure \"yes\": " + lists},
        {{"capture", "--measure=vpp,vpp"}, "--measure \"vpp,vpp\": " + lists},
        {{"capture", "--measure="}, "--measure \"\": " + lists},
        {{"capture", "--stats=", "--measure"}, "--stats \"\": a file name"},
        {{"capture", "--measure", "freq"}, "unknown option \"freq\""},
        {{"capture", "-o", ""}, "-o \"\": a file name, or - for standard output"},
        {{"capture", "--format", "png"}, "--format \"png\": csv, sr, jsonl, trend or trendjsonl"},
        {{"dvm", "--format", "trend"}, "--format \"trend\": csv or jsonl"},
        {{"dvm", "--format", "sr"}, "--format \"sr\": csv or jsonl"},
        {{"capture", "--port", "379"}, "--port \"379\": 378, 278 or 3bc"},
        {{"capture", "--spectrum=hanning"},
         "--spectrum \"hanning\": hann, flattop, blackmanharris or rectangular"},
        {{"capture", "--spectrum", "hann"}, "unknown option \"hann\""},
        {{"dvm", "--spectrum"}, "unknown option \"--spectrum\" for dvm"},
        // A word is shown with its control bytes escaped.
        {{"capture", "--mode", "\x1b[2J"}, "--mode \"\\x1b[2J\": continuous, single or normal"},
        {{"capture", "--mode", std::string(100, 'n')},
         "--mode \"" + std::string(80, 'n') + "...\": continuous, single or normal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        vxtest::fresh();
        argsrun r = args(c.words);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("vellox: " + c.says + "\nusage: vellox ", 0), 0u) << r.err;
    }
}

// Options each right alone that do not go together: one line naming the
// option, no usage (the usage would not help), status 2.
TEST(CliArgs, OptionsThatDoNotGoTogetherAreOneLine) {
    struct conflictcase {
        std::vector<std::string> words;
        const char* says;
    };
    const conflictcase cases[] = {
        {{"capture", "--sweeps", "1", "--sweeps", "2"}, "vellox: --sweeps is given twice\n"},
        {{"capture", "--period=50", "--period", "50"}, "vellox: --period is given twice\n"},
        {{"dvm", "-o", "a.csv", "-o", "b.csv"}, "vellox: -o is given twice\n"},
        {{"capture", "--measure", "--measure"}, "vellox: --measure is given twice\n"},
        {{"capture", "--measure=vpp", "--measure"}, "vellox: --measure is given twice\n"},
        {{"capture", "--stats"}, "vellox: --stats needs --measure\n"},
        {{"capture", "--stats=s.txt", "--sweeps", "2"}, "vellox: --stats needs --measure\n"},
        // Continuous is the default mode; the mode may come after the option.
        {{"capture", "--timeout", "1"},
         "vellox: --timeout means nothing in continuous mode (only in single or normal)\n"},
        {{"capture", "--timeout", "1", "--mode", "continuous"},
         "vellox: --timeout means nothing in continuous mode (only in single or normal)\n"},
    };
    // What each run gave: its status, and all it printed.
    std::vector<std::string> got, want;
    for (const auto& c : cases) {
        vxtest::fresh();
        const argsrun r = args(c.words);
        got.push_back(std::to_string(r.status) + " " + r.out + r.err +
                      (vx::runcommand != nullptr ? "(and a command to run)" : ""));
        want.push_back(std::string("2 ") + c.says);
    }
    EXPECT_EQ(got, want);
    // The same option, once, in the modes it is for.
    for (const char* mode : {"single", "normal"}) {
        vxtest::fresh();
        argsrun r = args({"capture", "--timeout", "1", "--mode", mode});
        EXPECT_EQ(r.status, -1) << mode << ": " << r.err;
    }
}

// vellox view: the files and patterns beside the options (after "--" a
// name that looks like an option too), opened before any screen starts; a
// file that is no recording, or none, is one line and status 2.
TEST(CliArgs, ViewOpensItsFilesBeforeTheScreen) {
    vxtest::workdir wd;
    ASSERT_NO_FATAL_FAILURE(wd.enter("vellox-cliview"));
    vxtest::writefile("note.txt", "not a recording\n");
    vxtest::sweepfixture f = vxtest::knownsweep(1, 0x10, 6.0, 100);
    f.r.n = 639;
    vxtest::writefile("-a.csv", vxtest::csvof(f.r));
    vxtest::writefile("b-01.csv", vxtest::csvof(f.r));
    struct viewcase {
        std::vector<std::string> words;
        int status;
        const char* says;  // standard error begins so
        int files;         // when it runs
    };
    const viewcase cases[] = {
        {{"view"}, 2, "vellox: view needs FILE... (vellox view --help)\n", 0},
        {{"view", "note.txt"}, 2, "vellox: \"note.txt\": not a recording of vellox's", 0},
        {{"view", "gone.csv"}, 2, "vellox: \"gone.csv\"", 0},
        {{"view", "b-%02d.csv", "--png", "out.png"}, -1, "", 1},
        {{"view", "--", "-a.csv", "b-01.csv"}, -1, "", 2},
        // An option's look: the usage follows, as after any unknown option.
        {{"view", "-a.csv"}, 2, "vellox: unknown option \"-a.csv\"\nusage: vellox", 0},
    };
    for (const viewcase& c : cases) {
        SCOPED_TRACE(c.words.back());
        vxtest::fresh();
        const argsrun r = args(c.words);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
        if (r.err.find("usage") == std::string::npos) {
            EXPECT_EQ(r.err.find('\n'), r.err.empty() ? std::string::npos : r.err.size() - 1)
                << "more than one line: " << r.err;
        }
        if (c.status < 0) {
            EXPECT_EQ(vx::runfilecount, c.files);
            EXPECT_EQ(vx::clionscreen(), vx::runpng == nullptr);
        }
        vx::recordingclose();
    }
    wd.clear();
    wd.leave();
}

// The help and the version where standard output takes no write (vellox
// --help >&-): one line saying so, status 1, as a run that cannot write
// says it.
TEST(CliArgs, HelpThatCannotBeWrittenFailsTheRun) {
    for (const std::vector<std::string>& words : {std::vector<std::string>{"--help"},
                                                  {"--version"},
                                                  {"capture", "--help"},
                                                  {"dvm", "-h"}}) {
        SCOPED_TRACE(words.back());
        vxtest::fresh();
        std::fflush(stdout);
        // Standard output where nothing can be written: the read end of a
        // pipe takes no write, as a closed descriptor takes none (and,
        // unlike one, no file opened meanwhile takes its number).
        const int saved = dup(STDOUT_FILENO);
        ASSERT_GE(saved, 0);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        dup2(ends[0], STDOUT_FILENO);
        close(ends[0]);
        close(ends[1]);
        testing::internal::CaptureStderr();
        held = words;
        held.insert(held.begin(), "vellox");
        std::vector<char*> argv;
        for (auto& w : held) argv.push_back(w.data());
        argv.push_back(nullptr);
        const int st = vx::cliargs(int(held.size()), argv.data());
        // What could not be written stays in stdout's buffer: dropped, so
        // that it does not reach the test's own output.
        __fpurge(stdout);
        std::clearerr(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(st, 1);
        EXPECT_EQ(err, "vellox: " + words.back() +
                           ": cannot write standard output: Bad file descriptor\n");
    }
}

// The completion file (desktop/vellox.bash-completion) lists the tables
// written out: the first words, and a line an option of each command with
// the values it takes.
TEST(CliTables, CompletionFileIsTheOptionTable) {
    const std::string text = vxtest::readfile(VELLOX_COMPLETION);
    ASSERT_FALSE(text.empty()) << VELLOX_COMPLETION;
    auto quoted = [&](const std::string& var) {
        const size_t a = text.find(var + "='");
        if (a == std::string::npos) return std::string();
        const size_t from = a + var.size() + 2;
        return text.substr(from, text.find('\'', from) - from);
    };
    std::string first;
    for (int i = 0; i < vx::clicommandcount(); ++i)
        first += std::string(vx::clicommandat(i)->name) + " ";
    EXPECT_EQ(quoted("_vellox_first"), first + "--help --version");

    std::vector<std::string> want;
    for (int i = 0; i < vx::clicommandcount(); ++i) {
        const vx::clicommand* c = vx::clicommandat(i);
        for (int k = 0; k < vx::clioptioncount(); ++k) {
            const vx::clioption* o = vx::clioptionat(k);
            if ((o->commands & c->bit) == 0) continue;
            std::string line = std::string(c->name) + " " + o->name;
            // A value that may be left out goes after "=": no word of its own.
            switch (o->optional ? vx::optkind::flag : o->kind) {
            case vx::optkind::flag:
            case vx::optkind::choice:
            case vx::optkind::help: break;
            case vx::optkind::whole:
                // A short range is offered number by number.
                if (o->hi - o->lo < 10) {
                    for (long n = o->lo; n <= o->hi; ++n) line += " " + std::to_string(n);
                    break;
                }
                [[fallthrough]];
            case vx::optkind::number:
            case vx::optkind::seconds: line += " :value"; break;
            case vx::optkind::word:
                for (int w = 0; o->words[w] != nullptr; ++w) line += std::string(" ") + o->words[w];
                break;
            case vx::optkind::format:
                for (int f = 0; f < vx::formatcount(); ++f)
                    if (vx::cliwrites(c->bit, vx::formatat(f)))
                        line += std::string(" ") + vx::formatat(f)->name;
                break;
            case vx::optkind::file: line += " :file"; break;
            }
            want.push_back(line);
        }
    }
    std::vector<std::string> got;
    const std::string rows = quoted("_vellox_options");
    for (size_t a = 0; a < rows.size();) {
        size_t b = rows.find('\n', a);
        if (b == std::string::npos) b = rows.size();
        if (b > a) got.push_back(rows.substr(a, b - a));
        a = b + 1;
    }
    EXPECT_EQ(got, want);
}

// ---- runs against the screens ----------------------------------------------

class CliRun : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::fresh();
        ASSERT_NO_FATAL_FAILURE(wd.enter("vellox-cli"));
        vxtest::writefile("VELLOXII.CFG", "378\n14\n13\n7\n");
    }
    void TearDown() override {
        vx::resetrecord();
        vx::resetstream();
        vx::resetgraph();
        vx::setportdev(nullptr);
        wd.clear();
        wd.leave();
    }
    void sim(const std::string& words) {
        std::string err;
        ASSERT_TRUE(vx::simconfigure(words.c_str(), &err)) << words << ": " << err;
    }
    // cliargs and clirun, with what the run said on standard error (and,
    // with out, wrote on standard output).
    int run(std::vector<std::string> words, std::string* err = nullptr,
            std::string* out = nullptr) {
        argsrun a = args(words);
        if (a.status >= 0) return a.status;
        if (out) testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int st = vx::clirun();
        std::string e = testing::internal::GetCapturedStderr();
        if (out) *out = testing::internal::GetCapturedStdout();
        if (err) *err = e;
        return st;
    }
    vxtest::workdir wd;
};

// Every access to the unit as it passes to it: the data-register writes and
// the status reads with what they returned, one word each.
struct tap final : vx::portdev {
    std::vector<uint32_t> log;
    tap() { vx::setportdev(this); }
    ~tap() override { vx::setportdev(nullptr); }
    void out(int port, uint8_t v) override {
        vx::setportdev(nullptr);
        vx::portout(port, v);
        vx::setportdev(this);
        log.push_back(0x1000000u | uint32_t(port) << 8 | v);
    }
    uint8_t in(int port) override {
        vx::setportdev(nullptr);
        const int v = vx::portin(port);
        vx::setportdev(this);
        log.push_back(uint32_t(port) << 8 | uint32_t(v & 0xff));
        return uint8_t(v);
    }
};

// Where two exchanges part, or -1 when they are the same.
long parting(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return long(i);
    return a.size() == b.size() ? -1 : long(std::min(a.size(), b.size()));
}

// The sample columns of a recorded CSV file (channel, raws), the comments
// that tell the time left out.
std::vector<std::string> samplesof(const std::string& text) {
    std::vector<std::string> rows;
    size_t a = text.find('\n');  // after the header
    a = a == std::string::npos ? text.size() : a + 1;
    while (a < text.size()) {
        size_t b = text.find('\n', a);
        if (b == std::string::npos) b = text.size();
        std::string line = text.substr(a, b - a);
        a = b + 1;
        if (line.empty() || line[0] == '#') continue;
        // sweep,time_s,channel,ch1_V,ch1_raw,ch2_V,ch2_raw: all but the sweep's number.
        rows.push_back(line.substr(line.find(',') + 1));
    }
    return rows;
}

TEST_F(CliRun, CaptureIsF7SweepForSweep) {
    struct runcase {
        int16_t mode, channels, period, pos;
        float level;
        const char* sim;
    };
    const runcase cases[] = {
        {0, 0, 100, 4, 0, "range=6"},       {0, 1, 20, 4, 0, "range=2.4"},
        {1, 0, 267, 7, 1.5f, "range=12"},   {2, 1, 100, 1, -0.5f, "range=12/6@3"},
        {2, 0, 50, 0, 0, "range=6 dual=0"},
    };
    const char* words[] = {"continuous", "single", "normal"};
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << words[t.mode] << " channels " << t.channels + 1
                                        << " period " << t.period << " " << t.sim);
        const std::string unit =
            std::string("clock=virtual ch1=sine:73:5 ch2=triangle:41:3 ") + t.sim;
        // F7: the set-up's key, the screen until a key in the third sweep
        // (in single mode after its one sweep).
        vxtest::fresh();
        sim(unit);
        vx::dataport = 0x378;  // as VELLOXII.CFG has it
        vx::statusport = 0x379;
        vx::smode = t.mode;
        vx::channels = t.channels;
        vx::period = t.period;
        vx::trigpos = t.pos;
        vx::triglevel = t.level;
        std::string err;
        ASSERT_TRUE(vx::recordsetup("f7-%d.csv", &err)) << err;
        auto f7 = std::make_unique<tap>();
        vx::pushkey(anykey);
        if (t.mode == 1) vx::pushkey(anykey);
        else vx::pushkeyat(vx::nowus() + 720000, anykey);
        ASSERT_EQ(vx::scope(), 0);
        ASSERT_EQ(vx::endedbykey, 0) << "the key came in a trigger search";
        const int sweeps = vx::simsweeps();
        ASSERT_GE(sweeps, t.mode == 1 ? 1 : 2);
        const std::vector<uint32_t> byf7 = f7->log;
        ASSERT_GT(byf7.size(), 5000u);
        f7.reset();
        vx::resetrecord();

        // The same on the command line, as many sweeps.
        vxtest::fresh();
        sim(unit);
        std::vector<std::string> cmd = {"capture",
                                        "--mode",
                                        words[t.mode],
                                        "--channels",
                                        t.channels ? "2" : "1",
                                        "--period",
                                        std::to_string(t.period),
                                        "--position",
                                        std::to_string(t.pos),
                                        "--level",
                                        std::to_string(t.level),
                                        "-o",
                                        "cli-%d.csv"};
        if (t.mode != 1) {
            cmd.push_back("--sweeps");
            cmd.push_back(std::to_string(sweeps));
        }
        auto cli = std::make_unique<tap>();
        ASSERT_EQ(run(cmd, &err), 0) << err;
        EXPECT_EQ(parting(cli->log, byf7), -1)
            << "the exchange with the unit parts from F7's (" << cli->log.size() << " and "
            << byf7.size() << " accesses)";
        cli.reset();
        for (int k = 1; k <= sweeps; ++k) {
            SCOPED_TRACE(k);
            const std::string a = vxtest::readfile("f7-" + std::to_string(k) + ".csv");
            const std::string b = vxtest::readfile("cli-" + std::to_string(k) + ".csv");
            ASSERT_FALSE(a.empty());
            EXPECT_EQ(samplesof(b), samplesof(a));
            EXPECT_EQ(samplesof(a).size(), 639u);
        }
        EXPECT_EQ(vxtest::readfile("cli-" + std::to_string(sweeps + 1) + ".csv"), "");
        // A unit without a second channel: said so, and channel 1 only.
        EXPECT_EQ(err.find("no second channel") != std::string::npos,
                  t.channels == 1 && std::string(t.sim).find("dual=0") != std::string::npos)
            << err;
        wd.clear();
        vxtest::writefile("VELLOXII.CFG", "378\n14\n13\n7\n");
    }
}

TEST_F(CliRun, DvmTakesTheVoltmetersReadings) {
    // F1 for three passes (Esc seen at the end of the third), then the log
    // of three readings: the same exchange, and each reading's numbers.
    sim("clock=virtual range=12 ch1=dc:3 ch2=dc:-1.5");
    vx::dataport = 0x378;
    vx::statusport = 0x379;
    vx::pushkeyat(vx::nowus() + 2 * 303000 + 250000, esc);
    std::vector<uint32_t> f1;
    {
        tap t;
        vx::dvm();
        f1 = t.log;
    }
    ASSERT_EQ(vx::simsingles(), 6);

    vxtest::fresh();
    sim("clock=virtual range=12 ch1=dc:3 ch2=dc:-1.5");
    std::string err;
    {
        tap t;
        ASSERT_EQ(run({"dvm", "--readings", "3", "-o", "log.csv", "--port", "378"}, &err), 0)
            << err;
        EXPECT_EQ(parting(t.log, f1), -1) << t.log.size() << " and " << f1.size() << " accesses";
    }
    const std::string text = vxtest::readfile("log.csv");
    EXPECT_EQ(text.rfind("time_s,ch1_V,ch1_raw,ch2_raw,range_V\n# vellox voltmeter\n# time: ", 0),
              0u)
        << text;
    // 3 V on 12 V is 127 + 32; -1.5 V is 127 - 16. A pass takes 303 ms and
    // a little: three start pulses, their waits and the port accesses.
    std::vector<std::string> rows;
    for (size_t a = 0; a < text.size();) {
        size_t b = text.find("\n", a);
        rows.push_back(text.substr(a, b - a));
        a = b + 1;
    }
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[3].rfind("0,3,159,111,12", 0), 0u);
    for (int i = 4; i < 6; ++i) {
        const double t = std::strtod(rows[size_t(i)].c_str(), nullptr);
        EXPECT_NEAR(t, 0.303 * (i - 3), 0.002) << rows[size_t(i)];
        EXPECT_NE(rows[size_t(i)].find(",3,159,111,12"), std::string::npos) << rows[size_t(i)];
    }
}

TEST_F(CliRun, TheUnitsFailuresEndTheRunWithStatus1) {
    struct failcase {
        const char* sim;
        std::vector<std::string> words;
        const char* says;
    };
    const failcase cases[] = {
        {"fault=stall:100",
         {"capture"},
         "vellox: data underrun: the unit stopped answering in the sweep, 4 times in a row (a "
         "longer --period, a lower sample rate, may help)\n"},
        {"fault=noready",
         {"capture"},
         "vellox: no answer from the unit: the sweep's ready bit never came\n"},
        {"fault=dead",
         {"capture", "--channels", "2"},
         "vellox: the unit has no second channel: channel 1 only\n"
         "vellox: no answer from the unit: the sweep's ready bit never came\n"},
        // The voltmeter's first conversion: no reading is made up of it.
        {"fault=dead",
         {"dvm", "--readings", "2"},
         "vellox: no answer from the unit: a reading's handshake never came\n"},
        {"fault=dead",
         {"dvm", "-o", "f.jsonl"},
         "vellox: no answer from the unit: a reading's handshake never came\n"},
        // 0 V never rises through 1 V.
        {"ch1=dc:0",
         {"capture", "--mode", "normal", "--level", "1", "--timeout", "0.5"},
         "vellox: no trigger within 0.5 s (level 1 V rising)\n"},
        {"ch1=dc:0",
         {"capture", "--mode", "single", "--level", "-1", "--slope", "-", "--timeout", "2"},
         "vellox: no trigger within 2 s (level -1 V falling)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        vxtest::fresh();
        sim(std::string("clock=virtual ") + c.sim);
        std::vector<std::string> w = c.words;
        if (std::find(w.begin(), w.end(), "-o") == w.end()) {
            w.push_back("-o");
            w.push_back("f.csv");
        }
        std::string err;
        const uint64_t t0 = vx::nowus();
        EXPECT_EQ(run(w, &err), 1);
        EXPECT_EQ(err, c.says);
        EXPECT_EQ(wd.names(), std::vector<std::string>{"VELLOXII.CFG"}) << "a file of a failed run";
        if (c.words[0] == "dvm") {
            // At the first conversion's one second, not a pass later.
            EXPECT_LT(vx::nowus() - t0, 1300000u);
        }
        if (std::string(c.says).find("no trigger") != std::string::npos) {
            // Given up within the search's look for a key after the time.
            const double waited = double(vx::nowus() - t0) / 1e6 - 0.206;
            EXPECT_GE(waited, vx::runtimeout);
            EXPECT_LT(waited, vx::runtimeout + 0.3);
        }
    }
}

// The unit falls silent in the capture of the tries given (counted by their
// start pulses: sweepat), for a little longer than the link waits, as a
// unit whose FIFO overran once does: that sweep is lost to a data underrun.
struct underrunin final : vx::portdev {
    std::vector<int> tries;
    uint64_t last = 0;
    int n = 0;
    explicit underrunin(std::vector<int> t) : tries(std::move(t)) { vx::setportdev(this); }
    ~underrunin() override { vx::setportdev(nullptr); }
    void out(int port, uint8_t v) override {
        vx::setportdev(nullptr);
        vx::portout(port, v);
        vx::setportdev(this);
    }
    uint8_t in(int port) override {
        vx::setportdev(nullptr);
        int v = vx::portin(port);
        vx::setportdev(this);
        if (vx::sweepat != last) {
            last = vx::sweepat;
            ++n;
        }
        const bool silent = std::find(tries.begin(), tries.end(), n) != tries.end() &&
                            vx::nowus() < vx::sweepat + 1100000;
        return uint8_t(silent ? v | 0x08 : v);  // the handshake bit held at idle
    }
};

// A sweep lost to a data underrun is taken again, a few times in a row at
// most: the run still has every sweep asked for, and says how many were
// taken again; when every try underruns, the run fails.
TEST_F(CliRun, SweepLostToAnUnderrunIsTakenAgain) {
    struct retrycase {
        std::vector<int> silent;  // the tries the unit falls silent in
        int status;
        int sweeps;  // in the file
        const char* says;
    };
    const retrycase cases[] = {
        {{2}, 0, 3, "vellox: 1 sweep lost to a data underrun was taken again\n"},
        {{1, 3, 4, 5}, 0, 3, "vellox: 4 sweeps lost to a data underrun were taken again\n"},
        {{2, 3, 4, 5},
         1,
         1,
         "vellox: data underrun: the unit stopped answering in the sweep, 4 times in a row (a "
         "longer --period, a lower sample rate, may help)\n"},
        {{1, 3, 4, 5, 6},
         1,
         1,
         "vellox: data underrun: the unit stopped answering in the sweep, 4 times in a row (a "
         "longer --period, a lower sample rate, may help)\n"
         "vellox: 1 sweep lost to a data underrun was taken again\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        vxtest::fresh();
        sim("clock=virtual range=6 ch1=sine:500:2");
        underrunin unit(c.silent);
        std::string err;
        EXPECT_EQ(run({"capture", "--sweeps", "3", "-o", "u%d.csv"}, &err), c.status);
        EXPECT_EQ(err, c.says);
        for (int k = 1; k <= c.sweeps; ++k)
            EXPECT_EQ(samplesof(vxtest::readfile("u" + std::to_string(k) + ".csv")).size(), 639u)
                << "sweep " << k;
        EXPECT_EQ(wd.names().size(), size_t(c.sweeps) + 1) << "VELLOXII.CFG and the sweeps";
        wd.clear();
        vxtest::writefile("VELLOXII.CFG", "378\n14\n13\n7\n");
    }
}

// A --timeout that passes as the trigger comes: the key the clock queued
// comes too late to end the search (the sweep's samples after the trigger,
// its copy and, from the second sweep on, its range are still to take), so
// the sweep is whole and is written. That key is no stop: the run takes
// every sweep asked for, each with its own time to find its trigger.
TEST_F(CliRun, TimeoutPassingAsTheTriggerComesIsNoStop) {
    // A 500 Hz sine crosses 0 V rising every 2 ms: each sweep finds its
    // trigger within a few samples of its search, some 130 ms after it
    // began, and is done some 60 ms later, or 160 ms with the range.
    for (const char* timeout : {"0.135", "0.15", "0.2", "0.25"}) {
        SCOPED_TRACE(timeout);
        vxtest::fresh();
        sim("clock=virtual range=6 ch1=sine:500:2");
        std::string err;
        EXPECT_EQ(run({"capture", "--mode", "normal", "--level", "0", "--timeout", timeout,
                       "--sweeps", "4", "-o", "t%d.csv"},
                      &err),
                  0);
        EXPECT_EQ(err, "");
        EXPECT_EQ(vx::simsweeps(), 4);
        for (int k = 1; k <= 4; ++k)
            EXPECT_EQ(samplesof(vxtest::readfile("t" + std::to_string(k) + ".csv")).size(), 639u)
                << "sweep " << k;
        wd.clear();
        vxtest::writefile("VELLOXII.CFG", "378\n14\n13\n7\n");
    }
}

TEST_F(CliRun, SecondsAndSweepsSayHowLong) {
    // --seconds ends a search that waits for ever, with the sweeps taken so
    // far (here none) and status 0; --sweeps counts completed sweeps.
    sim("clock=virtual ch1=dc:0");
    std::string err;
    EXPECT_EQ(
        run({"capture", "--mode", "normal", "--level", "1", "--seconds", "1.5", "-o", "n%d.csv"},
            &err),
        0)
        << err;
    EXPECT_EQ(err, "");
    EXPECT_TRUE(wd.names().size() == 1) << "only VELLOXII.CFG";
    // Its stream still begins as CSV does: an empty table, not nothing.
    vxtest::fresh();
    sim("clock=virtual ch1=dc:0");
    std::string out;
    EXPECT_EQ(run({"capture", "--mode", "normal", "--level", "1", "--seconds", "1.5"}, &err, &out),
              0)
        << err;
    EXPECT_EQ(out, "sweep,time_s,channel,ch1_V,ch1_raw,ch2_V,ch2_raw\n");
    // A limit far below a microsecond is still one: the first sweep or
    // reading ends the run (it would round to 0, no limit, on the clock).
    for (const char* cmd : {"capture", "dvm"}) {
        SCOPED_TRACE(cmd);
        vxtest::fresh();
        sim("clock=virtual");
        EXPECT_EQ(run({cmd, "--seconds", "1e-7", "-o", "tick.jsonl"}, &err), 0) << err;
        const std::string ticks = vxtest::readfile("tick.jsonl");
        EXPECT_EQ(std::count(ticks.begin(), ticks.end(), '\n'), 1);
        unlink("tick.jsonl");
    }
    vxtest::fresh();
    sim("clock=virtual");
    EXPECT_EQ(run({"capture", "--seconds", "2", "-o", "c%d.csv"}, &err), 0) << err;
    // A sweep takes 100 ms of start pulse, 64 ms of samples and, from the
    // second on, 101 ms for the range: seven or eight fit in 2 s.
    const int n = vx::simsweeps();
    EXPECT_GE(n, 7);
    EXPECT_LE(n, 9);
    EXPECT_NE(vxtest::readfile("c" + std::to_string(n) + ".csv"), "");
    EXPECT_EQ(vxtest::readfile("c" + std::to_string(n + 1) + ".csv"), "");
    // A trigger level beyond the range: said, and the sweeps run free.
    vxtest::fresh();
    sim("clock=virtual range=6");
    EXPECT_EQ(run({"capture", "--mode", "normal", "--level", "7", "-o", "free.csv"}, &err), 0);
    EXPECT_EQ(err,
              "vellox: the trigger level 7 V lies outside the 6 V range: the sweeps run free\n");
    EXPECT_NE(vxtest::readfile("free.csv").find("# trigger: free run\n"), std::string::npos);
}

// With --no-wait the disk holds the output until the last sweep (a wait
// hook lets it go in that sweep's start pulse): the run goes on meanwhile,
// the sweeps that found every slot of the writer taken are not written, the
// last one is, and the run's status says the output is incomplete. Files a
// sweep: each file whole, numbered as claimed, and the way out tells the
// count; one stream: the sweeps it holds are whole lines under their
// numbers in the run, and the run tells the count at its end.
void releaseatthelastsweep() {
    if (vx::simsweeps() >= 20) vx::writerstall(vx::safestep::none);
}

TEST_F(CliRun, NoWaitDropsWhatTheDiskDidNotTakeAndFailsTheRun) {
    for (const char* out : {"s%d.csv", "out.jsonl"}) {
        SCOPED_TRACE(out);
        const bool files = out[0] == 's';
        vxtest::fresh();
        sim("clock=virtual range=6 ch1=sine:50:2");
        vx::writerstall(files ? vx::safestep::flush : vx::safestep::write);
        vx::addwaithook(releaseatthelastsweep);
        std::string err;
        const int st = run({"capture", "--sweeps", "20", "--no-wait", "-o", out}, &err);
        vx::removewaithook(releaseatthelastsweep);
        EXPECT_EQ(st, 1) << err;
        std::vector<int> numbers, want;
        if (files) {
            EXPECT_EQ(err, "") << "told on the way out";
            EXPECT_EQ(vx::ledgermissed(vx::recordledger()), 3);
            for (int k = 1; k <= 20; ++k) {
                const std::string text = vxtest::readfile("s" + std::to_string(k) + ".csv");
                if (text.empty()) continue;
                numbers.push_back(k);
                EXPECT_EQ(samplesof(text).size(), 639u) << "file " << k;
            }
            EXPECT_EQ(wd.names().size(), 1u + numbers.size()) << "a file half written";
            for (int k = 1; k <= 17; ++k) want.push_back(k);
        } else {
            EXPECT_EQ(err, "vellox: -o: 3 sweeps were not written: out.jsonl did not keep up\n");
            const std::string text = vxtest::readfile(out);
            for (size_t a = 0; a < text.size();) {
                const size_t b = text.find('\n', a);
                ASSERT_NE(b, std::string::npos) << "a line cut short";
                numbers.push_back(std::atoi(text.c_str() + a + 9));  // {"sweep":N
                a = b + 1;
            }
            for (int k = 1; k <= 20; ++k)
                if (k < 17 || k > 19) want.push_back(k);
        }
        EXPECT_EQ(numbers, want);
        wd.clear();
        vxtest::writefile("VELLOXII.CFG", "378\n14\n13\n7\n");
    }
}

// Without --no-wait the run waits for its output: the disk held for a
// while (a thread of the test lets it go) slows the run and costs nothing,
// every sweep in its file or its line, status 0.
TEST_F(CliRun, RunWaitsForItsOutputAndLosesNothing) {
    for (const char* out : {"s%d.csv", "out.jsonl", "out.csv"}) {
        SCOPED_TRACE(out);
        const bool files = out[0] == 's';
        vxtest::fresh();
        sim("clock=virtual range=6 ch1=sine:50:2");
        vx::writerstall(files ? vx::safestep::flush : vx::safestep::write);
        std::thread release([] {
            // Held until the writer's slots are all taken and a while more.
            vx::writerwaitheld(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            vx::writerstall(vx::safestep::none);
        });
        std::string err;
        const int st = run({"capture", "--sweeps", "24", "-o", out}, &err);
        release.join();
        EXPECT_EQ(st, 0) << err;
        EXPECT_EQ(err, "");
        EXPECT_EQ(vx::ledgermissed(files ? vx::recordledger() : vx::streamledger()), 0);
        if (files) {
            for (int k = 1; k <= 24; ++k)
                EXPECT_EQ(samplesof(vxtest::readfile("s" + std::to_string(k) + ".csv")).size(),
                          639u)
                    << "file " << k;
            EXPECT_EQ(wd.names().size(), 25u);
        } else if (out[4] == 'j') {
            const std::string text = vxtest::readfile(out);
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 24);
        } else {
            EXPECT_EQ(samplesof(vxtest::readfile(out)).size(), 24u * 639u);
        }
        wd.clear();
        vxtest::writefile("VELLOXII.CFG", "378\n14\n13\n7\n");
    }
}

// What -o names and --format says choose the output, and what one file
// holds: a CSV or JSON lines file the whole run (one header, the sweeps one
// after another), a session one sweep (a run of more is refused before the
// unit is touched: each would replace the last), a counter's files a sweep
// each.
TEST_F(CliRun, OutputsChosenByNameAndFormat) {
    sim("clock=virtual");
    struct outcase {
        std::vector<std::string> words;
        int status;
        const char* says;   // standard error, or nullptr for nothing
        const char* file;   // the file written, or nullptr
        const char* start;  // how it starts
        int sweeps;         // the sweeps it holds (-1: not counted)
    };
    const outcase cases[] = {
        {{"capture", "-o", "a.csv"}, 0, nullptr, "a.csv", "sweep,time_s,channel,", 1},
        {{"capture", "--sweeps", "3", "-o", "a.csv"}, 0, nullptr, "a.csv", "sweep,time_s,", 3},
        {{"capture", "--sweeps", "3", "-o", "a%d.csv"}, 0, nullptr, "a3.csv", "sweep,", 1},
        {{"capture", "-o", "a.SR"}, 0, nullptr, "a.SR", "PK", -1},
        {{"capture", "--mode", "single", "-o", "a.sr"}, 0, nullptr, "a.sr", "PK", -1},
        {{"capture", "-o", "a.dat", "--format", "sr"}, 0, nullptr, "a.dat", "PK", -1},
        {{"capture", "-o", "a.jsonl"}, 0, nullptr, "a.jsonl", "{\"sweep\":1,", 1},
        {{"capture", "--sweeps", "3", "-o", "a.jsonl"}, 0, nullptr, "a.jsonl", "{\"sweep\":1,", 3},
        {{"capture", "-o", "r%02d.jsonl"}, 0, nullptr, "r01.jsonl", "{\"sweep\":1,", 1},
        {{"capture", "-o", "a.txt", "--format", "jsonl"}, 0, nullptr, "a.txt", "{\"sweep\":1,", 1},
        {{"dvm", "--readings", "1", "-o", "d.jsonl"}, 0, nullptr, "d.jsonl", "{\"time\":\"", -1},
        {{"capture", "--spectrum", "-o", "a.jsonl"}, 0, nullptr, "a.jsonl", "{\"sweep\":1,", 1},
        // The spectrum has a place in JSON lines only.
        {{"capture", "--spectrum", "-o", "-"},
         2,
         "vellox: --spectrum: csv has no place for a spectrum: -o FILE.jsonl or --format jsonl\n",
         nullptr,
         nullptr,
         -1},
        {{"capture", "--spectrum=flattop", "-o", "a%d.sr"},
         2,
         "vellox: --spectrum: sr has no place for a spectrum: -o FILE.jsonl or --format jsonl\n",
         nullptr,
         nullptr,
         -1},
        {{"capture", "--spectrum", "--measure", "--format", "trendjsonl"},
         2,
         "vellox: --spectrum: trendjsonl has no place for a spectrum: -o FILE.jsonl or --format "
         "jsonl\n",
         nullptr,
         nullptr,
         -1},
        {{"capture", "--sweeps", "2", "-o", "a.sr"},
         2,
         "vellox: -o a.sr: a sigrok session holds one sweep; for more, number the files: -o "
         "a%d.sr\n",
         nullptr,
         nullptr,
         -1},
        {{"capture", "--seconds", "1", "-o", "a.dat", "--format", "sr"},
         2,
         "vellox: -o a.dat: a sigrok session holds one sweep; for more, number the files: -o "
         "a.dat%d\n",
         nullptr,
         nullptr,
         -1},
        {{"capture", "-o", "a.csv", "--format", "sr"},
         2,
         "vellox: -o a.csv: the name says csv, --format says sr\n",
         nullptr,
         nullptr,
         -1},
        {{"capture", "-o", "a.txt"},
         2,
         "vellox: -o a.txt: the name ends in neither .csv, .sr nor .jsonl: --format says which\n",
         nullptr,
         nullptr,
         -1},
        {{"capture", "-o", "a\x1b[2J.dat"},
         2,
         "vellox: -o a\\x1b[2J.dat: the name ends in neither .csv, .sr nor .jsonl: --format says "
         "which\n",
         nullptr,
         nullptr,
         -1},
        {{"capture", "--format", "sr"},
         2,
         "vellox: -o -: a sigrok session is a file a sweep: name it FILE.sr\n",
         nullptr,
         nullptr,
         -1},
        {{"dvm", "-o", "d.sr"},
         2,
         "vellox: -o d.sr: the voltmeter writes csv or jsonl\n",
         nullptr,
         nullptr,
         -1},
        {{"capture", "-o", "gone/a.csv"},
         2,
         "vellox: -o: gone/a.csv: its directory gone cannot be reached (No such file or "
         "directory)\n",
         nullptr,
         nullptr,
         -1},
        {{"dvm", "-o", "gone/d.csv"},
         2,
         "vellox: -o: gone/d.csv: its directory gone cannot be reached (No such file or "
         "directory)\n",
         nullptr,
         nullptr,
         -1},
        {{"capture", "-o", "b-%s.csv"},
         2,
         "vellox: -o: \"b-%s.csv\": the only % sequence it takes is one counter, %d or %0Nd\n",
         nullptr,
         nullptr,
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[2]);
        vxtest::fresh();
        sim("clock=virtual");
        std::string err;
        EXPECT_EQ(run(c.words, &err), c.status);
        EXPECT_EQ(err, c.says ? c.says : "");
        if (c.file) {
            const std::string text = vxtest::readfile(c.file);
            EXPECT_EQ(text.rfind(c.start, 0), 0u) << c.file;
            if (c.sweeps >= 0) {
                const size_t n = c.start[0] == '{'
                                     ? size_t(std::count(text.begin(), text.end(), '\n'))
                                     : samplesof(text).size() / 639;
                EXPECT_EQ(n, size_t(c.sweeps)) << c.file;
            }
        }
        if (c.status == 2) {
            EXPECT_EQ(vx::simsweeps(), 0) << "a bad target ends before the unit";
        }
        wd.clear();
        vxtest::writefile("VELLOXII.CFG", "378\n14\n13\n7\n");
    }
}

TEST_F(CliRun, MeasureGoesWithEachSweep) {
    // A 500 Hz square of 2 V at 100 us: 20 samples a period, 127 +- 43 on
    // the 6 V range.
    sim("clock=virtual range=6 ch1=square:500:2 ch2=square:500:1");
    std::string err;
    std::string trend;
    const int st = run({"capture", "--measure", "--sweeps", "2", "-o", "m%d.csv"}, &err, &trend);
    ASSERT_EQ(st, 0) << err;
    // Standard output: the trend, a header and a row a sweep.
    std::vector<std::string> lines;
    for (size_t a = 0; a < trend.size();) {
        size_t b = trend.find('\n', a);
        lines.push_back(trend.substr(a, b - a));
        a = b + 1;
    }
    ASSERT_EQ(lines.size(), 3u) << trend;
    EXPECT_EQ(lines[0].rfind("sweep,time,ch1_max_V,ch1_min_V,ch1_vpp_V,", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(",ch1_freq_Hz,"), std::string::npos);
    EXPECT_EQ(lines[0].find("ch2_"), std::string::npos) << "one channel";
    for (int k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        const std::string& row = lines[size_t(k)];
        EXPECT_EQ(row.rfind(std::to_string(k) + ",20", 0), 0u) << row;  // its number, its year
        EXPECT_NE(row.find(",2.015625,-2.015625,4.03125,"), std::string::npos) << row;
        EXPECT_NE(row.find(",0.002,500,0.001,0.001,50,"), std::string::npos) << row;
        const std::string file = vxtest::readfile("m" + std::to_string(k) + ".csv");
        EXPECT_NE(file.find("# measured ch1_vpp_V: 4.03125\n"), std::string::npos);
        EXPECT_NE(file.find("# measured ch1_freq_Hz: 500\n"), std::string::npos);
    }

    // On standard output with the sweeps, in them: two channels as JSON.
    vxtest::fresh();
    sim("clock=virtual range=6 ch1=sine:500:2 ch2=sine:500:2");
    std::string j;
    ASSERT_EQ(run({"capture", "--measure", "--channels", "2", "--format", "jsonl"}, &err, &j), 0);
    const size_t at = j.find(",\"measurements\":{\"ch1_max_V\":");
    ASSERT_NE(at, std::string::npos);
    const std::string m = j.substr(at);
    EXPECT_NE(m.find(",\"ch1_freq_Hz\":500,"), std::string::npos) << m;
    EXPECT_NE(m.find(",\"ch2_freq_Hz\":500,"), std::string::npos) << m;
    // Equal sines taken one period apart: in phase, as they are.
    const size_t ph = m.find("\"phase_deg\":");
    ASSERT_NE(ph, std::string::npos) << m;
    EXPECT_LT(std::abs(std::strtod(m.c_str() + ph + 12, nullptr)), 1.0) << m;
    EXPECT_EQ(std::count(j.begin(), j.end(), '\n'), 1);
}

}  // namespace

namespace {

// The number after "key": in text from at on, and the numbers of the
// array after it; nan and nothing when the key is not there.
double numberafter(const std::string& text, const std::string& key, size_t at = 0) {
    const size_t k = text.find("\"" + key + "\":", at);
    if (k == std::string::npos) return std::nan("");
    return std::strtod(text.c_str() + k + key.size() + 3, nullptr);
}
std::vector<double> arrayafter(const std::string& text, const std::string& key, size_t at = 0) {
    std::vector<double> out;
    const size_t k = text.find("\"" + key + "\":[", at);
    if (k == std::string::npos) return out;
    const char* p = text.c_str() + k + key.size() + 4;
    while (*p != ']' && *p != 0) {
        char* end = nullptr;
        out.push_back(std::strtod(p, &end));
        if (end == p) break;
        p = *end == ',' ? end + 1 : end;
    }
    return out;
}

}  // namespace

// --spectrum: each sweep's line carries the spectrum of each of its
// channels, its tone's peak within a bin of its frequency and its level
// within 0.1 dB of the sine's RMS (8-bit samples, between the bins), at
// the shortest and longer periods, with each window that measures between
// the bins.
TEST_F(CliRun, SpectrumOfEachChannelInItsJsonLine) {
    struct tonecase {
        int period, channels;
        const char* window;     // the option's value, "" for none (hann)
        const char* word;       // as the line names it
        double hz[2], peak[2];  // each channel's sine, its frequency and peak volts
    };
    const tonecase cases[] = {
        {20, 1, "", "hann", {1000, 0}, {2, 0}},
        {20, 2, "flattop", "flattop", {1000, 3000}, {2, 1.5}},
        {100, 1, "blackmanharris", "blackmanharris", {250, 0}, {4, 0}},
        {267, 2, "hann", "hann", {100, 37}, {3, 1.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.period << " us, " << c.channels << " ch, " << c.word);
        vxtest::fresh();
        char words[160];
        std::snprintf(words, sizeof words, "clock=virtual range=6 ch1=sine:%g:%g ch2=sine:%g:%g",
                      c.hz[0], c.peak[0], c.hz[1] > 0 ? c.hz[1] : 50, c.peak[1]);
        sim(words);
        std::vector<std::string> args = {"capture",
                                         "--period",
                                         std::to_string(c.period),
                                         "--channels",
                                         std::to_string(c.channels),
                                         "--sweeps",
                                         "2",
                                         "--format",
                                         "jsonl"};
        args.push_back(c.window[0] != 0 ? std::string("--spectrum=") + c.window : "--spectrum");
        std::string err, out;
        ASSERT_EQ(run(args, &err, &out), 0) << err;
        EXPECT_EQ(err, "");
        ASSERT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out.substr(0, 200);
        const std::string line = out.substr(out.find('\n') + 1);  // the second sweep's
        const size_t at = line.find(",\"spectrum\":{\"window\":\"" + std::string(c.word) + "\",");
        ASSERT_NE(at, std::string::npos) << line.substr(0, 200);
        // The bins: 1 / (N dt) apart, N the transform's length, dt the
        // channel's own sample interval.
        const int length = 640 / c.channels;
        const double step = 1e6 / (length * c.period * c.channels);
        EXPECT_NEAR(numberafter(line, "bin_Hz", at), step, 1e-6);
        const std::vector<double> hz = arrayafter(line, "Hz", at);
        ASSERT_EQ(hz.size(), size_t(length / 2 + 1));
        for (size_t k = 0; k < hz.size(); ++k) EXPECT_NEAR(hz[k], double(k) * step, 0.0006) << k;
        for (int ch = 0; ch < 2; ++ch) {
            SCOPED_TRACE(ch + 1);
            const size_t from = line.find(ch == 0 ? "\"ch1\":{\"dBV\":" : "\"ch2\":{\"dBV\":", at);
            if (ch >= c.channels) {
                EXPECT_EQ(from, std::string::npos) << "a channel the sweep lacks";
                continue;
            }
            ASSERT_NE(from, std::string::npos);
            const std::vector<double> dbv = arrayafter(line, "dBV", from);
            ASSERT_EQ(dbv.size(), hz.size());
            const double want = 20 * std::log10(c.peak[ch] / std::sqrt(2.0));
            EXPECT_NEAR(numberafter(line, "peak_Hz", from), c.hz[ch], step);
            EXPECT_NEAR(numberafter(line, "peak_dBV", from), want, 0.1);
            // The bin nearest the tone is the highest, and at most its level.
            const auto top = std::max_element(dbv.begin(), dbv.end());
            EXPECT_NEAR(double(top - dbv.begin()) * step, c.hz[ch], step);
            EXPECT_LT(*top, want + 0.1);
        }
    }

    // No tone: no peak, and every level a number.
    vxtest::fresh();
    sim("clock=virtual range=6 ch1=dc:0");
    std::string err, out;
    ASSERT_EQ(run({"capture", "--spectrum", "--format", "jsonl"}, &err, &out), 0) << err;
    const size_t at = out.find("\"spectrum\":");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(out.find("\"peak_Hz\":null,\"peak_dBV\":null}}}\n", at), std::string::npos)
        << out.substr(at, 100);
    for (double v : arrayafter(out, "dBV", at)) EXPECT_TRUE(std::isfinite(v));
}

namespace {

std::vector<std::string> linesof(const std::string& text, const char* eol) {
    std::vector<std::string> lines;
    for (size_t a = 0; a < text.size();) {
        const size_t b = text.find(eol, a);
        if (b == std::string::npos) {
            lines.push_back(text.substr(a) + "<no end of line>");
            break;
        }
        lines.push_back(text.substr(a, b - a));
        a = b + std::strlen(eol);
    }
    return lines;
}

// The measurements alone, a row a sweep: the trend file's columns of the
// values --measure names, and nothing else on standard output or standard
// error; as JSON lines, the same fields a line. Two channels of 500 Hz
// squares, channel 2 a tenth of a period behind.
TEST_F(CliRun, MeasurementsAloneARowASweep) {
    sim("clock=virtual range=6 ch1=square:500:2 ch2=square:500:2:0:-36deg");
    std::string err, out;
    ASSERT_EQ(run({"capture", "--channels", "2", "--measure=freq,duty,rise,delay", "--format",
                   "trend", "--seconds", "10"},
                  &err, &out),
              0)
        << err;
    EXPECT_EQ(err, "");
    const std::vector<std::string> lines = linesof(out, "\n");
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[0],
              "time,elapsed_s,ch1_freq_Hz,ch1_duty_pct,ch1_rise_s,ch2_freq_Hz,ch2_duty_pct,"
              "ch2_rise_s,delay_s,ch1_rise_bound,ch2_rise_bound,delay_resolution_s");
    double last = -1;
    for (size_t k = 1; k < lines.size(); ++k) {
        SCOPED_TRACE(lines[k]);
        const std::vector<std::string> f = vxtest::csvfields(lines[k]);
        ASSERT_EQ(f.size(), 12u);
        EXPECT_EQ(f[0].size(), 27u);  // ISO 8601 to the microsecond
        const double elapsed = std::strtod(f[1].c_str(), nullptr);
        EXPECT_GT(elapsed, last);
        EXPECT_LT(elapsed, 10);
        last = elapsed;
        EXPECT_EQ(f[2], "500");
        EXPECT_EQ(f[5], "500");
        // Square edges: a bound of a channel's sample interval, and the
        // delay known to one either way.
        EXPECT_EQ(f[4], "2e-04");
        EXPECT_EQ(f[9], "1");
        EXPECT_EQ(f[11], "2e-04");
        EXPECT_NEAR(std::strtod(f[8].c_str(), nullptr), 0.2e-3, 0.2e-3);
    }
    EXPECT_EQ(lines.size() - 1, size_t(vx::sweepstats()->sweeps));

    // The same as JSON lines, to a file, one a sweep.
    vxtest::fresh();
    sim("clock=virtual range=6 ch1=square:500:2 ch2=square:500:2:0:-36deg");
    ASSERT_EQ(run({"capture", "--channels", "2", "--measure=freq,delay", "--format", "trendjsonl",
                   "--sweeps", "3", "-o", "m.jsonl"},
                  &err, &out),
              0)
        << err;
    EXPECT_EQ(out, "");
    const std::vector<std::string> json = linesof(vxtest::readfile("m.jsonl"), "\n");
    ASSERT_EQ(json.size(), 3u);
    for (const std::string& l : json) {
        EXPECT_EQ(l.rfind("{\"time\":\"", 0), 0u) << l;
        EXPECT_NE(l.find("\",\"elapsed_s\":"), std::string::npos) << l;
        EXPECT_NE(l.find(",\"ch1_freq_Hz\":500,\"ch2_freq_Hz\":500,\"delay_s\":"),
                  std::string::npos)
            << l;
        EXPECT_NE(l.find(",\"delay_resolution_s\":2e-04}"), std::string::npos) << l;
    }
    // Run again, the file is ours and replaced; a file of the voltmeter's
    // log, which begins with its time too, is not.
    vxtest::fresh();
    sim("clock=virtual");
    ASSERT_EQ(run({"capture", "--measure=vpp", "--format", "trendjsonl", "-o", "m.jsonl"}, &err), 0)
        << err;
    EXPECT_EQ(linesof(vxtest::readfile("m.jsonl"), "\n").size(), 1u);
    vxtest::writefile("log.jsonl", "{\"time\":\"2026-01-02T03:04:05.678901Z\",\"time_s\":0}\n");
    vxtest::fresh();
    EXPECT_EQ(run({"capture", "--measure", "--format", "trendjsonl", "-o", "log.jsonl"}, &err), 2);
    EXPECT_NE(err.find("log.jsonl is not a JSON lines file of vellox measurements"),
              std::string::npos)
        << err;

    // Only with --measure; a name of the sweeps' CSV takes the table too.
    vxtest::fresh();
    EXPECT_EQ(run({"capture", "--format", "trend"}, &err), 2);
    EXPECT_EQ(err, "vellox: --format trend writes the measurements alone: give --measure too\n");
    vxtest::fresh();
    sim("clock=virtual");
    ASSERT_EQ(
        run({"capture", "--measure=freq", "--format", "trend", "--sweeps", "2", "-o", "t.csv"},
            &err),
        0)
        << err;
    const std::vector<std::string> t = linesof(vxtest::readfile("t.csv"), "\n");
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0], "time,elapsed_s,ch1_freq_Hz,ch2_freq_Hz");
}

// --stats: the values' statistics over the run, a table at its end on
// standard error, or in a file (checked at start, and only a table of
// ours replaced); n counts the sweeps that measured each value.
TEST_F(CliRun, StatisticsOfTheRunAtItsEnd) {
    sim("clock=virtual range=6 ch1=square:500:2 ch2=square:80:1");
    std::string err, out;
    ASSERT_EQ(
        run({"capture", "--channels", "2", "--measure=freq,rise,phase", "--stats", "--sweeps", "4"},
            &err, &out),
        0)
        << err;
    const std::vector<std::string> lines = linesof(err, "\n");
    const std::vector<std::string> want = {
        "vellox: statistics of 4 sweeps:",
        "              now        min        mean       max        sd         n",
        "CH1 f         500 Hz     500 Hz     500 Hz     500 Hz     0.00 Hz    4",
        "CH1 rise      < 200 us   --         --         --         --         0/4",
        "CH2 f         80.0 Hz    80.0 Hz    80.0 Hz    80.0 Hz    0.00 Hz    4",
        "CH2 rise      < 200 us   --         --         --         --         0/4",
        // 500 Hz against 80 Hz: no phase in any sweep.
        "phase         --         --         --         --         --         0/4",
    };
    EXPECT_EQ(lines, want);
    // The sweeps' CSV on standard output holds the values named.
    EXPECT_NE(out.find("# measured ch1_freq_Hz: 500\n"), std::string::npos);
    EXPECT_NE(out.find("# measured phase_deg: --\n"), std::string::npos);
    EXPECT_EQ(out.find("# measured ch1_vpp_V"), std::string::npos);

    vxtest::fresh();
    sim("clock=virtual range=6 ch1=square:500:2");
    ASSERT_EQ(run({"capture", "--measure=vpp", "--stats=s.txt", "--sweeps", "2", "-o", "r.csv"},
                  &err, &out),
              0)
        << err;
    EXPECT_EQ(linesof(out, "\n").size(), 3u) << "the measurements on standard output";
    const std::vector<std::string> file = linesof(vxtest::readfile("s.txt"), "\n");
    ASSERT_EQ(file.size(), 3u);
    EXPECT_EQ(file[0], "# vellox statistics of 2 sweeps");
    EXPECT_EQ(file[2].rfind("CH1 Vpp       4.03 V     4.03 V ", 0), 0u) << file[2];
    vxtest::fresh();
    sim("clock=virtual");
    ASSERT_EQ(run({"capture", "--measure", "--stats=s.txt", "-o", "r.csv"}, &err, &out), 0) << err;
    EXPECT_EQ(vxtest::readfile("s.txt").rfind("# vellox statistics of 1 sweep\n", 0), 0u);

    // A file there that is not ours is refused before the run and kept.
    vxtest::writefile("notes.txt", "mine\n");
    vxtest::fresh();
    EXPECT_EQ(run({"capture", "--measure", "--stats=notes.txt"}, &err), 2);
    EXPECT_EQ(err,
              "vellox: --stats: notes.txt is not a table of vellox statistics (only such a file is "
              "replaced)\n");
    EXPECT_EQ(vxtest::readfile("notes.txt"), "mine\n");
}

}  // namespace
