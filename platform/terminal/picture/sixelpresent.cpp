// SPDX-License-Identifier: GPL-3.0-or-later
// The sixel presenter: the whole frame, in its 16 colours, as one sixel
// picture at the top left of the terminal, scaled by the largest whole
// factor that fits, and the strip's lines in the text rows left below it; a
// screen's bar above the picture and its foot below the strip.
// The picture goes out through the terminal's own output after ncurses'
// bytes; the text screen is hidden meanwhile and drawn whole again when the
// graphics close.
#include <curses.h>

#include <charconv>
#include <cstring>
#include <string>

#include "platform/graphics/display.h"
#include "platform/graphics/frame.h"
#include "platform/process/fresh.h"
#include "platform/terminal/picture/sixel.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/termout.h"
#include "platform/terminal/termquery.h"

namespace vx {

namespace {

bool running = false;
int oldcursor = ERR;
int shownscale = 0;
int showncols = -1, shownrows = -1;
unsigned shownresizes = 0;
std::string picture;

// The first picture drawn larger than the terminal, for the note at exit.
std::string toolarge;

// The terminal as it is now: its size in cells and pixels, one row's
// height, and what it said at start.
sixelterm termnow(int* cols, int* rows) {
    sixelterm t{termshowssixel(), termanswered(), 0, 0, 0};
    *cols = *rows = 0;
    if (!termsize(cols, rows, &t.pxw, &t.pxh) || t.pxw <= 0 || t.pxh <= 0) {
        t.pxw = t.pxh = 0;
        return t;
    }
    t.cellh = t.pxh / *rows;
    return t;
}

// The scale for the terminal as it is now, with its size in cells: the
// picture leaves a screen's bar above it and its foot below it.
int scalenow(int* cols, int* rows, sixelterm* t) {
    *t = termnow(cols, rows);
    const int beside = graphrowcount(rowplace::bar) + graphrowcount(rowplace::foot);
    return t->pxw > 0 ? sixelscale(t->pxw, t->pxh - beside * t->cellh, t->cellh) : 1;
}

// Line i of a place at the start of text row row (0-based), in the same
// write as the picture: placed by row, since where a terminal leaves the
// cursor after a sixel picture varies; cut at the terminal's width, the
// rest of the row cleared.
void appendline(rowplace where, int i, int row, int cols) {
    char at[16];
    const char* end = std::to_chars(at, at + sizeof at, row + 1).ptr;
    picture.append("\033[");
    picture.append(at, size_t(end - at));
    picture.append(";1H\033[0m");
    const char* line = graphrowline(where, i);
    size_t len = std::strlen(line);
    picture.append(line, len < size_t(cols) ? len : size_t(cols));
    picture.append("\033[K");
}

// The rows below the picture, after it: the strip's lines, then a screen's
// foot, as many as fit with the last row still free.
void appendbelow(int scale, int top) {
    int cols = 0, rows = 0, pxw = 0, pxh = 0;
    if (!termsize(&cols, &rows, &pxw, &pxh) || rows <= 0) return;
    const int strip = graphstripreserved() > 0 ? graphstriplinecount() : 0;
    const int foot = graphrowcount(rowplace::foot);
    int n = 0;
    const int first = sixelstrip(scale, pxh / rows, rows, strip + foot, &n, top);
    for (int i = 0; i < n; ++i)
        appendline(i < strip ? rowplace::strip : rowplace::foot, i < strip ? i : i - strip,
                   first + i, cols);
}

void clearscreen() {
    // ncurses does not know the picture is there: it is told to clear the
    // whole screen rather than what it thinks changed.
    clearok(curscr, TRUE);
    erase();
    refresh();
}

bool start(std::string* err) {
    if (!termactive()) {
        if (err) *err = "the terminal is not in use (no terminal console)";
        return false;
    }
    int cols, rows;
    std::string why = sixelrefusal(termnow(&cols, &rows), displayautomatic());
    if (!why.empty()) {
        if (err) *err = why;
        return false;
    }
    termtextvisible(false);
    oldcursor = curs_set(0);
    running = true;
    shownscale = 0;
    showncols = shownrows = -1;
    shownresizes = termresizecount();
    return true;
}

bool resized() {
    if (!running) return false;
    if (termresizecount() != shownresizes) return true;
    int cols, rows;
    sixelterm t;
    int s = scalenow(&cols, &rows, &t);
    return s != shownscale || cols != showncols || rows != shownrows;
}

void show(const uint8_t* frame) {
    if (!running) return;
    int cols, rows;
    sixelterm t;
    int s = scalenow(&cols, &rows, &t);
    if (toolarge.empty() && !sixelfits(t.pxw, t.pxh, t.cellh)) {
        toolarge = "the sixel picture (640 x 480) was larger than the terminal (" +
                   std::to_string(t.pxw) + " x " + std::to_string(t.pxh) +
                   " pixels, a text row left free): a larger terminal window shows it whole";
    }
    if (s != shownscale || cols != showncols || rows != shownrows ||
        termresizecount() != shownresizes) {
        clearscreen();
        shownscale = s;
        showncols = cols;
        shownrows = rows;
        shownresizes = termresizecount();
    }
    // A screen's bar in the rows above the picture, then the picture below it.
    picture.clear();
    const int bar = graphrowcount(rowplace::bar);
    for (int i = 0; i < bar; ++i) appendline(rowplace::bar, i, i, cols);
    if (bar == 0) {
        picture.append("\033[H");
    } else {
        char at[16];
        const char* end = std::to_chars(at, at + sizeof at, bar + 1).ptr;
        picture.append("\033[");
        picture.append(at, size_t(end - at));
        picture.append(";1H");
    }
    std::string err;
    if (!sixelencode(frame, s, &picture, &err)) return;
    appendbelow(s, bar);
    termrawwrite(picture.data(), picture.size());
}

void stop() {
    if (!running) return;
    running = false;
    clearscreen();
    if (oldcursor != ERR) curs_set(oldcursor);
    termtextvisible(true);
}

// A fresh start has no picture in the terminal, and nothing to tell.
void resetsixelpresent() {
    stop();
    toolarge.clear();
}

[[maybe_unused]] const bool fresh =
    onfresh(freshstage::platform, "sixelpresent", resetsixelpresent);

}  // namespace

const char* sixelnote() { return toolarge.empty() ? nullptr : toolarge.c_str(); }

const presenter sixelpresenter = {"sixel", start, show, resized, stop, -1};

}  // namespace vx
