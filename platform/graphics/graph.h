// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The graphics screen as the program draws on it: a 640 x 480 frame of
// colour numbers 0..15 in memory, the only truth of the scope picture. The
// drawing calls change only that memory; a presenter shows it at the next
// wait (docs/HACKING.md, "Where presenting happens"). How the frame is read
// by the presenters is in frame.h. Beside the frame, never in it, the
// graphics keep a strip of text lines (graphstripset) that the presenters show
// below the picture; a screen that steers the scope while it runs also keeps
// a bar of rows above the frame and a foot of rows below the strip, lays an
// overlay over a copy of the frame (markers, cursors, a box of text), takes
// the mouse over the picture and saves the screen as shown.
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

// ---- the bar and the foot beside the frame ------------------------------------

// Text rows a screen keeps beside the frame besides the strip: the bar above
// the frame and the foot below the strip, each line as the strip's are kept
// (cut at graphstripmaxcols, a byte that is not printable ASCII as '?').
// The screen says before initgraph how many rows its visit keeps
// (graphkeeprows, at most the maxima; none after a fresh start, as F7 keeps
// none), and sets their lines whenever they change; they reach the screen
// with the frame at the next wait. initgraph clears the lines, not the rows
// kept. VELLOX_MEASURE hides the strip only.
constexpr int graphbarmaxlines = 2;
constexpr int graphfootmaxlines = 3;
void graphkeeprows(int bar, int foot);
void graphbarset(const char* const* lines, int n);
void graphfootset(const char* const* lines, int n);

// ---- the overlay --------------------------------------------------------------

// What a screen lays over the sweep's picture: lines, filled boxes and texts
// in a layer of their own, shown over a copy of the frame (frame.h,
// graphshownframe), never drawn into the frame itself, so the frame, its PNG
// snapshot, getpixel and every picture of F7 stay as they were. The screen
// draws it anew (overlayclear, then its shapes, in the order they stack);
// initgraph and closegraph clear it. Coordinates are the frame's; what lies
// outside is clipped. A box hides the frame's kept texts it meets, as a bar
// does. At most overlayshapemax shapes; further ones are left out.
constexpr int overlayshapemax = 160;
void overlayclear();
void overlayhline(int x1, int x2, int y, int color);
void overlayvline(int x, int y1, int y2, int color);
void overlaybox(int left, int top, int right, int bottom, int color);
// In the frame's 8 x 8 font; a terminal's picture prints it as characters.
void overlaytext(int x, int y, const char* text, int color);
// A layer of pixels, the screen's own storage of graphheight rows of
// graphwidth bytes, stacked with the shapes in the order drawn: a byte 0
// lets what lies under it show; a byte with overlaylit is a pixel in
// colour (byte & 15), with overlaydot too as a trace's dot (a coarse cell
// of a terminal's picture lets dots win its colour), else as a mark. It is
// read when the frame as shown is made again, after the screen's next
// overlay call: a screen that changed it draws its overlay anew.
constexpr uint8_t overlaylit = 0x10;
constexpr uint8_t overlaydot = 0x20;
void overlaylayer(const uint8_t* pixels);
// The colour the screen shows at (x, y): the overlay's where it draws, else
// the frame's; -1 outside the frame.
int graphshownpixel(int x, int y);

// ---- the mouse over the picture ------------------------------------------------

// A screen that takes the mouse asks for it; a presenter that has one (the
// window) then queues what it does over the frame, in the frame's own
// coordinates (a press outside the frame is not the picture's), and the
// key kmouse (keys.h) with it, so that a key wait wakes. A drag is the
// pointer moved with the left button held, from a press to its release;
// the wheel comes as steps, up positive. Off after a fresh start and at
// closegraph; nothing is queued while it is off.
enum : int { mousepress = 1, mousedrag = 2, mouserelease = 3, mousewheel = 4 };
struct graphmouse {
    int what;   // mousepress, mousedrag, mouserelease, mousewheel
    int x, y;   // in the frame, clamped to it for a drag or a release
    int steps;  // mousewheel: the wheel's steps, up positive
};
void graphmousetake(bool on);
// The oldest event queued, removed; false when none waits.
bool graphmousenext(graphmouse* ev);

// ---- the screen as shown ---------------------------------------------------------

// Saves the screen as shown as a PNG picture in the working directory: the
// bar, the frame with the overlay over it, the strip and the foot, as the
// window lays them out (each text row 16 pixels in the 8 x 16 font), named
// vellox-NNNN.png with the number after the highest already there, the
// target checked as VELLOX_SNAPSHOT's (a file there is replaced only when it
// is a PNG picture). True with the file's name in name; false with the
// reason, naming the file, in why.
bool graphsavescreen(char* name, int namesize, char* why, int whysize);
// The same picture at path (its target checked as VELLOX_SNAPSHOT's).
bool graphsavescreenas(const char* path, char* why, int whysize);

}  // namespace vx
