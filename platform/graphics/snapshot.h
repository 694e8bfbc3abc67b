// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// PNG snapshots: the completed sweeps saved to the file VELLOX_SNAPSHOT
// names (display.h keeps the choice), and pictures of the frame and of the
// text screen for the README.
#include <string>

namespace vx {

// Whether path may be the target of the automatic snapshots: it is either
// absent or a regular file that may be written and holds a PNG picture (not
// a device, FIFO, socket, symlink or directory, which a rename would
// replace, nor any other file), and its directory exists and may be
// written. False with err saying why, naming the path. Every picture
// written checks its target again (pngwrite).
bool snapshottarget(const char* path, std::string* err);

// The graphics frame as it stands, 640 x 480.
bool snapshotwrite(const char* path, std::string* err);

// The frame as the snapshot of a completed sweep, to the chosen file: the
// frame is copied and handed to the writer (platform/files/writer.h),
// which writes the picture on its own thread; a picture still waiting there
// is replaced by the newer one. The first failure of the run is kept for
// snapshoterror (a full disk fails every sweep after it the same way).
void snapshotsweep();
// Waits until the writer has written the pictures handed over (a few
// seconds at most on a stalled disk: false then). The tests wait here
// before they read the file.
bool snapshotflush();
// Pictures the disk did not take, after the wait: none unless a wait gave
// up (a newer picture replacing a waiting one is no loss).
int snapshotmissed();
// The reason the first automatic snapshot of the run failed, naming the
// file, or nullptr when none failed. Later failures and successes leave it.
// It waits for the writer first.
const char* snapshoterror();
// Forgets the failure.
void resetsnapshot();

// The 80 x 25 text screen model as the window console shows it, in its
// 8 x 16 font, light grey on black: the 640 x 400 of the text, without the
// window's black bands above and below.
bool textsnapshot(const char* path, std::string* err);

}  // namespace vx
