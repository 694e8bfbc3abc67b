// SPDX-License-Identifier: GPL-3.0-or-later
// PNG snapshots of the frame and of the text screen.
#include "platform/graphics/snapshot.h"

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files/ledger.h"
#include "platform/files/safefile.h"
#include "platform/files/writer.h"
#include "platform/graphics/display.h"
#include "platform/graphics/frame.h"
#include "platform/graphics/png.h"
#include "platform/graphics/textscreen.h"
#include "platform/process/fresh.h"

namespace vx {

namespace {

// A picture as the writer's thread writes it: the frame and the file's name
// copied at the wait. Three: one being written, one waiting, one being
// filled, which then replaces the one waiting (only the newest picture
// matters: each replaces the same file).
struct picslot {
    char path[4096];
    uint8_t pixels[graphheight * graphwidth];
};
constexpr int slotcount = 3;
picslot slots[slotcount];

void writepicture(int s);

const int lane = writerlane("snapshot", slotcount, writepicture);
// The pictures' failures (the first is what is told: a full disk fails
// every sweep after it the same way) and the pictures the disk did not take.
failledger ledger = ledgerfor(lane, "snapshot", "picture", "saved", "the disk");

void writepicture(int s) {
    std::string err;
    if (!pngwrite(slots[s].path, slots[s].pixels, graphwidth, graphheight, &err))
        ledgernote(&ledger, err.c_str());
}

}  // namespace

bool snapshottarget(const char* path, std::string* err) { return safetarget(path, &pngkind, err); }

bool snapshotwrite(const char* path, std::string* err) {
    return pngwrite(path, graphframe(), graphwidth, graphheight, err);
}

void snapshotsweep() {
    const char* path = snapshotfile();
    if (path == nullptr) return;
    const int s = writerclaim(lane);
    if (s < 0) return;
    std::snprintf(slots[s].path, sizeof slots[s].path, "%s", path);
    std::memcpy(slots[s].pixels, graphframe(), sizeof slots[s].pixels);
    writerpost(lane, s, true);
}

bool snapshotflush() { return writerflush(lane); }

int snapshotmissed() { return ledgermissed(&ledger); }

const char* snapshoterror() { return ledgerfirst(&ledger); }

void resetsnapshot() {
    writerresetlane(lane);
    ledgerclear(&ledger);
}

bool textsnapshot(const char* path, std::string* err) {
    static uint8_t pic[graphheight * graphwidth];
    drawscreen(pic, false);
    // The text's 640 x 400, without the bands.
    return pngwrite(path, pic + texttop * graphwidth, graphwidth, scrrows * textfontheight, err);
}

namespace {

// The number after the highest of the names vellox-NNNN.png in the working
// directory (digits only between the dash and the dot), or 1.
long nextscreennumber() {
    long highest = 0;
    DIR* d = opendir(".");
    if (d == nullptr) return 1;
    while (const dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (std::strncmp(n, "vellox-", 7) != 0) continue;
        const char* p = n + 7;
        const char* digits = p;
        while (*p >= '0' && *p <= '9') ++p;
        if (p == digits || p - digits > 9 || std::strcmp(p, ".png") != 0) continue;
        const long v = std::strtol(digits, nullptr, 10);
        if (v > highest) highest = v;
    }
    closedir(d);
    return highest + 1;
}

}  // namespace

bool graphsavescreenas(const char* path, char* why, int whysize) {
    // The rows as the window lays them out: the bar, the frame as shown,
    // then the strip and the foot.
    static uint8_t pic[(barmaxheight + graphheight + belowmaxheight) * graphwidth];
    const int top = barheight(), below = belowheight();
    drawbar(pic);
    std::memcpy(pic + size_t(top) * graphwidth, graphshownframe(),
                size_t(graphheight) * graphwidth);
    drawbelow(pic + size_t(top + graphheight) * graphwidth);
    std::string err;
    if (!snapshottarget(path, &err) ||
        !pngwrite(path, pic, graphwidth, top + graphheight + below, &err)) {
        if (why != nullptr && whysize > 0) std::snprintf(why, size_t(whysize), "%s", err.c_str());
        return false;
    }
    return true;
}

bool graphsavescreen(char* name, int namesize, char* why, int whysize) {
    if (name == nullptr || namesize <= 0) return false;
    std::snprintf(name, size_t(namesize), "vellox-%04ld.png", nextscreennumber());
    return graphsavescreenas(name, why, whysize);
}

namespace {

[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "snapshot", resetsnapshot);

}  // namespace

}  // namespace vx
