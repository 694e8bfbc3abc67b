// The one fresh start: every piece of state that a run leaves behind is back
// at its start values, so that no test depends on what another left.
#include "platform/process/fresh.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "display/scope.h"
#include "link/capture.h"
#include "link/convert.h"
#include "link/lookup.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/graphics/graph.h"
#include "platform/process/clock.h"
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
        {"settings", [] { vx::dataport = 0x3BC, vx::smode = 2, vx::triglevel = 1.5f; },
         [] { return vx::dataport == 0x278 && vx::smode == 0 && vx::triglevel == 0.0f; }},
        {"capture ring", [] { vx::data[17] = 0x55, vx::keystop = 1; },
         [] { return vx::data[17] == 0 && vx::keystop == 0; }},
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
    };
    for (const piece& p : pieces) {
        vxtest::fresh();
        p.spoil();
        vx::freshstart();
        EXPECT_TRUE(p.isfresh()) << p.name << " is not back at its start";
    }
}

}  // namespace
