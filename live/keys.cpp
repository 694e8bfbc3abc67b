// SPDX-License-Identifier: GPL-3.0-or-later
// The live screen's keys: one table from a key to what it does, the period
// typed after t, and the mouse over the picture.
#include "platform/console/keys.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "analyse/analyse.h"
#include "live/live.h"
#include "platform/console/keyboard.h"
#include "platform/graphics/graph.h"
#include "platform/process/fresh.h"
#include "settings/settings.h"

namespace vx {

// While this is set, livekey passes each key except the mouse to typedkey, so no row of the table
// acts and q does not quit. keytype sets it, Enter or Esc in typedkey clears it, and the foot
// shows livetyped behind the prompt meanwhile.
bool livetyping = false;
int livehelppage = 0;
// At most three digits and the terminator, the limit typedkey keeps; an empty string means nothing
// has been typed yet.
char livetyped[8];

namespace {

// Matches the status bar, which gives the time a division as 40 sample periods.
constexpr int division = 40;   // columns of a division
// A sample 128 counts from the middle is full scale, so 32 counts are a quarter of it, the volts a
// division the bar shows.
constexpr int levelstep = 32;  // counts of a division

void keytimeless() { actperiod(-1); }
void keytimemore() { actperiod(+1); }
void keylevelup() { actlevel(0.1f); }
void keyleveldown() { actlevel(-0.1f); }
void keylevelupmore() { actlevel(1.0f); }
void keyleveldownmore() { actlevel(-1.0f); }
void keyposless() { actposition(-1); }
void keyposmore() { actposition(+1); }
void keyone() { actchannels(1); }
void keytwo() { actchannels(2); }
void keyautoset() { autoset(); }

void keycursors() { livecur.on = !livecur.on; }
void keynext() {
    livecur.on = true;
    livecur.selected = (livecur.selected + 1) % cursorcount;
}
void keyprevious() {
    livecur.on = true;
    // Adding cursorcount - 1 steps back without going negative: from 0, a plain 0 - 1 would stay
    // -1 after the remainder and index outside the cursor arrays.
    livecur.selected = (livecur.selected + cursorcount - 1) % cursorcount;
}
// A cursor key moves a cursor that shows; pressed with the cursors off it
// shows them first.
void movecursor(int steps) {
    if (!livecur.on) livecur.on = true;
    else cursormove(steps);
}
bool timeselected() { return livecur.selected == cursort1 || livecur.selected == cursort2; }
void keyleft() { movecursor(-1); }
void keyright() { movecursor(+1); }
// A time cursor moves in columns and a level cursor in sample counts, so the size of a division
// depends on which is selected. cursormove holds the result to 0..638 or 0..255.
void keyleftmore() { movecursor(timeselected() ? -division : -levelstep); }
void keyrightmore() { movecursor(timeselected() ? division : levelstep); }
// Unlike movecursor, this moves the cursor even on the press that first shows it. For a level
// cursor the edges are raw 0 here and raw 255 in keyend.
void keyhome() {
    livecur.on = true;
    cursorhome(false);
}
void keyend() {
    livecur.on = true;
    cursorhome(true);
}
// The choice is kept even while one channel is shown; levelchannel in cursors.cpp falls back to
// channel 1 until a sweep with two channels is shown.
void keychannel() { livecur.vch = livecur.vch == 0 ? 1 : 0; }
void keygate() {
    livecur.gate = !livecur.gate;
    // The time cursors bound the gate, so they must be visible once it is on. Switching the gate
    // off leaves them showing.
    if (livecur.gate) livecur.on = true;
    actchanged();
}
void keyrestart() {
    actchanged();
    livesay("statistics started again");
}
// A box of pages: shown from its first page, then its next, then off.
void pagedbox(int which, int* page, int pages) {
    // Only one box is open at a time, so asking for another replaces it at page 0. With 3 pages,
    // successive presses give pages 0, 1, 2, then ++*page reaches 3 and the box closes.
    if (livebox != which) {
        livebox = which;
        *page = 0;
    } else if (++*page >= pages) {
        livebox = boxnone;
        *page = 0;
    }
}
// The table of every value's statistics; the help.
void keytable() { pagedbox(boxtable, &livetablepage, tablepages()); }
void keyhelp() { pagedbox(boxhelp, &livehelppage, helppages()); }

// The views and what they show.
void keyspectrum() { viewshow(liveshowing == &livespectrum ? &livetime : &livespectrum); }
void keysplit() {
    // The flag flips whichever view is showing, so from the time view F opens the spectrum in the
    // arrangement it did not have last.
    livespectrumsplit = !livespectrumsplit;
    viewshow(&livespectrum);
}
// Nothing is computed again: the levels are kept in volts RMS and turned into dBV or rows only
// when drawn.
void keylinear() { livespectrumlinear = !livespectrumlinear; }
void keywindow() {
    livespectrumwindow = (livespectrumwindow + 1) % windowkinds;
    // The means are cleared first so that spectra of two windows are never averaged together;
    // spectrumtake then works out the sweep shown again, so a stopped picture changes too.
    spectrumrestart();
    spectrumtake();
    livesay("window %s", windowname(livespectrumwindow));
}
void keyaverage() {
    livespectrumaverage = (livespectrumaverage + 1) % livespectrumaveragecount;
    // The index must change before this call, which hands the new number of sweeps to the cleared
    // means.
    spectrumrestart();
    spectrumtake();
    livesay("spectrum averaged over %d sweeps", livespectrumaverages[livespectrumaverage]);
}
void keyxy() {
    // The sweep on the screen decides, not the setting: after a change to two channels, XY is
    // still refused until such a sweep is shown. Only with no sweep yet does the channels setting
    // stand in, where nonzero means two.
    if (liveshowing == &livexy) viewshow(&livetime);
    else if (liveshown.channels == 2 || (!liveshown.valid && channels != 0)) viewshow(&livexy);
    else livesay("XY needs two channels: 2 takes them");
}
void keyxylines() {
    livexylines = !livexylines;
    viewshow(liveshowing);
}
void keypersist() {
    livepersist = (livepersist + 1) % livepersistcount;
    viewshow(liveshowing);
    livesay("persistence %s", persistword());
}
void keyclear() {
    // Showing the current view anew is what clears the persistence; the view itself does not
    // change.
    viewshow(liveshowing);
    livesay("persistence cleared");
}
void keymath() {
    // The kind chosen stays selected even when the sweep shown has one channel; only the message
    // differs.
    livemath = (livemath + 1) % mathkinds;
    mathtake();
    if (livemath != mathoff && liveshown.valid && liveshown.channels != 2)
        livesay("math needs two channels: 2 takes them");
    else livesay("math %s", livemath == mathoff ? "off" : mathname(livemath));
}
void keyrefstore() {
    if (!liveshown.valid) return;
    refstore();
    livesay("REF: sweep %ld kept", liveshown.number);
}
void keyrefshown() {
    if (!liveref.valid) livesay("no REF yet: R keeps the sweep shown");
    else liverefshown = !liverefshown;
}
void keyrefbox() {
    if (!liveref.valid) livesay("no REF yet: R keeps the sweep shown");
    else livebox = livebox == boxref ? boxnone : boxref;
}

// A recording's sweeps (vellox view).
void keysweepback() { recordedstep(-1); }
void keysweepon() { recordedstep(+1); }
void keyfirst() { recordedend(false); }
void keylast() { recordedend(true); }

void keypicture() {
    // The reason may be longer than the news line, and livesay cuts it to fit livenews.
    char name[64], why[512];
    if (graphsavescreen(name, sizeof name, why, sizeof why)) livesay("saved %s", name);
    else livesay("%s", why);
}

void keytype() {
    // Begins a state that typedkey must end: keylinebegin here is paired with keylineend there, on
    // Enter and Esc alike.
    livetyping = true;
    livetyped[0] = 0;
    // A pasted number arrives whole, as at the menu's prompts.
    keylinebegin();
}

// A key as the table names it: a BIOS value with no character (the cursor
// and function keys), or a character, whatever its scan code.
struct keyaction {
    int key;
    // True compares only the low byte of the key, false the whole value.
    bool bychar;
    void (*act)();
    // A mask of liveon and viewon. The same key may stand in two rows with different masks, as
    // PgUp does: the sweep before in a recording, the trigger level on the live scope.
    unsigned where;
};

// clang-format off
constexpr unsigned both = liveon | viewon;
// A recording's keys first: in vellox view they win over the live scope's.
const keyaction actions[] = {
    {kpgup, false, keysweepback, viewon},   {kpgdn, false, keysweepon, viewon},
    {'[', true, keysweepback, viewon},      {']', true, keysweepon, viewon},
    {khome, false, keyfirst, viewon},       {kend, false, keylast, viewon},
    {'A', true, recordedstatistics, viewon},
    {kleft, false, keytimeless, liveon},    {kright, false, keytimemore, liveon},
    {'t', true, keytype, liveon},
    {kup, false, keylevelup, liveon},       {kdown, false, keyleveldown, liveon},
    {kshiftup, false, keylevelupmore, liveon}, {kshiftdown, false, keyleveldownmore, liveon},
    {kpgup, false, keylevelupmore, liveon}, {kpgdn, false, keyleveldownmore, liveon},
    {'0', true, actlevelzero, liveon},      {'e', true, actslope, liveon},
    {'<', true, keyposless, liveon},        {'>', true, keyposmore, liveon},
    {',', true, keyposless, liveon},        {'.', true, keyposmore, liveon},
    {'1', true, keyone, liveon},            {'2', true, keytwo, liveon},
    {'m', true, actmode, liveon},           {' ', true, actrun, liveon},
    {'s', true, actsingle, liveon},         {'a', true, keyautoset, liveon},
    {'c', true, keycursors, both},          {ktab, false, keynext, both},
    {kshifttab, false, keyprevious, both},
    {'h', true, keyleft, both},             {'l', true, keyright, both},
    {'H', true, keyleftmore, both},         {'L', true, keyrightmore, both},
    {kshiftleft, false, keyleftmore, both}, {kshiftright, false, keyrightmore, both},
    {khome, false, keyhome, liveon},        {kend, false, keyend, liveon},
    {'v', true, keychannel, both},          {'g', true, keygate, both},
    {'r', true, keyrestart, both},          {'i', true, keytable, both},
    {'f', true, keyspectrum, both},         {'F', true, keysplit, both},
    {'d', true, keylinear, both},           {'w', true, keywindow, both},
    {'n', true, keyaverage, both},
    {'x', true, keyxy, both},               {'X', true, keyxylines, both},
    {'P', true, keypersist, both},          {'C', true, keyclear, both},
    {'M', true, keymath, both},
    {'R', true, keyrefstore, both},         {'u', true, keyrefshown, both},
    {'I', true, keyrefbox, both},
    {'p', true, keypicture, both},
    {'?', true, keyhelp, both},             {kf1, false, keyhelp, both},
};

// What the help shows, a row a group of keys.
const livekeyrow rows[] = {
    {"PgUp PgDn [ ]", "the sweep before, the sweep after", viewon},
    {"Home End", "the first sweep, the last sweep", viewon},
    {"A", "statistics over every sweep of the recording", viewon},
    {"Left Right", "time per division (1-2-5); t types a period", liveon},
    {"Up Down", "trigger level, a tenth of a division", liveon},
    {"PgUp PgDn", "trigger level, a division (or Shift+Up/Down)", liveon},
    {"0  e  < >", "level 0 V; slope; trigger position", liveon},
    {"1  2", "one channel, two channels", liveon},
    {"m", "mode: AUTO, NORMAL, SINGLE", liveon},
    {"Space  s", "run / stop; one single sweep now", liveon},
    {"a", "autoset", liveon},
    {"c  Tab", "cursors on / off; the next cursor", both},
    {"h l  H L", "move the cursor (Shift: a division)", both},
    {"Home End", "the cursor to an edge; the mouse drags it", liveon},
    {"v  g", "level cursors' channel; gate the measurements", both},
    {"r  i", "statistics again; their table (i: its next page)", both},
    {"f  F", "spectrum on / off; in place or beneath the time", both},
    {"d  w  n", "spectrum: dBV/linear; window; sweeps averaged", both},
    {"x  X", "XY on / off; dots or lines", both},
    {"P  C", "persistence: off 0.5 s 2 s infinite; clear it", both},
    {"M", "math: CH1-CH2, CH1+CH2, CH1*CH2, off", both},
    {"R  u  I", "keep the sweep as REF; show it; its values", both},
    {"p  ?  F1", "save the screen as a PNG; this help (next page)", both},
    {"q Esc F10", "quit", both},
};
// clang-format on

bool matches(const keyaction& a, int key) {
    // The low byte is the character and the high byte the scan code, so h arriving as 0x2368
    // matches 'h' (0x68).
    if (a.bychar) return (key & 0xff) == a.key;
    return key == a.key;
}

// A key while a period is typed: digits, Backspace, Enter to set it, Esc to
// leave it as it was.
void typedkey(int key) {
    const int c = key & 0xff;
    const size_t n = std::strlen(livetyped);
    if (c >= '0' && c <= '9') {
        // Takes a digit while n is 0 to 2; with three typed, 3 + 1 < 4 fails and a fourth is
        // dropped silently.
        if (n + 1 < 4) {
            livetyped[n] = char(c);
            livetyped[n + 1] = 0;
        }
        return;
    }
    if (key == kbackspace) {
        if (n > 0) livetyped[n - 1] = 0;
        return;
    }
    if (c == '\r' || c == '\n' || key == kesc) {
        // Typing ends before the number is checked, so a refused period also leaves the prompt.
        // Enter on an empty line acts as Esc does.
        livetyping = false;
        keylineend();
        if (key == kesc || n == 0) return;
        // Only digits, three at most, can be here, so atoi can neither fail nor overflow.
        const int us = std::atoi(livetyped);
        if (!actsetperiod(us)) livesay("a sample period is 20 to 267 us, not %d", us);
    }
}

}  // namespace

// False asks the caller to quit; a key that does nothing still returns true. The order of the
// tests matters: typing comes before the quit keys so that Esc leaves the prompt, and an open box
// takes Esc before it can quit.
bool livekey(int key) {
    // Tested before typing, so the cursors can be dragged while a period is being typed.
    if (key == kmouse) {
        livemouse();
        return true;
    }
    if (livetyping) {
        typedkey(key);
        return true;
    }
    const int c = key & 0xff;
    if (key == kesc && livebox != boxnone) {
        livebox = boxnone;
        return true;
    }
    if (key == kesc || key == kf10 || c == 'q') return false;
    const unsigned here = liveviewing() ? viewon : liveon;
    for (const keyaction& a : actions)
        if ((a.where & here) != 0 && matches(a, key)) {
            a.act();
            return true;
        }
    return true;
}

void livemouse() {
    graphmouse ev;
    // Takes events until none is left, as one mouse key may stand for several.
    while (graphmousenext(&ev)) {
        switch (ev.what) {
        case mousepress:
            livecur.on = true;
            // A press selects the nearest cursor; drag and release pass false and keep that one,
            // even when it is pulled across another.
            cursorto(ev.x, ev.y, true);
            break;
        case mousedrag:
        case mouserelease:
            // With the cursors switched off in the middle of a drag, the rest of it is ignored.
            if (livecur.on) cursorto(ev.x, ev.y, false);
            break;
        case mousewheel:
            livecur.on = true;
            cursormove(ev.steps);
            break;
        default: break;
        }
    }
}

// Counts the rows of both modes, unlike helppages; whoever walks them must check where.
int livekeyrowcount() { return int(sizeof rows / sizeof rows[0]); }

int helppages() {
    const unsigned here = liveviewing() ? viewon : liveon;
    int n = 0;
    for (const livekeyrow& r : rows)
        if ((r.where & here) != 0) ++n;
    // Rounds up so a part-filled last page counts: 21 rows at, say, 10 a page give (21 + 9) / 10 =
    // 3.
    return (n + livehelprows - 1) / livehelprows;
}

const livekeyrow* livekeyrowat(int i) {
    return i >= 0 && i < livekeyrowcount() ? &rows[i] : nullptr;
}

namespace {

void resetkeys() {
    livetyping = false;
    livehelppage = 0;
    livetyped[0] = 0;
}

// The initialiser registers resetkeys as the program loads; the variable itself is not read.
[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "keys", resetkeys);

}  // namespace

}  // namespace vx
