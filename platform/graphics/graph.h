// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The graphics screen as the program draws on it: a 640 x 480 frame of
// colour numbers 0..15 in memory, the only truth of the scope picture. The
// drawing calls change only that memory; a presenter shows it at the next
// wait (docs/HACKING.md, "Where presenting happens"). How the frame is read
// by the presenters is in frame.h. Beside the frame, never in it, the
// graphics keep a strip of text lines (graphstripset) that the presenters show
// below the picture.
#include <cstdint>

namespace vx {

constexpr int graphwidth = 640;
constexpr int graphheight = 480;

// Readies the display driver; no file is read. Negative on error.
int readydriver();
// Opens the 640 x 480, 16-colour screen: background 0, default 8 x 8 font.
// driver 9 (VGA) and mode 2 (640 x 480) are the only ones known.
void initgraph(int* driver, int* mode, const char* path);
// 0 when the last open succeeded, else an error code (negative).
int graphresult();
// A one-line message for an error code, at most grapherrormax characters:
// after "graphics error: " it stays within one 80-column row (an 80th
// character would already move the cursor to the next). A presenter's
// reason that is longer is shortened, ending in " ...".
constexpr int grapherrormax = 63;
const char* grapherrormsg(int code);
// The whole reason behind the first message grapherrormsg had to shorten,
// or nullptr: told after the terminal is given back.
const char* graphfullreason();
void setcolor(int color);
// 0: lines replace the pixels under them; 1: lines are exclusive-or'ed into
// the frame (colour numbers xor'ed); any other mode draws as 0.
void setwritemode(int mode);
void cleardevice();
// Pattern 0 is the empty pattern: bars are filled with the background.
// Any other pattern fills solid in color.
void setfillstyle(int pattern, int color);
int textwidth(const char* text);
int textheight(const char* text);
// Fills the rectangle, edges included, in the fill style, with no outline.
void bar(int left, int top, int right, int bottom);
void outtextxy(int x, int y, const char* text);
// Both ends included.
void line(int x1, int y1, int x2, int y2);
void putpixel(int x, int y, int color);
// Leaves graphics; the text screen comes back whole.
void closegraph();

// The frame as last drawn (tests read it): colour number at (x, y), or -1
// outside the frame.
int getpixel(int x, int y);
// True between a successful initgraph and closegraph.
bool graphopen();

// Error codes of readydriver, initgraph and graphresult.
enum : int {
    grok = 0,
    grnotready = -1,       // the display driver could not be readied
    grnodisplay = -2,      // the chosen presenter could not start (reason kept)
    grinvaliddriver = -4,  // driver not 9 (VGA)
    grinvalidmode = -10,   // mode not 2 (640 x 480, 16 colours)
};

// Tests: the next readydriver() returns readyerr and initgraph() fails with
// initerr, each when negative; 0 for no fault. Stays until changed.
void graphforcefail(int readyerr, int initerr);
// Tests: closes graphics if open, blanks the frame, and puts the colour,
// write mode, fill style, faults and the last result back to their start.
// The presenter and snapshot choices of displaysetup stay.
void resetgraph();

// The frame as it stands is a completed sweep: the snapshot takes it at the
// next wait (or at closegraph). Only kept frames are saved, so a sweep cut
// short, or the first drawing before any sweep, never replaces the file.
void graphmarksweep();

// ---- the strip beside the frame ----------------------------------------------

// Up to graphstripmaxlines lines of text shown below the picture, never in the
// frame, the PNG snapshot or the picture's own pixels: the scope hands over
// the measurements of each completed sweep, so that a sweep cut short by a
// key still shows those of the last completed one. The lines are copied;
// each is cut at graphstripmaxcols characters, and a byte that is not
// printable ASCII is kept as '?'. They reach the screen with the frame, at
// the next wait; initgraph clears them. With the strip off (VELLOX_MEASURE=0)
// they are kept but no presenter shows them or keeps room for them.
constexpr int graphstripmaxlines = 16;
constexpr int graphstripmaxcols = 80;
void graphstripset(const char* const* lines, int n);

// What the strip is to show, as VELLOX_MEASURE and VELLOX_MEASURE_STATS
// chose it at start (platform/graphics/display.h, stripsetup): the list of
// values as written ("" for the default), and whether their statistics
// over the visit's sweeps are shown instead of the values.
const char* graphstripchoice();
bool graphstripstats();

}  // namespace vx
