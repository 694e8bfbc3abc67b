// The sixel presenter: the whole frame, in its 16 colours, as one sixel
// picture at the top left of the terminal, scaled by the largest whole
// factor that fits, and the strip's lines in the text rows left below it.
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

// The scale for the terminal as it is now, with its size in cells.
int scalenow(int* cols, int* rows) {
    int pxw = 0, pxh = 0;
    *cols = *rows = 0;
    if (!termsize(cols, rows, &pxw, &pxh) || pxw <= 0 || pxh <= 0) return 1;
    return sixelscale(pxw, pxh, pxh / *rows);
}

// The strip's lines after the picture, in the same write: each at the start
// of its row below the picture (placed by row, since where a terminal leaves
// the cursor after a sixel picture varies), cut at the terminal's width, the
// rest of the row cleared.
void appendstrip(int scale) {
    int cols = 0, rows = 0, pxw = 0, pxh = 0;
    if (graphstriprows() == 0 || !termsize(&cols, &rows, &pxw, &pxh) || rows <= 0) return;
    int n = 0;
    const int first = sixelstrip(scale, pxh / rows, rows, graphstripcount(), &n);
    for (int i = 0; i < n; ++i) {
        char row[16];
        const char* end = std::to_chars(row, row + sizeof row, first + i + 1).ptr;
        picture.append("\033[");
        picture.append(row, size_t(end - row));
        picture.append(";1H\033[0m");
        const char* line = graphstripline(i);
        size_t len = std::strlen(line);
        picture.append(line, len < size_t(cols) ? len : size_t(cols));
        picture.append("\033[K");
    }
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
    if (displayautomatic() && !termsixel()) {
        if (err) {
            *err = termanswered() ? "the terminal does not report sixel graphics"
                                  : "the terminal did not answer the attributes query";
        }
        return false;
    }
    termtextvisible(false);
    oldcursor = curs_set(0);
    running = true;
    shownscale = 0;
    showncols = shownrows = -1;
    shownresizes = termresizes();
    return true;
}

bool resized() {
    if (!running) return false;
    if (termresizes() != shownresizes) return true;
    int cols, rows;
    int s = scalenow(&cols, &rows);
    return s != shownscale || cols != showncols || rows != shownrows;
}

void show(const uint8_t* frame) {
    if (!running) return;
    int cols, rows;
    int s = scalenow(&cols, &rows);
    if (s != shownscale || cols != showncols || rows != shownrows ||
        termresizes() != shownresizes) {
        clearscreen();
        shownscale = s;
        showncols = cols;
        shownrows = rows;
        shownresizes = termresizes();
    }
    picture.assign("\033[H");
    std::string err;
    if (!sixelencode(frame, s, &picture, &err)) return;
    appendstrip(s);
    termrawwrite(picture.data(), picture.size());
}

void stop() {
    if (!running) return;
    running = false;
    clearscreen();
    if (oldcursor != ERR) curs_set(oldcursor);
    termtextvisible(true);
}

// A fresh start has no picture in the terminal.
[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "sixelpresent", stop);

}  // namespace

const presenter sixelpresenter = {"sixel", start, show, resized, stop};

}  // namespace vx
