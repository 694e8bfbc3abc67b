// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal presenter: the frame as Unicode braille cells (2 x 4 dots a
// cell) in the 16 colours, drawn into the terminal that ncurses owns, and
// the strip's lines in the rows below it when the terminal has them, and a
// screen's bar above the picture and foot below the strip. Only
// the cells that changed since the last picture are rewritten, and one
// refresh sends them, so a trace that moves costs a few hundred cells and
// not a whole screen over a slow link.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <langinfo.h>
#include <ncursesw/curses.h>

#include <cstring>
#include <string>

#include "platform/graphics/frame.h"
#include "platform/process/fresh.h"
#include "platform/terminal/picture/braille.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/termout.h"

namespace vx {

namespace {

bool running = false;
int oldcursor = ERR;
bool utf8 = true;
bool needall = true;
int lastcols = -1, lastlines = -1;
int shownw = 0, shownh = 0;
// The lines beside the picture as they stand on the screen: a screen's bar
// above it, the strip below it and a screen's foot below the strip.
char shownbar[graphbarmaxlines][graphstripmaxcols + 1];
char shownstrip[graphstripmaxlines][graphstripmaxcols + 1];
char shownfoot[graphfootmaxlines][graphstripmaxcols + 1];
int shownbarrows = 0, shownfootrows = 0;
termcell cells[braillemaxrows * braillemaxcols];
termcell onscreen[braillemaxrows * braillemaxcols];
attr_t colorattr[16];
short colorpair[16];
chtype oldbkgd = 0;
// Colour pairs above the ones the text console might use.
constexpr short pairbase = 32;

// ncurses colour numbers of the standard 16 colours, which are ordered
// blue, green, red where curses has red, green, blue.
const short cursescolor[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

void setupcolors() {
    for (int c = 0; c < 16; ++c) {
        colorattr[c] = A_NORMAL;
        colorpair[c] = 0;
    }
    if (!has_colors()) {
        // No colours: every lit cell is shown, bright ones bold.
        for (int c = 8; c < 16; ++c) colorattr[c] = A_BOLD;
        return;
    }
    if (start_color() == ERR) return;
    bool full = COLORS >= 16;
    // Colour 0 too: an empty cell is black like the frame, whatever
    // background the terminal's theme has.
    for (int c = 0; c < 16; ++c) {
        short fg = full ? cursescolor[c] : short(cursescolor[c] & 7);
        short pair = short(pairbase + c);
        if (pair >= COLOR_PAIRS) pair = short(c == 0 ? 16 : c);
        if (pair >= COLOR_PAIRS) continue;
        if (init_pair(pair, fg, COLOR_BLACK) == ERR) continue;
        colorpair[c] = pair;
        // Eight-colour terminals show the bright half of the palette bold.
        if (!full && c >= 8) colorattr[c] = A_BOLD;
    }
}

void drawcell(int r, int c, termcell cell) {
    wchar_t text[2] = {wchar_t(cell.ch), 0};
    cchar_t cc;
    if (setcchar(&cc, text, colorattr[cell.color], colorpair[cell.color], nullptr) == ERR) return;
    mvadd_wch(r, c, &cc);
}

bool start(std::string* err) {
    if (!termactive()) {
        if (err) *err = "the terminal is not in use (no terminal console)";
        return false;
    }
    const char* codeset = nl_langinfo(CODESET);
    utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
    termtextvisible(false);
    setupcolors();
    // Erasing fills with black too; the text console gets its own back.
    oldbkgd = getbkgd(stdscr);
    bkgdset(COLOR_PAIR(colorpair[0]) | ' ');
    oldcursor = curs_set(0);
    running = true;
    needall = true;
    lastcols = lastlines = -1;
    return true;
}

bool resized() { return running && (COLS != lastcols || LINES != lastlines); }

// The lines of a place beside the picture in the text colour on black, from
// row top, each cut at the terminal's width, written when they changed (or
// all of them).
void showrows(rowplace where, int top, int n, char (*shown)[graphstripmaxcols + 1], bool all) {
    for (int i = 0; i < n; ++i) {
        const char* line = graphrowline(where, i);
        if (!all && std::strcmp(line, shown[i]) == 0) continue;
        attr_set(colorattr[7], colorpair[7], nullptr);
        mvaddnstr(top + i, 0, line, lastcols);
        clrtoeol();
        attr_set(A_NORMAL, 0, nullptr);
        std::memcpy(shown[i], line, std::strlen(line) + 1);
    }
}

void show(const uint8_t* frame) {
    if (!running) return;
    if (COLS != lastcols || LINES != lastlines) {
        lastcols = COLS;
        lastlines = LINES;
        needall = true;
    }
    // From the top: a screen's bar, the picture, the strip when the picture
    // keeps enough rows above it, a screen's foot.
    const int bar = graphrowcount(rowplace::bar), foot = graphrowcount(rowplace::foot);
    const int room = lastlines - bar - foot;
    const int strip = braillestrip(room, graphstripreserved());
    int w = lastcols < braillemaxcols ? lastcols : braillemaxcols;
    int h = room - strip < braillemaxrows ? room - strip : braillemaxrows;
    if (w < 1 || h < 1) return;
    termpicture(frame, graphshownkinds(), w, h, utf8, cells);
    const bool all =
        needall || w != shownw || h != shownh || bar != shownbarrows || foot != shownfootrows;
    if (all) {
        erase();
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) drawcell(bar + r, c, cells[r * w + c]);
        shownw = w;
        shownh = h;
        shownbarrows = bar;
        shownfootrows = foot;
        needall = false;
    } else {
        for (int i = 0; i < w * h; ++i)
            if (cells[i].ch != onscreen[i].ch || cells[i].color != onscreen[i].color)
                drawcell(bar + i / w, i % w, cells[i]);
    }
    std::memcpy(onscreen, cells, sizeof(termcell) * size_t(w * h));
    showrows(rowplace::bar, 0, bar, shownbar, all);
    showrows(rowplace::strip, bar + h, strip, shownstrip, all);
    showrows(rowplace::foot, bar + h + strip, foot, shownfoot, all);
    termrefresh();
}

void stop() {
    if (!running) return;
    running = false;
    bkgdset(oldbkgd);
    erase();
    if (oldcursor != ERR) curs_set(oldcursor);
    termtextvisible(true);
}

// A fresh start has no picture in the terminal.
[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "braillepresent", stop);

}  // namespace

const presenter braillepresenter = {"terminal", start, show, resized, stop, -1};

}  // namespace vx
