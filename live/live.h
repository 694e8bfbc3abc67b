// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The live scope: the scope's sweeps as F7 takes them (display/sweep) and
// draws them (display/scope), steered while they run. Its keys change the
// settings at the next sweep; markers, cursors and boxes of text lie over a
// copy of the frame (the graphics' overlay), the status bar above it and the
// readouts and hints below it, each beside the frame, never in it.
//
// The room's files share this state, plain globals as the system's are:
//   live.cpp      the entry and its loop: a sweep, the keys, the picture
//   source.cpp    where the sweeps come from: the unit, through display/sweep
//   timeview.cpp  the time view: the picture as F7 draws it, markers, cursors
//   keys.cpp      the keys and what each does
//   actions.cpp   the settings the keys change
//   cursors.cpp   the cursors and their readouts from the sweep shown
//   marks.cpp     the overlay: the view's marks, the help and the table
//   bar.cpp       the text rows: the status bar, the readouts, the hints
//   stats.cpp     the values measured, their statistics, the strip, the table
//   autoset.cpp   the trial sweeps that choose the settings
//   saved.cpp     the state kept between runs
//   layer.cpp     the layer of pixels the views draw over the frame, and
//                 the persistence of the sweeps drawn
//   frequencyview.cpp
//                 the spectrum, in place of the time picture or beneath it
//   xyview.cpp    the XY view: channel 2 against channel 1
//   mathtrace.cpp the third trace, CH1 - CH2, CH1 + CH2 or CH1 x CH2
//   reference.cpp the sweep kept as REF, drawn under the live ones
//   recorded.cpp  the sweeps of a recording (vellox view), and its picture
#include <cstdint>

#include "measure/measure.h"

namespace vx {

// ---- the entry ----------------------------------------------------------------

// What the command line chose before the screen opens: the saved state is
// read unless fresh (then the built-in defaults), and each setting an option
// gave wins over it.
struct liveoptions {
    bool fresh;
    bool period, channels, mode, level, slope, position;  // given by an option
    int16_t port;  // the printer port's data register given, or 0: VELLOXII.CFG's
};
extern liveoptions liveasked;

// Runs the live screen until q, Esc or F10 (or the window is closed):
// settings saved, the graphics closed. 0, or 1 when the picture could not
// open (the reason shown, then a key).
int live();

// ---- the settings beside the settings record --------------------------------

// The trigger's mode as the screen has it: AUTO waits for a trigger as
// NORMAL does and sweeps free after the timeout; SINGLE takes one triggered
// sweep and stops; FREE never waits (the menu's continuous mode).
enum : int { liveauto, livenormal, livesingle, livefree };
extern int livemode;
// Whether the screen sweeps; false holds the last whole sweep.
extern bool liverunning;

// The sample periods the arrows step through: 0.8 to 10 ms a division in a
// 1-2-5 series as far as the unit allows, and its slowest, 267 us.
constexpr int liveperiodcount = 8;
extern const int16_t liveperiods[liveperiodcount];

// ---- the sweep shown -------------------------------------------------------------

// The sweep on the screen, as it was taken: its samples (the display copy's
// 640 columns, channel 1 in the even ones and channel 2 in the odd ones
// with two channels) and the settings it was taken with. The cursors and
// the picture read it, not the settings as they stand, so a stopped sweep
// keeps its own time and volts.
struct livesweep {
    bool valid;
    uint8_t samples[640];
    double period;  // us
    int channels;
    float fullscale;  // volts of the range it was taken on
    int rangecode;
    int trigcolumn;  // the column of the trigger position
    bool triggered;  // false: swept free (AUTO's timeout, FREE)
    long number;     // 1 for the first of the visit
};
extern livesweep liveshown;

// ---- the source of the sweeps -------------------------------------------------

// Where the sweeps come from; the unit now. take brings the next sweep into
// buf and says what became of it.
enum : int {
    takenew,      // a whole sweep, triggered or swept free
    takenone,     // nothing new to show (a search cut short, or no trigger yet)
    takelost,     // lost to a data underrun each time it was taken again, to be tried anew
    takenoanswer  // the unit never raised its ready bit
};
struct livesource {
    const char* name;
    int (*take)();
};
extern const livesource* livefrom;
extern const livesource liveunit;
// The unit's source: what the screen's settings ask of it before the next
// sweep. Period and channels send the control word again (sweepsetup); the
// trigger's settings only work the threshold and counts out again.
void sourcesetup();
void sourcetrigger();
// A trial sweep into buf for autoset: swept free, not shown, not counted.
int sourcetrial();
// The unit's status byte from the last control word, or -1 before it.
extern int livestatus;
// Counts of the visit: sweeps shown, lost to an underrun and taken again,
// not answered; AUTO's sweeps swept free; the searches NORMAL gave up.
extern long livetaken, livelost, livenoanswer, livefreeruns;
// A sweep's timeout in AUTO and NORMAL, us: 100 ms or two sweeps' time,
// whichever is longer, counted from the start pulse's end.
uint64_t livetimeout(int period);
// Whether the search of the last take ran out of its time (NORMAL's WAIT).
extern bool livewaiting;
// Sweeps a second over the last ones shown; sourcerestart forgets them (the
// sweeps begin again after a stop).
double liverate();
void sourcerestart();

// ---- the view ------------------------------------------------------------------

// How the sweep shown is pictured. Every view leaves the frame as F7 draws
// it (open its first picture, draw the sweep in buf into it), so that the
// snapshot and F7's pictures stay the frame's; what a view shows beyond it
// lies in the overlay's layer of pixels (layer.cpp): plot puts a new sweep
// shown into the persistence of the pixels drawn, marks draws the overlay
// (the layer, markers, cursors), foot writes its readouts into the foot's
// first lines (how many it wrote).
struct liveview {
    const char* name;
    void (*open)();
    void (*draw)();
    void (*marks)();
    void (*plot)();
    int (*foot)(char (*lines)[81], int most);
};
extern const liveview livetime;      // F7's picture
extern const liveview livespectrum;  // the spectrum, in place of it or beneath it
extern const liveview livexy;        // channel 2 against channel 1
extern const liveview* liveshowing;
// Shows another view: what the persistence held is forgotten and the sweep
// shown is plotted anew.
void viewshow(const liveview* v);
// The time view's pieces the other views use: its frame (F7's), its
// markers at the picture's edges and its cursors (timecursors: the cursors
// alone, for a picture the markers do not stand for), and the sweep's dots
// as it plots them into the persistence (the picture's upper half when
// half: the spectrum beneath).
void timeopen();
void timedraw();
void timemarks();
void timecursors();
void timeplot(bool half);
// The plot area of the frame, below F7's title and status line.
constexpr int plottop = 30, plotbottom = 479, plotright = 639;

// ---- the layer the views draw -----------------------------------------------------

// The persistence: off, 0.5 s, 2 s, for ever (P steps through them; C, a
// changed setting or another view clears what is kept).
constexpr int livepersistcount = 4;
extern int livepersist;
const char* persistword();
// A new sweep is about to be plotted (with persistence off what was drawn
// before is forgotten); the view then lights its pixels with layerdot and
// layerline. layerforget forgets them all.
void layernew();
void layerdot(int x, int y, int color);
void layerline(int x0, int y0, int x1, int y1, int color);
void layerforget();
// The layer drawn anew: layerbegin empties it, layerfill blacks rows of it
// out, layergrid draws a grid there in the grid's colour (nx by ny
// divisions), layerpixel lights one pixel (a trace's dot when dot),
// layertrail lays the persistence over it (older sweeps dimmer), layershow
// hands it to the overlay. layerunder lights a pixel only where the frame
// is black (REF, under the live traces).
void layerbegin();
void layerfill(int top, int bottom);
void layergrid(int left, int top, int right, int bottom, int nx, int ny);
void layerpixel(int x, int y, int color, bool dot);
void layerunder(int x, int y, int color);
void layertrail();
void layershow();
// The colours of what the views add: REF's grey, the math trace's.
int refcolor();
int mathcolor();

// ---- the spectrum -----------------------------------------------------------------

// Its settings: beneath the time picture (split) or in its place, the
// window (analyse.h's order), linear or dBV, the sweeps averaged
// (livespectrumaverages[livespectrumaverage], the first 1: none).
extern bool livespectrumsplit;
extern int livespectrumwindow;
extern bool livespectrumlinear;
constexpr int livespectrumaveragecount = 4;
extern const int livespectrumaverages[livespectrumaveragecount];
extern int livespectrumaverage;
// The spectra of the sweep shown worked out (a new sweep), averaged as
// asked; spectrumrestart starts the average again (a setting changed).
void spectrumtake();
void spectrumrestart();
// Channel ch's peak as the readout shows it; false when it has none.
bool spectrumpeakof(int ch, double* hz, double* dbv);
// The spectrum's scale: the frequency of a column, the level of a row.
double spectrumhzat(int x);
double spectrumlevelat(int y);

// ---- XY -----------------------------------------------------------------------------

// Dots, or lines from each pair to the next.
extern bool livexylines;

// ---- math ------------------------------------------------------------------------------

// The third trace (analyse.h: mathoff, mathdifference, mathsum,
// mathproduct), with two channels: worked out of the sweep shown with
// channel 2 at channel 1's instants, drawn in the time picture on channel
// 1's rows, measured as a channel of its own.
extern int livemath;
void mathtake();
// Its points (0: none), their counts; pair k stands in column 2k + 2.
int mathpoints(const uint8_t** counts);
// Its measurements (a sweep of one channel, in its own unit: volts, or volts
// squared for the product), nullptr while there is no math trace; the
// time view's foot shows them as the strip's line of a channel, "M" in
// place of "CH1" (mathline: its length, 0 without a math trace).
const sweepmeasure* mathmeasurements();
int mathline(char* out, int size);

// ---- REF ---------------------------------------------------------------------------------

// The sweep kept as REF (R), drawn in grey under the live ones while shown
// (u); its measurements (I shows them in a box); kept in scope.conf.
extern livesweep liveref;
extern bool liverefshown;
void refstore();
void refforget();
const sweepmeasure* refmeasurements();
// REF as the value of scope.conf's ref= line, and back (false: not one of
// ours; REF then stays as it was).
int refwrite(char* out, int size);
bool refread(const char* text);

// ---- a recording (vellox view) ------------------------------------------------------

// The sweeps of a recording opened (platform/record/recording.h), shown on
// the screen with acquisition off: the keys step through them (PgUp, PgDn,
// [ ], Home, End), each read and shown as a new sweep.
bool liveviewing();
// Begins the view: the first sweep shown (false when it cannot be read,
// with the reason in why).
bool recordedbegin(char* why, int size);
// Steps by delta sweeps (across the files), or to the first or last.
void recordedstep(long delta);
void recordedend(bool last);
// The statistics over every sweep of the recording (its table shown), the
// sweep shown left as it was.
void recordedstatistics();
// The bar's line of where the sweep shown is: file, sweep, time, settings,
// and where the file stops when it stops short.
void recordedbar(char* out, int size);
// vellox view FILE --png OUT: the first sweep drawn as the screen draws
// it, without a screen, and saved as a PNG at path. 0, or 2 with one line
// on standard error.
int liveviewpicture(const char* path);
// vellox view: the live screen on the recording, as live() runs it.
int viewscreen();

// ---- the cursors -------------------------------------------------------------------

enum : int { cursort1, cursort2, cursorv1, cursorv2, cursorcount };
struct livecursors {
    bool on;
    int selected;  // cursort1 .. cursorv2
    int t[2];      // columns, 0 .. 638
    int v[2];      // raw counts, 0 .. 255, on channel vch
    int vch;       // 0 or 1
    bool gate;     // the measurements over the span between t1 and t2
};
extern livecursors livecur;
// The readouts of the sweep shown, worked out from its own samples.
struct livereadout {
    bool valid;
    double t1, t2, dt;      // s from the trigger position's column
    double inverse;         // 1 / dt, Hz (0 when dt is 0)
    bool has[2];            // a value of channel c at the cursors
    double at1[2], at2[2];  // volts of channel c at t1 and t2
    int raw1[2], raw2[2];
    double v1, v2, dv;  // the level cursors, volts
};
void cursorreadout(livereadout* out);
// The sample of channel ch at or before column col (the value a sample and
// hold shows then; channel 2's first sample before it was taken), as the
// column it stands in; -1 when the sweep has no such channel.
int cursorcolumn(int ch, int col);
// Moves the selected cursor by steps (a sample or a count), or puts the
// nearest cursor at a point of the frame (a click, a drag).
void cursormove(int steps);
void cursorto(int x, int y, bool nearest);
void cursorhome(bool end);
void cursorsreset();
// A level cursor's raw count on the picture, and back.
int cursory(int raw);
int cursorraw(int y);

// ---- what the picture shows beside the sweep ---------------------------------------

// Boxes of text over the picture: none, the keys (livehelppage the page
// shown), the statistics' table, REF's measurements.
enum : int { boxnone, boxhelp, boxtable, boxref };
extern int livehelppage;
extern int livebox;
// A line of news for the bar: what autoset chose, the picture saved, a
// refusal. Stays until the next.
void livesay(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
extern char livenews[96];
// The period being typed after t (typing is false otherwise).
extern bool livetyping;
extern char livetyped[8];

// Draws the overlay anew (markers, cursors, a box) and sets the bar and the
// foot's lines; the picture reaches the screen at the next wait. liverefresh
// does both and sets the strip's lines (gated or not): what the screen does
// after every sweep and every key.
void marksdraw();
void bardraw();
void liverefresh();
// The colour of the cursors: one that no trace nor the grid uses.
int cursorcolor();

// ---- the measurements -----------------------------------------------------------------

// A new sweep shown, whole its measurements (fillsweeprecord's, or those of
// a recording's sweep): its values, or with the gate those of the span
// between the time cursors, added to the statistics. statsrestart starts
// them afresh (r, a setting changed).
void statsadd(const sweepmeasure* whole);
void statsrestart();
// The strip's lines as the sweep shown and the cursors stand.
void stripdraw();
// The statistics' table of every value over the picture: lines a page (and
// its header), the pages, and a page's lines into lines (its header first);
// the page shown.
constexpr int livetablerows = 16;
int tablepages();
int tableof(int page, const char** lines);
extern int livetablepage;

// ---- the keys --------------------------------------------------------------------------

// Acts on one key. False when the key ends the screen.
bool livekey(int key);
// A new sweep shown (whole: its measurements, as fillsweeprecord or a
// recording's reader gave them): drawn, its spectra and math trace worked
// out, plotted by the view, and unless counted is false added to the
// statistics.
void livenewsweep(const sweepmeasure* whole, bool counted);
// Acts on the mouse events queued (graph.h).
void livemouse();
// The key table as the help shows it: each row's keys and what they do,
// and where they work (liveon, viewon: the live scope, vellox view).
enum : unsigned { liveon = 1, viewon = 2 };
struct livekeyrow {
    const char* keys;
    const char* does;
    unsigned where;
};
int livekeyrowcount();
const livekeyrow* livekeyrowat(int i);
// The help's pages of rows of the keys that work here.
constexpr int livehelprows = 15;
int helppages();

// ---- the settings' changes the keys make ---------------------------------------------

void actperiod(int step);  // -1 faster, +1 slower, through liveperiods
bool actsetperiod(int us);
void actlevel(float divisions);
void actlevelzero();
void actslope();
void actposition(int step);
void actchannels(int n);
void actmode();
void actrun();
void actsingle();
// A setting the sweeps depend on changed: the statistics start again.
void actchanged();

// ---- autoset ---------------------------------------------------------------------------

// Trial sweeps that find the signal and choose period, channels, trigger
// level, slope and AUTO mode, and say in the bar what they chose; with no
// periodic signal the settings stay and the bar says so. At most a few
// trial sweeps, each swept free. True when it chose.
bool autoset();

// ---- the state kept between runs --------------------------------------------------------

// Reads the state file into the settings; a bad or foreign file keeps the
// defaults and notes why (told at exit; the file is then left alone).
void savedread();
// Writes the settings as the state file, unless it was bad when read.
void savedwrite();
// Why the state file was not read or not written, for the line at exit;
// nullptr when nothing is to be told.
const char* savednote();

}  // namespace vx
