// SPDX-License-Identifier: GPL-3.0-or-later
// The 80 x 25 text screen as plain memory: the only truth of what the text
// console shows. The terminal backend draws it; the tests read it.
#include "platform/console/screen.h"

#include <cstring>

#include "platform/process/fresh.h"

namespace vx {

namespace {

char cells[scrrows][scrcols];
int currow = 0;
int curcol = 0;
uint64_t generation = 1;
bool blanked = false;

void blankall() {
    std::memset(cells, ' ', sizeof cells);
    blanked = true;
}

void scrollup() {
    std::memmove(cells[0], cells[1], sizeof cells - sizeof cells[0]);
    std::memset(cells[scrrows - 1], ' ', sizeof cells[0]);
}

// The cursor went past the last column or row: next row, scrolling the
// whole screen up when it leaves the bottom.
void newline() {
    curcol = 0;
    if (++currow >= scrrows) {
        scrollup();
        currow = scrrows - 1;
    }
}

void ensureblank() {
    if (!blanked) blankall();
}

}  // namespace

void scrclear() {
    blankall();
    currow = curcol = 0;
    ++generation;
}

void scrput(char c) {
    ensureblank();
    switch (c) {
    case '\n': newline(); break;
    case '\r': curcol = 0; break;
    case '\t':
        // The gap is written with blanks, so a line rewritten after "\r"
        // leaves nothing of the old text under a tab.
        do {
            cells[currow][curcol] = ' ';
            ++curcol;
        } while (curcol % 8 != 0 && curcol < scrcols);
        if (curcol >= scrcols) newline();
        break;
    case '\b':
        if (curcol > 0) --curcol;
        break;
    default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return;
        cells[currow][curcol] = c;
        if (++curcol >= scrcols) newline();
        break;
    }
    ++generation;
}

void scrwrite(const char* text, int len) {
    for (int i = 0; i < len; ++i) scrput(text[i]);
}

void scrrubout() {
    ensureblank();
    if (curcol > 0) {
        --curcol;
    } else if (currow > 0) {
        --currow;
        curcol = scrcols - 1;
    } else {
        return;
    }
    cells[currow][curcol] = ' ';
    ++generation;
}

const char* scrline(int r) {
    ensureblank();
    if (r < 0) r = 0;
    if (r >= scrrows) r = scrrows - 1;
    return cells[r];
}

int scrcursorrow() { return currow; }
int scrcursorcol() { return curcol; }
uint64_t scrgeneration() { return generation; }

namespace {
[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "screen", scrclear);
}  // namespace

}  // namespace vx
