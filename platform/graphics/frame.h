// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frame as the presenters, the pictures and the tests read it: its
// colour numbers, how each pixel was last drawn, and the texts the surface
// still keeps (a text-cell picture prints those as characters).
#include <cstdint>

#include "platform/graphics/graph.h"

namespace vx {

// The standard 16-colour palette, red, green, blue for colour numbers 0..15.
extern const uint8_t vgapalette[16][3];

// The frame itself, graphheight rows of graphwidth colour numbers.
const uint8_t* graphframe();

// How each pixel was last drawn: a dot (putpixel), a character of a text the
// surface still keeps (outtextxy), or anything else (line, bar, cleardevice,
// a text forgotten since). A picture made of coarse cells lets dots win over
// lines and prints kept texts as characters instead of their pixels.
// In the frame as shown (graphshownkinds), a pixel of the overlay's lines and
// boxes is a mark: a coarse cell lets dots win over it, and it over lines.
enum : uint8_t { pixplain = 0, pixdot = 1, pixtext = 2, pixmark = 3 };
// graphheight rows of graphwidth kinds.
const uint8_t* graphkinds();

// A text drawn with outtextxy, as the surface keeps it: the part from its
// first character that shows at least in part, with that character's place.
constexpr int graphtextmax = graphwidth / 8 + 1;
struct graphtext {
    int x, y;   // top-left corner of the first kept character
    int color;  // 0..15
    char text[graphtextmax + 1];
};
// The texts kept, oldest first. A bar or cleardevice that covers any part
// of a text forgets it, and so does a newer text drawn over it; the oldest
// goes when graphtextslots are in use. Its pixels stay in the frame.
constexpr int graphtextslots = 16;
int graphtextcount();
const graphtext* graphtextat(int i);
// A count that moves whenever a drawing operation may have changed the frame
// (or graphstripset changed the strip's lines).
uint64_t graphgeneration();

// The strip (graphstripset) as the presenters read it.
// The text rows a picture reserves for it below the frame: as many as
// VELLOX_MEASURE's values take, at most graphstripmaxlines; 0 with
// VELLOX_MEASURE=0.
int graphstripreserved();
// How many lines it holds now that those rows show, 0 ..
// graphstripreserved().
int graphstriplinecount();
// Line i, at most graphstripmaxcols printable ASCII characters ("" for no
// line).
const char* graphstripline(int i);

// The surface as initgraph leaves it: a black frame, no kept text, colour
// 15, write mode 0, solid fill in colour 15.
void graphblank();

// ---- the frame as shown, and the rows beside it --------------------------------

// The frame with the screen's overlay (graph.h) over it, which the presenters
// show: the frame itself when no overlay is drawn, so that F7's pictures are
// the frame's bytes; else a copy made again when either changed. Its kinds
// (the overlay's lines and boxes are pixmark, its texts pixtext) and its
// kept texts: the frame's that no overlay box meets, oldest first, then the
// overlay's, in the order drawn.
const uint8_t* graphshownframe();
const uint8_t* graphshownkinds();
int graphshowntextcount();
const graphtext* graphshowntextat(int i);

// The text rows beside the frame: the bar above it, the strip below it, the
// foot below the strip.
enum class rowplace { bar, strip, foot };
// The rows a picture keeps for a place (the strip's: graphstripreserved()).
int graphrowsreserved(rowplace where);
// How many lines the place holds now, 0 .. graphrowsreserved(where).
int graphrowcount(rowplace where);
// Line i of the place ("" for no line).
const char* graphrowline(rowplace where, int i);

// ---- the mouse, as the presenters give it ------------------------------------

// Whether a screen takes the mouse (graphmousetake).
bool graphmousewanted();
// Queues an event in the frame's coordinates, with the key kmouse; nothing
// while the mouse is not taken. A drag after a drag replaces it, so that a
// quick pointer does not fill the queue; the oldest event goes when it is
// full.
void graphmousepush(const graphmouse& ev);

}  // namespace vx
