// SPDX-License-Identifier: GPL-3.0-or-later
// A sweep of the scope and a pass of the voltmeter allocate nothing on the
// heap. This binary replaces the C library's malloc family and the global
// operator new and delete with ones that count while armed; a port device in front of the simulated
// unit arms the count at the start pulse of a later sweep (or pass) and disarms it a few sweeps
// (passes) on, so the count covers the steady state: start pulse, ready wait, capture, copy, range
// read, erase, grid, dots and key test. Every thread's allocations count while armed: the files of
// the sweeps are written on the writer's thread, which the port device lets finish what came
// before the count (writerdrain) and what came during it, so its work for the counted sweeps is
// counted whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <string>

#include "analyse/analyse.h"
#include "cli/cli.h"
#include "display/dvm.h"
#include "display/scope.h"
#include "link/capture.h"
#include "link/lookup.h"
#include "live/live.h"
#include "platform/console/keys.h"
#include "platform/files/writer.h"
#include "platform/graphics/display.h"
#include "platform/graphics/frame.h"
#include "platform/graphics/graph.h"
#include "platform/process/clock.h"
#include "platform/record/record.h"
#include "platform/record/stream.h"
#include "platform/unit/backend.h"
#include "platform/unit/port.h"
#include "platform/unit/sim.h"
#include "settings/settings.h"
#include "tests/support/allocount.h"
#include "tests/support/fresh.h"
#include "tests/support/scripted.h"
#include "tests/support/workdir.h"

using vxtest::allocarmed;
using vxtest::allocations;
using vxtest::countsmalloc;

namespace {

// With malloc counted, new is counted through it; else here.
void* counted(std::size_t n) {
    if (allocarmed && !countsmalloc) vxtest::countallocation();
    void* p = std::malloc(n ? n : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void* countedaligned(std::size_t n, std::align_val_t a) {
    if (allocarmed && !countsmalloc) vxtest::countallocation();
    std::size_t al = static_cast<std::size_t>(a);
    void* p = std::aligned_alloc(al, (n + al - 1) / al * al);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return counted(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(std::size_t n, std::align_val_t a) { return countedaligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return countedaligned(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

// Passes every access on to the simulated unit and counts the start pulses
// of one kind (the byte that pulls the start line low); arms the count at
// pulse number from and disarms it at pulse number to.
struct armingport final : vx::portdev {
    uint8_t pulse = 0;
    int from = 0, to = 0;
    int seen = 0;
    uint8_t last = 0xFF;
    void out(int port, uint8_t v) override {
        if (v == pulse && (last & 0x20)) {
            ++seen;
            // The writer done with the sweeps before, and with those counted.
            if (seen == from || seen == to) vx::writerdrain();
            if (seen == from) allocarmed = true;
            if (seen == to) allocarmed = false;
        }
        last = v;
        vx::simdev()->out(port, v);
    }
    uint8_t in(int port) override { return vx::simdev()->in(port); }
};

class NoAlloc : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::fresh();
        std::string err;
        ASSERT_TRUE(vx::simconfigure("clock=virtual", &err)) << err;
        allocarmed = false;
        allocations = 0;
    }
    void TearDown() override {
        allocarmed = false;
        vx::resetgraph();
        vx::setportdev(nullptr);
    }
    armingport port;
};

// The counter itself: an allocation while armed is counted, one while
// disarmed is not. Without this a replacement that never took effect
// would let every check below pass.
TEST_F(NoAlloc, CounterSeesAllocations) {
    allocarmed = true;
    auto* p = new std::string(100, 'x');
    allocarmed = false;
    auto* q = new std::string(100, 'y');
    EXPECT_GE(allocations, 1);
    long seen = allocations;
    delete p;
    delete q;
    EXPECT_EQ(allocations, seen);
    if (countsmalloc) {
        allocarmed = true;
        void* volatile m = std::malloc(64);
        allocarmed = false;
        EXPECT_EQ(allocations, seen + 1) << "malloc is not counted";
        std::free(m);
    }
}

struct sweepcase {
    int16_t smode;
    int16_t channels;
    float level;
};

// Every later sweep, with its measurements and the strip's lines, and with
// VELLOX_SNAPSHOT every later sweep's PNG too, with VELLOX_RECORD every
// later sweep's CSV or .sr file (one file, or a numbered series), and with
// VELLOX_TREND every later sweep's row: the writer's work included.
TEST_F(NoAlloc, LaterScopeSweeps) {
    const sweepcase cases[] = {
        {0, 0, 0.0f},  // continuous, one channel
        {0, 1, 0.0f},  // continuous, two channels
        {2, 0, 0.0f},  // normal, triggered at 0 V
        {2, 1, 1.0f},  // normal, two channels, triggered at 1 V
    };
    vxtest::workdir dir;
    ASSERT_NO_FATAL_FAILURE(dir.enter("vellox-noalloc"));
    struct withcase {
        const char* what;
        const char* snapshot;
        const char* record;
        const char* trend;
    };
    const withcase withs[] = {
        {"", nullptr, nullptr, nullptr},
        {"the PNG snapshot", "shot.png", nullptr, nullptr},
        {"the CSV recorder", nullptr, "sweep.csv", nullptr},
        {"the sigrok recorder", nullptr, "sweep.sr", nullptr},
        {"a numbered series of sessions", nullptr, "s-%d.sr", nullptr},
        {"the trend file", nullptr, nullptr, "trend.csv"},
    };
    for (const auto& w : withs) {
        const char* with = w.what;
        const bool record = w.record != nullptr;
        const bool trend = w.trend != nullptr;
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "smode " << c.smode << " channels " << c.channels
                                            << " with " << (with[0] ? with : "nothing more"));
            SetUp();
            std::string err;
            ASSERT_TRUE(vx::displaysetup("none", w.snapshot, &err)) << err;
            ASSERT_TRUE(vx::recordsetup(w.record, &err)) << err;
            ASSERT_TRUE(vx::trendsetup(w.trend, &err)) << err;
            vx::smode = c.smode;
            vx::channels = c.channels;
            vx::triglevel = c.level;
            // Sweep pulses 2 to 5: three whole later sweeps, range reads and
            // drawing included. The key that ends the screen comes after them.
            port = armingport{};
            port.pulse = 0xDF;
            port.from = 2;
            port.to = 5;
            vx::setportdev(&port);
            vx::pushkey(0x3920);             // configvellox's key
            vx::pushkeyat(2000000, 0x3920);  // about seven sweeps on
            ASSERT_EQ(vx::scope(), 0);
            EXPECT_GE(port.seen, 5) << "the screen ended before the counted sweeps";
            EXPECT_FALSE(allocarmed);
            EXPECT_EQ(allocations, 0) << "heap allocations during three later sweeps";
            if (record) {
                EXPECT_EQ(vx::ledgerfirst(vx::recordledger()), nullptr);
                EXPECT_EQ(vx::ledgermissed(vx::recordledger()), 0);
                const std::string first = vx::recordname(1);
                EXPECT_EQ(access(first.c_str(), F_OK), 0) << "no sweep recorded";
            }
            if (trend) {
                EXPECT_EQ(vx::ledgerfirst(vx::trendledger()), nullptr);
                EXPECT_GE(vxtest::readfile("trend.csv").size(), 5 * 200u) << "rows missing";
            }
            EXPECT_GE(vx::graphstriplinecount(), 1) << "the strip has no lines";
            TearDown();
        }
    }
    ASSERT_TRUE(vx::displaysetup("none", nullptr, nullptr));
    vx::resetrecord();
    vx::resettrend();
    dir.clear();
    dir.leave();
}

// The command line's stream: a sweep handed over and written out, as CSV
// and as JSON lines, on the writer's thread.
TEST_F(NoAlloc, StreamedSweeps) {
    vxtest::workdir dir;
    ASSERT_NO_FATAL_FAILURE(dir.enter("vellox-noalloc"));
    static uint8_t samples[640];
    for (int x = 0; x < 640; ++x) samples[x] = uint8_t(x * 3);
    static const vx::recordvalue values[] = {{"ch1_vpp_V", 4.5, true, false}};
    vx::sweeprecord r{samples, 640,   100, 1, 0x10, 6.0,    0, 0.0, 1,
                      4,       false, 318, 0, 1,    values, 1, 1};
    for (const vx::outputformat* f : {vx::formatnamed("csv"), vx::formatnamed("jsonl")}) {
        SCOPED_TRACE(f->name);
        std::string err;
        ASSERT_TRUE(vx::streamopen(f == vx::formatnamed("csv") ? "out.csv" : "out.jsonl", f, false,
                                   "-o", &err))
            << err;
        // The first: the file's header, and the header of the measurements'
        // table on standard output.
        testing::internal::CaptureStdout();
        ASSERT_TRUE(vx::streamsweep(&r));
        ASSERT_TRUE(vx::streammeasures(&r));
        ASSERT_TRUE(vx::streamflush());
        testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();  // the rows of the measurements go there
        allocations = 0;
        allocarmed = true;
        for (int k = 0; k < 3; ++k) {
            r.number = k + 2;
            vx::streamsweep(&r);
            vx::streammeasures(&r);  // "2,2026-01-02T03:04:05.678901Z,4.5"
        }
        vx::streamflush();
        allocarmed = false;
        const std::string lines = testing::internal::GetCapturedStdout();
        EXPECT_EQ(allocations, 0) << "heap allocations for three sweeps streamed";
        EXPECT_EQ(lines.size(), 3 * 34u) << lines;
        EXPECT_TRUE(vx::streamclose());
        EXPECT_EQ(vx::ledgermissed(vx::streamledger()), 0);
        vx::resetstream();
    }
    dir.clear();
    dir.leave();
}

// vellox capture --spectrum: later sweeps, each one's spectrum worked out
// and written with it as a JSON line on the writer's thread.
TEST_F(NoAlloc, CaptureWithTheSpectrum) {
    vxtest::workdir dir;
    ASSERT_NO_FATAL_FAILURE(dir.enter("vellox-noalloc"));
    vxtest::writefile("VELLOXII.CFG", "378\n14\n13\n7\n");
    for (const char* ch : {"1", "2"}) {
        SCOPED_TRACE(testing::Message() << ch << " channels");
        SetUp();
        std::string words[] = {"vellox",   "capture", "--spectrum", "--channels", ch,
                               "--sweeps", "7",       "-o",         "run.jsonl"};
        char* argv[10] = {};
        for (int i = 0; i < 9; ++i) argv[i] = words[i].data();
        ASSERT_EQ(vx::cliargs(9, argv), -1);
        // Sweep pulses 3 to 6: three whole later sweeps.
        port = armingport{};
        port.pulse = 0xDF;
        port.from = 3;
        port.to = 6;
        vx::setportdev(&port);
        EXPECT_EQ(vx::clirun(), 0);
        EXPECT_GE(port.seen, 6) << "the run ended before the counted sweeps";
        EXPECT_FALSE(allocarmed);
        EXPECT_EQ(allocations, 0) << "heap allocations during three later sweeps";
        const std::string text = vxtest::readfile("run.jsonl");
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);
        size_t spectra = 0;
        for (size_t at = 0; (at = text.find(",\"spectrum\":{", at)) != std::string::npos; ++at)
            ++spectra;
        EXPECT_EQ(spectra, 7u);
        vx::resetstream();
        TearDown();
    }
    dir.clear();
    dir.leave();
}

TEST_F(NoAlloc, VoltmeterPasses) {
    // Each pass begins with the status byte's pulse (0xD0): passes 2 to 4.
    port.pulse = 0xD0;
    port.from = 2;
    port.to = 5;
    vx::setportdev(&port);
    vx::pushkeyat(1600000, vx::kesc);  // after five passes of 303 ms
    vx::dvm();
    EXPECT_GE(port.seen, 5) << "the voltmeter ended before the counted passes";
    EXPECT_FALSE(allocarmed);
    EXPECT_EQ(allocations, 0) << "heap allocations during three voltmeter passes";
}

// The live scope's later sweeps: each shown, drawn, measured and recorded,
// with the cursors' readouts, the rows beside the frame, the overlay and the
// strip gated over the cursors' span, in each view and with what the views
// add (persistence, the averaged spectrum, XY's lines, the math trace, REF).
// (The frame as shown, which a presenter asks for, is made in fixed
// storage: bench/live_bench's refresh counts it. The transform's plan is
// made at the first sweep, before the count is armed.)
TEST_F(NoAlloc, LiveScopeSweeps) {
    vxtest::workdir dir;
    ASSERT_NO_FATAL_FAILURE(dir.enter("vellox-noalloc"));
    setenv("XDG_CONFIG_HOME", (dir.path + "/config").c_str(), 1);
    vxtest::writefile("VELLOXII.CFG", "378\n14\n13\n7\n");
    struct viewcase {
        const char* name;
        bool two;
        std::function<void()> set;
    };
    const viewcase cases[] = {
        {"time, one channel", false, [] {}},
        {"time, two channels", true, [] {}},
        {"time with persistence, math and REF", true,
         [] {
             vx::livepersist = 2;
             vx::livemath = vx::mathproduct;
             vx::liveref.valid = true;
             vx::liveref.channels = 2;
             vx::liveref.period = 100;
             vx::liveref.fullscale = 6;
             vx::liverefshown = true;
         }},
        {"the spectrum beneath the time, averaged", true,
         [] {
             vx::liveshowing = &vx::livespectrum;
             vx::livespectrumsplit = true;
             vx::livespectrumaverage = 2;
             vx::livepersist = 3;
             vx::livecur.gate = false;
         }},
        {"the spectrum alone, one channel, linear", false,
         [] {
             vx::liveshowing = &vx::livespectrum;
             vx::livespectrumlinear = true;
         }},
        {"XY in lines with persistence", true,
         [] {
             vx::liveshowing = &vx::livexy;
             vx::livexylines = true;
             vx::livepersist = 1;
         }},
    };
    for (const viewcase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::string err;
        ASSERT_TRUE(vx::displaysetup("none", nullptr, &err)) << err;
        vx::liveasked.fresh = true;
        vx::liveasked.channels = true;
        vx::channels = int16_t(c.two ? 1 : 0);
        vx::livecur.on = true;
        vx::livecur.gate = true;
        c.set();
        port = armingport{};
        port.pulse = 0xDF;
        port.from = 2;
        port.to = 5;
        vx::setportdev(&port);
        vx::pushkeyat(2000000, 'q');  // about seven sweeps on
        ASSERT_EQ(vx::live(), 0);
        EXPECT_GE(port.seen, 5) << "the screen ended before the counted sweeps";
        EXPECT_FALSE(allocarmed);
        EXPECT_EQ(allocations, 0) << "heap allocations during three of the live scope's sweeps";
        EXPECT_GE(vx::livetaken, 5);
        TearDown();
    }
    std::filesystem::remove_all(dir.path + "/config");
    unsetenv("XDG_CONFIG_HOME");
    dir.clear();
    dir.leave();
}

}  // namespace
