#pragma once
// The graphics surface: a 640 x 480 frame of colour numbers 0..15, the only
// truth of the scope picture; a presenter (window, sixel, terminal or none)
// shows it.
//
// Where the frame reaches the screen: at the waits, and nowhere else. The
// drawing calls below only change memory. initgraph starts the presenter
// that displaysetup chose (a row of the presenter table in present.h:
// {name, start, show, pump, stop}) and adds a wait hook (platform/process/
// clock.h). Every delay, kbhit, getch or bioskey runs that hook: it pumps the
// presenter's events; at a wait (delay, a key wait; not a mere look for a
// key, kbhit or bioskey 1) it also hands the presenter the frame when the
// frame changed since it was last shown (show), and writes the snapshot of a
// frame marked with graphkeep. So the sweep just drawn goes out during the
// next start pulse's wait and shares its time. closegraph takes the last
// kept frame's snapshot, removes the hook and stops the presenter. A sweep
// is drawn between two waits, so each completed sweep is shown, and saved,
// once.
#include <cstdint>
#include <string>

namespace vx {

constexpr int graphwidth = 640;
constexpr int graphheight = 480;

// The standard 16-colour palette, red, green, blue for colour numbers 0..15.
extern const uint8_t vgapalette[16][3];

// Readies the display driver; no file is read. Negative on error.
int readydriver();
// Opens the 640 x 480, 16-colour screen: background 0, default 8 x 8 font.
// driver 9 (VGA) and mode 2 (640 x 480) are the only ones known.
void initgraph(int* driver, int* mode, const char* path);
// 0 when the last open succeeded, else an error code (negative).
int graphresult();
// A one-line message for an error code.
const char* grapherrormsg(int code);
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

// Chooses the presenter from VELLOX_DISPLAY ("window", "sixel", "terminal", "none";
// nullptr or "" for window when a display server can be reached, else
// terminal) and the snapshot file from VELLOX_SNAPSHOT (nullptr for none),
// which snapshottarget must accept. Returns false with err naming the
// variable and the bad word or the reason; nothing changes then.
bool displaysetup(const char* display, const char* snapshot, std::string* err);

// Error codes of readydriver, initgraph and graphresult.
enum : int {
    grok = 0,
    grnotready = -1,       // the display driver could not be readied
    grnodisplay = -2,      // the chosen presenter could not start (reason kept)
    grinvaliddriver = -4,  // driver not 9 (VGA)
    grinvalidmode = -10,   // mode not 2 (640 x 480, 16 colours)
};

// The frame itself, graphheight rows of graphwidth colour numbers.
const uint8_t* graphframe();

// ---- what a text-cell picture reads beside the colours ----------------------

// How each pixel was last drawn: a dot (putpixel), a character of a text the
// surface still keeps (outtextxy), or anything else (line, bar, cleardevice,
// a text forgotten since). A picture made of coarse cells lets dots win over
// lines and prints kept texts as characters instead of their pixels.
enum : uint8_t { pixplain = 0, pixdot = 1, pixtext = 2 };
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
// A count that moves whenever a drawing operation may have changed the frame.
uint64_t graphgeneration();

// Tests: the next readydriver() returns readyerr and initgraph() fails with
// initerr, each when negative; 0 for no fault. Stays until changed.
void graphfault(int readyerr, int initerr);
// Tests: closes graphics if open, blanks the frame, and puts the colour,
// write mode, fill style, faults and the last result back to their start.
// The presenter and snapshot choices of displaysetup stay.
void graphreset();

// The frame as it stands is a completed sweep: the snapshot takes it at the
// next wait (or at closegraph). Only kept frames are saved, so a sweep cut
// short, or the first drawing before any sweep, never replaces the file.
void graphkeep();

// The snapshot file chosen by displaysetup, or nullptr.
const char* snapshotfile();
// The reason the first automatic snapshot of the run failed, naming the
// file, or nullptr when none failed. Later failures and successes leave it.
const char* snapshoterror();

}  // namespace vx
