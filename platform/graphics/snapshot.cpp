// SPDX-License-Identifier: GPL-3.0-or-later
// PNG snapshots of the frame and of the text screen.
#include "platform/graphics/snapshot.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>

#include "platform/files/safefile.h"
#include "platform/files/writer.h"
#include "platform/graphics/display.h"
#include "platform/graphics/frame.h"
#include "platform/graphics/png.h"
#include "platform/graphics/textscreen.h"
#include "platform/process/fresh.h"

namespace vx {

namespace {

// The first failure, noted on the writer's thread.
pthread_mutex_t faillock = PTHREAD_MUTEX_INITIALIZER;
char failure[512];
bool failed = false;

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

void writepicture(int s) {
    std::string err;
    if (pngwrite(slots[s].path, slots[s].pixels, graphwidth, graphheight, &err)) return;
    pthread_mutex_lock(&faillock);
    if (!failed) {
        std::snprintf(failure, sizeof failure, "%s", err.c_str());
        failed = true;
    }
    pthread_mutex_unlock(&faillock);
}

const int lane = writerlane("snapshot", slotcount, writepicture);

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

int snapshotmissed() {
    snapshotflush();
    return writermissed(lane);
}

const char* snapshoterror() {
    snapshotflush();
    pthread_mutex_lock(&faillock);
    const char* f = failed ? failure : nullptr;
    pthread_mutex_unlock(&faillock);
    return f;
}

void resetsnapshot() {
    writerresetlane(lane);
    pthread_mutex_lock(&faillock);
    failed = false;
    pthread_mutex_unlock(&faillock);
}

bool textsnapshot(const char* path, std::string* err) {
    static uint8_t pic[graphheight * graphwidth];
    drawscreen(pic, false);
    // The text's 640 x 400, without the bands.
    return pngwrite(path, pic + texttop * graphwidth, graphwidth, scrrows * textfontheight, err);
}

namespace {

[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "snapshot", resetsnapshot);

}  // namespace

}  // namespace vx
