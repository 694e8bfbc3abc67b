// SPDX-License-Identifier: GPL-3.0-or-later
// Makes the pictures of the README from the simulated unit on the virtual
// clock and the scripted console: the menu and the voltmeter as the text
// screen, the scope with one and with two channels as the graphics frame.
// Usage: velloxpictures DIR (writes DIR/menu.png, scope1.png, scope2.png,
// dvm.png).
#include <cstdio>
#include <string>

#include "display/dvm.h"
#include "display/scope.h"
#include "link/capture.h"
#include "link/lookup.h"
#include "panel/menu.h"
#include "platform/console/keys.h"
#include "platform/graphics/graph.h"
#include "platform/graphics/snapshot.h"
#include "platform/unit/sim.h"
#include "settings/settings.h"
#include "tests/support/fresh.h"
#include "tests/support/scripted.h"

namespace {

constexpr int anykey = vx::kspace;

std::string dir;

bool fresh() {
    vxtest::fresh();
    std::string err;
    if (!vx::simconfigure("clock=virtual", &err)) {
        std::fprintf(stderr, "velloxpictures: %s\n", err.c_str());
        return false;
    }
    return true;
}

bool save(bool text, const char* name) {
    std::string err, path = dir + "/" + name;
    bool ok = text ? vx::textsnapshot(path.c_str(), &err) : vx::snapshotwrite(path.c_str(), &err);
    if (!ok) std::fprintf(stderr, "velloxpictures: %s\n", err.c_str());
    else std::printf("%s\n", path.c_str());
    return ok;
}

// The scope in normal mode at 0 V rising, so that the picture stands
// still; a few sweeps, then a key.
bool scope(int16_t channels, const char* name) {
    if (!fresh()) return false;
    vx::smode = 2;
    vx::channels = channels;
    vx::pushkey(anykey);             // the key configvellox waits for
    vx::pushkeyat(1000000, anykey);  // leaves after about four sweeps
    vx::scope();
    return save(false, name);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velloxpictures DIR\n");
        return 2;
    }
    dir = argv[1];
    bool ok = true;

    // The menu with its defaults: one pass, ended by a key it ignores.
    ok = fresh() && ok;
    vx::pushkey(anykey);
    vx::menupass();
    ok = save(true, "menu.png") && ok;

    ok = scope(0, "scope1.png") && ok;
    ok = scope(1, "scope2.png") && ok;

    // The voltmeter after a few passes, with channel 1 at 1.5 V.
    if (fresh()) {
        std::string err;
        vx::simconfigure("clock=virtual ch1=dc:1.5 ch2=dc:-2", &err);
        vx::pushkeyat(1000000, vx::kesc);
        vx::dvm();
        ok = save(true, "dvm.png") && ok;
    } else {
        ok = false;
    }
    return ok ? 0 : 1;
}
