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

// The frame as the snapshot of a completed sweep, to the chosen file. The
// first failure of the run is kept for snapshoterror (a full disk fails
// every sweep after it the same way).
void snapshotsweep();
// The reason the first automatic snapshot of the run failed, naming the
// file, or nullptr when none failed. Later failures and successes leave it.
const char* snapshoterror();
// Forgets the failure.
void resetsnapshot();

// The 80 x 25 text screen model as the window console shows it, in its
// 8 x 16 font, light grey on black: the 640 x 400 of the text, without the
// window's black bands above and below.
bool textsnapshot(const char* path, std::string* err);

}  // namespace vx
