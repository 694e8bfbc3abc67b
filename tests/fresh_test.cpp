// SPDX-License-Identifier: GPL-3.0-or-later
// The one fresh start: every piece of state that a run leaves behind is back
// at its start values, so that no test depends on what another left.
#include "platform/process/fresh.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "cli/cli.h"
#include "display/scope.h"
#include "link/capture.h"
#include "link/convert.h"
#include "link/lookup.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/files/writer.h"
#include "platform/graphics/display.h"
#include "platform/graphics/frame.h"
#include "platform/graphics/graph.h"
#include "platform/process/clock.h"
#include "platform/record/record.h"
#include "platform/start/start.h"
#include "platform/unit/port.h"
#include "platform/unit/sim.h"
#include "settings/settings.h"
#include "tests/support/fakeport.h"
#include "tests/support/fresh.h"
#include "tests/support/scripted.h"

namespace {

struct piece {
    const char* name;
    std::function<void()> spoil;    // leaves the piece as a run might
    std::function<bool()> isfresh;  // at its start values again
};

TEST(FreshStart, PutsEveryPieceBack) {
    vxtest::fakeport fake;
    const piece pieces[] = {
        {"command line", [] { vx::runsweeps = 7, vx::outname = "x.csv", vx::filepersweep = true; },
         [] { return vx::runsweeps == 1 && std::string(vx::outname) == "-" && !vx::filepersweep; }},
        {"settings", [] { vx::dataport = 0x3BC, vx::smode = 2, vx::triglevel = 1.5f; },
         [] { return vx::dataport == 0x278 && vx::smode == 0 && vx::triglevel == 0.0f; }},
        {"capture ring", [] { vx::data[17] = 0x55, vx::endedbykey = 1; },
         [] { return vx::data[17] == 0 && vx::endedbykey == 0; }},
        {"conversion", [] { vx::portval = 99; }, [] { return vx::portval == 0; }},
        {"scope copy", [] { vx::buf[1000] = 7; }, [] { return vx::buf[1000] == 0; }},
        {"decode table", [] { vx::lookup[0] = 0; },
         [] {
             uint8_t had = vx::lookup[0];
             vx::makelookup();
             return had != 0 && vx::lookup[0] == had;
         }},
        {"simulated unit",
         [] {
             std::string err;
             vx::simconfigure("clock=virtual range=12 dual=0 fifo=9", &err);
         },
         [] {
             const vx::simconf& s = vx::simsettings();
             return s.rangefirst == 0x10 && s.dual && s.fifo == 4 && !s.virtualclock;
         }},
        {"port", [&fake] { vx::setportdev(&fake); },
         [&fake] { return vx::portin(0x379) == 0x8F && fake.reads == 0; }},
        {"clock", [] { vx::usevirtualclock(true), vx::advanceus(5000); },
         [] { return !vx::virtualclock(); }},
        {"screen", [] { vx::printf("left over"); },
         [] { return vx::screenrow(0) == std::string(80, ' ') && vx::cursorcol() == 0; }},
        {"keys",
         [] {
             vx::pushkeys({'a', 'b'});
         },
         [] { return vx::keycount() == 0; }},
        {"graphics",
         [] {
             int gd = 9, gm = 2;
             vx::initgraph(&gd, &gm, "");
             vx::putpixel(3, 4, 12);
         },
         [] { return !vx::graphopen() && vx::getpixel(3, 4) == 0; }},
        {"strip",
         [] {
             const char* line[] = {"CH1  Vpp 7.97 V"};
             vx::graphstripset(line, 1);
             vx::stripsetup(12, "vpp,rise", true);
         },
         [] {
             return vx::striprows() == 3 && vx::graphstriplinecount() == 0 &&
                    std::string(vx::graphstripchoice()).empty() && !vx::graphstripstats();
         }},
        {"writer",
         [] {
             vx::setwriterbound(1000);
             vx::writerstall(vx::safestep::flush);
         },
         [] {
             return vx::writerbound() == 5000000 && vx::writerheld() == 0 && !vx::writergaveup();
         }},
        {"trend",
         [] {
             char dir[] = "/tmp/vellox-freshtrend-XXXXXX";
             if (mkdtemp(dir) == nullptr) return;
             const std::string t = std::string(dir) + "/t.csv";
             vx::trendsetup(t.c_str(), nullptr);
             vx::sweeprecord r;
             vx::trendsweep(&r);  // no measurements: a failure kept
             rmdir(dir);
         },
         [] {
             return vx::ledgercount(vx::trendledger()) == 0 &&
                    vx::ledgerfirst(vx::trendledger()) == nullptr;
         }},
    };
    for (const piece& p : pieces) {
        vxtest::fresh();
        p.spoil();
        vx::freshstart();
        EXPECT_TRUE(p.isfresh()) << p.name << " is not back at its start";
    }
}

// The modules of the program linked into this binary that keep state at
// namespace scope: the source files of its writable data symbols in the
// vx namespace, read from the binary's own symbol table with their debug
// line information. Function-local statics are scratch memory by the
// house's habit and are left out.
std::set<std::string> modulesthatkeepstate() {
    std::set<std::string> found;
    std::string cmd =
        "nm -lC --defined-only --format=sysv /proc/" + std::to_string(getpid()) + "/exe";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return found;
    char buf[8192];
    while (std::fgets(buf, sizeof buf, p) != nullptr) {
        // name|value|class|type|size|line|section, a tab, file:line
        std::string l(buf);
        size_t tab = l.rfind('\t'), bar = l.rfind('|', tab);
        if (tab == std::string::npos || bar == std::string::npos) continue;
        std::string section = l.substr(bar + 1, tab - bar - 1);
        if (section != ".data" && section != ".bss") continue;  // not .data.rel.ro
        std::string name = l.substr(0, l.find('|'));
        const std::string anon = "(anonymous namespace)::";
        for (size_t at; (at = name.find(anon)) != std::string::npos;) name.erase(at, anon.size());
        if (name.rfind("vx::", 0) != 0 || name.find(")::") != std::string::npos) continue;
        std::string file = l.substr(tab + 1);
        file = file.substr(0, file.rfind(':'));
        if (file.find("/tests/") != std::string::npos || file.rfind("tests/", 0) == 0) continue;
        std::string stem = file.substr(file.rfind('/') + 1);
        found.insert(stem.substr(0, stem.rfind('.')));
    }
    pclose(p);
    return found;
}

TEST(FreshStart, EveryModuleThatKeepsStateRegistersItsReset) {
    // Linking the start of the process pulls in every room of the platform.
    [[maybe_unused]] volatile auto pull = &vx::platformstart;
    // And the command line, the one room of the system that panel does not pull in.
    [[maybe_unused]] volatile auto pullcli = &vx::clirun;
    // Kept on purpose without a reset: the registry itself, an arena that
    // every use rewinds before it starts (png), the sixel encoder's
    // scratch, which every picture writes before it reads, and the failure
    // ledgers' lock (each ledger is its owner's, cleared by its reset).
    const std::set<std::string> exempt = {"fresh", "png", "sixel", "ledger"};
    std::set<std::string> registered;
    for (int i = 0; i < vx::freshcount(); ++i) registered.insert(vx::freshname(i));
    const std::set<std::string> keeping = modulesthatkeepstate();
    ASSERT_TRUE(keeping.count("settings")) << "the symbol table was not read";
    std::set<std::string> missing;
    for (const std::string& m : keeping)
        if (!registered.count(m) && !exempt.count(m)) missing.insert(m);
    std::string list;
    for (const std::string& m : missing) list += " " + m;
    EXPECT_TRUE(missing.empty()) << "keep state but register no reset with onfresh:" << list;
}

}  // namespace
