// SPDX-License-Identifier: GPL-3.0-or-later
// The live screen's keys: one table from a key to what it does, the period
// typed after t, and the mouse over the picture.
#include "platform/console/keys.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "live/live.h"
#include "platform/console/keyboard.h"
#include "platform/graphics/graph.h"
#include "platform/process/fresh.h"
#include "settings/settings.h"

namespace vx {

bool livetyping = false;
char livetyped[8];

namespace {

constexpr int division = 40;   // columns of a division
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
void keyleftmore() { movecursor(timeselected() ? -division : -levelstep); }
void keyrightmore() { movecursor(timeselected() ? division : levelstep); }
void keyhome() {
    livecur.on = true;
    cursorhome(false);
}
void keyend() {
    livecur.on = true;
    cursorhome(true);
}
void keychannel() { livecur.vch = livecur.vch == 0 ? 1 : 0; }
void keygate() {
    livecur.gate = !livecur.gate;
    if (livecur.gate) livecur.on = true;
    actchanged();
}
void keyrestart() {
    actchanged();
    livesay("statistics started again");
}
// The table of every value's statistics, a page at a time, then off.
void keytable() {
    if (livebox != boxtable) {
        livebox = boxtable;
        livetablepage = 0;
    } else if (++livetablepage >= tablepages()) {
        livebox = boxnone;
        livetablepage = 0;
    }
}
void keyhelp() { livebox = livebox == boxhelp ? boxnone : boxhelp; }

void keypicture() {
    char name[64], why[512];
    if (graphsavescreen(name, sizeof name, why, sizeof why)) livesay("saved %s", name);
    else livesay("%s", why);
}

void keytype() {
    livetyping = true;
    livetyped[0] = 0;
    // A pasted number arrives whole, as at the menu's prompts.
    keylinebegin();
}

// A key as the table names it: a BIOS value with no character (the cursor
// and function keys), or a character, whatever its scan code.
struct keyaction {
    int key;
    bool bychar;
    void (*act)();
};

// clang-format off
const keyaction actions[] = {
    {kleft, false, keytimeless},      {kright, false, keytimemore},
    {'t', true, keytype},
    {kup, false, keylevelup},         {kdown, false, keyleveldown},
    {kshiftup, false, keylevelupmore}, {kshiftdown, false, keyleveldownmore},
    {kpgup, false, keylevelupmore},   {kpgdn, false, keyleveldownmore},
    {'0', true, actlevelzero},        {'e', true, actslope},
    {'<', true, keyposless},          {'>', true, keyposmore},
    {',', true, keyposless},          {'.', true, keyposmore},
    {'1', true, keyone},              {'2', true, keytwo},
    {'m', true, actmode},             {' ', true, actrun},
    {'s', true, actsingle},           {'a', true, keyautoset},
    {'c', true, keycursors},          {ktab, false, keynext},
    {kshifttab, false, keyprevious},
    {'h', true, keyleft},             {'l', true, keyright},
    {'H', true, keyleftmore},         {'L', true, keyrightmore},
    {kshiftleft, false, keyleftmore}, {kshiftright, false, keyrightmore},
    {khome, false, keyhome},          {kend, false, keyend},
    {'v', true, keychannel},          {'g', true, keygate},
    {'r', true, keyrestart},            {'i', true, keytable},
    {'p', true, keypicture},
    {'?', true, keyhelp},             {kf1, false, keyhelp},
};

// What the help shows, a row a group of keys.
const livekeyrow rows[] = {
    {"Left Right", "time per division (1-2-5); t types a period"},
    {"Up Down", "trigger level, a tenth of a division"},
    {"PgUp PgDn", "trigger level, a division (or Shift+Up/Down)"},
    {"0  e  < >", "level 0 V; slope; trigger position"},
    {"1  2", "one channel, two channels"},
    {"m", "mode: AUTO, NORMAL, SINGLE"},
    {"Space  s", "run / stop; one single sweep now"},
    {"a", "autoset"},
    {"c  Tab", "cursors on / off; the next cursor"},
    {"h l  H L", "move the cursor (Shift: a division)"},
    {"Home End", "the cursor to an edge; the mouse drags it"},
    {"v  g", "level cursors' channel; gate the measurements"},
    {"r  i", "statistics again; their table (i: its next page)"},
    {"p  ?  F1", "save the screen as a PNG; this help"},
    {"q Esc F10", "quit"},
};
// clang-format on

bool matches(const keyaction& a, int key) {
    if (a.bychar) return (key & 0xff) == a.key;
    return key == a.key;
}

// A key while a period is typed: digits, Backspace, Enter to set it, Esc to
// leave it as it was.
void typedkey(int key) {
    const int c = key & 0xff;
    const size_t n = std::strlen(livetyped);
    if (c >= '0' && c <= '9') {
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
        livetyping = false;
        keylineend();
        if (key == kesc || n == 0) return;
        const int us = std::atoi(livetyped);
        if (!actsetperiod(us)) livesay("a sample period is 20 to 267 us, not %d", us);
    }
}

}  // namespace

bool livekey(int key) {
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
    for (const keyaction& a : actions)
        if (matches(a, key)) {
            a.act();
            return true;
        }
    return true;
}

void livemouse() {
    graphmouse ev;
    while (graphmousenext(&ev)) {
        switch (ev.what) {
        case mousepress:
            livecur.on = true;
            cursorto(ev.x, ev.y, true);
            break;
        case mousedrag:
        case mouserelease:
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

int livekeyrowcount() { return int(sizeof rows / sizeof rows[0]); }

const livekeyrow* livekeyrowat(int i) {
    return i >= 0 && i < livekeyrowcount() ? &rows[i] : nullptr;
}

namespace {

void resetkeys() {
    livetyping = false;
    livetyped[0] = 0;
}

[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "keys", resetkeys);

}  // namespace

}  // namespace vx
