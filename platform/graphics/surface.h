// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the files of the graphics share about the surface, beyond graph.h and
// frame.h: the generation that tells the presenters the picture changed.

namespace vx {

// Moves the generation on (graphgeneration, frame.h): whatever the picture
// shows may have changed (the frame, the overlay, a row beside them).
void graphtouch();

// What graphblank leaves besides the frame: no line in the bar or the foot
// (the rows kept stay), no overlay, the mouse not taken.
void graphrowsblank();
void overlayblank();
void mouseblank();

}  // namespace vx
