// PNG snapshots of the frame and of the text screen.
#include "platform/graphics/snapshot.h"

#include <cstdio>

#include "platform/graphics/display.h"
#include "platform/graphics/frame.h"
#include "platform/graphics/png.h"
#include "platform/graphics/textscreen.h"
#include "platform/process/fresh.h"
#include "platform/process/safefile.h"

namespace vx {

namespace {

char failure[512];
bool failed = false;

}  // namespace

bool snapshottarget(const char* path, std::string* err) { return safetarget(path, &pngkind, err); }

bool snapshotwrite(const char* path, std::string* err) {
    return pngwrite(path, graphframe(), graphwidth, graphheight, err);
}

void snapshotsweep() {
    const char* path = snapshotfile();
    if (path == nullptr) return;
    std::string err;
    if (!snapshotwrite(path, &err) && !failed) {
        std::snprintf(failure, sizeof failure, "%s", err.c_str());
        failed = true;
    }
}

const char* snapshoterror() { return failed ? failure : nullptr; }

void resetsnapshot() { failed = false; }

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
