// The terminal presenter: the frame as Unicode braille cells (2 x 4 dots a
// cell) in the 16 colours, drawn into the terminal that ncurses owns. Only
// the cells that changed since the last picture are rewritten, and one
// refresh sends them, so a trace that moves costs a few hundred cells and
// not a whole screen over a slow link.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>

#include <langinfo.h>

#include <cstring>

#include "platform/graphics/font.h"
#include "platform/graphics/graph.h"
#include "platform/graphics/present.h"
#include "platform/terminal/terminal.h"

namespace vx {

// ---- the mapping -----------------------------------------------------------

void braillemap(const uint8_t* frame, int cols, int rows, braillecell* out, const uint8_t* kinds) {
    if (cols < 1) cols = 1;
    if (rows < 1) rows = 1;
    if (cols > braillemaxcols) cols = braillemaxcols;
    if (rows > braillemaxrows) rows = braillemaxrows;
    const int dotsw = cols * 2, dotsh = rows * 4;
    // The dot column of every frame column and the dot row of every frame
    // row: dot u covers columns u * 640 / dotsw up to (u + 1) * 640 / dotsw.
    // With at most half resolution every dot covers at least one pixel.
    int16_t xdot[graphwidth], ydot[graphheight];
    for (int u = 0; u < dotsw; ++u)
        for (int x = u * graphwidth / dotsw; x < (u + 1) * graphwidth / dotsw; ++x)
            xdot[x] = int16_t(u);
    for (int v = 0; v < dotsh; ++v)
        for (int y = v * graphheight / dotsh; y < (v + 1) * graphheight / dotsh; ++y)
            ydot[y] = int16_t(v);
    // Braille dot bits by (column, row) within the cell.
    static const uint8_t bit[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};
    // The frame is mostly background: it is read eight pixels at a time and
    // only the lit ones are looked at one by one.
    static_assert(graphwidth % 8 == 0);
    // Lit pixels and lit dot pixels by colour; one cell may cover the whole
    // frame, so the counts are wide.
    uint32_t count[braillemaxcols][16];
    uint32_t dotcount[braillemaxcols][16];
    uint8_t dots[braillemaxcols];
    int y = 0;
    for (int cr = 0; cr < rows; ++cr) {
        std::memset(count, 0, sizeof(count[0]) * size_t(cols));
        std::memset(dotcount, 0, sizeof(dotcount[0]) * size_t(cols));
        std::memset(dots, 0, size_t(cols));
        int yend = (cr + 1) * 4 * graphheight / dotsh;
        for (; y < yend; ++y) {
            int dv = ydot[y] - cr * 4;
            const uint8_t* row = frame + size_t(y) * graphwidth;
            const uint8_t* kind = kinds ? kinds + size_t(y) * graphwidth : nullptr;
            for (int x = 0; x < graphwidth; x += 8) {
                uint64_t word;
                std::memcpy(&word, row + x, 8);
                if ((word & 0x0F0F0F0F0F0F0F0Full) == 0) continue;
                for (int b = 0; b < 8; ++b) {
                    int c = row[x + b] & 15;
                    if (c == 0) continue;
                    uint8_t k = kind ? kind[x + b] : uint8_t(pixplain);
                    if (k == pixtext) continue;
                    int u = xdot[x + b];
                    dots[u >> 1] |= bit[u & 1][dv];
                    ++count[u >> 1][c];
                    if (k == pixdot) ++dotcount[u >> 1][c];
                }
            }
        }
        for (int cc = 0; cc < cols; ++cc) {
            // The colour most dots have, or with no dot the colour most lit
            // pixels have; a tie goes to the higher number.
            const uint32_t* n = count[cc];
            for (int c = 1; c < 16; ++c)
                if (dotcount[cc][c] > 0) {
                    n = dotcount[cc];
                    break;
                }
            uint8_t best = 0;
            for (int c = 1; c < 16; ++c)
                if (n[c] > 0 && n[c] >= n[best]) best = uint8_t(c);
            out[cr * cols + cc] = {dots[cc], best};
        }
    }
}

// ---- the picture with its texts ---------------------------------------------

namespace {

// Without a UTF-8 locale braille cannot be shown: a cell is drawn by how
// many of its dots are lit instead.
uint32_t cellchar(uint8_t dots, bool utf8) {
    if (dots == 0) return ' ';
    if (utf8) return 0x2800u + dots;
    int n = __builtin_popcount(dots);
    return n <= 2 ? '.' : n <= 5 ? ':' : '#';
}

}  // namespace

void termpicture(const uint8_t* frame, const uint8_t* kinds, int cols, int rows, bool utf8,
                 termcell* out) {
    if (cols < 1) cols = 1;
    if (rows < 1) rows = 1;
    if (cols > braillemaxcols) cols = braillemaxcols;
    if (rows > braillemaxrows) rows = braillemaxrows;
    static braillecell cells[braillemaxrows * braillemaxcols];
    braillemap(frame, cols, rows, cells, kinds);
    for (int i = 0; i < cols * rows; ++i) out[i] = {cellchar(cells[i].dots, utf8), cells[i].color};
    for (int i = 0; i < graphtextcount(); ++i) {
        const graphtext* t = graphtextat(i);
        // The cell under the middle of the first character; the frame's
        // coordinates are never negative there but for a character cut by
        // the left edge, which falls into cell 0.
        int64_t r = (int64_t(t->y) + fontheight / 2) * rows / graphheight;
        int64_t c0 = (int64_t(t->x) + fontwidth / 2) * cols / graphwidth;
        if (r < 0 || r >= rows) continue;
        for (int k = 0; t->text[k] != 0; ++k) {
            int64_t c = c0 + k;
            if (c < 0) continue;
            if (c >= cols) break;
            unsigned char ch = static_cast<unsigned char>(t->text[k]);
            out[r * cols + c] = {ch >= 0x20 && ch < 0x7F ? uint32_t(ch) : uint32_t('?'),
                                 uint8_t(t->color & 15)};
        }
    }
}

// ---- the presenter ---------------------------------------------------------

namespace {

bool running = false;
int oldcursor = ERR;
bool utf8 = true;
bool needall = true;
int lastcols = -1, lastlines = -1;
int shownw = 0, shownh = 0;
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

}  // namespace

bool termgraphstart(std::string* err) {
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

bool termgraphresized() { return running && (COLS != lastcols || LINES != lastlines); }

void termgraphshow(const uint8_t* frame) {
    if (!running) return;
    if (COLS != lastcols || LINES != lastlines) {
        lastcols = COLS;
        lastlines = LINES;
        needall = true;
    }
    int w = lastcols < braillemaxcols ? lastcols : braillemaxcols;
    int h = lastlines < braillemaxrows ? lastlines : braillemaxrows;
    if (w < 1 || h < 1) return;
    termpicture(frame, graphkinds(), w, h, utf8, cells);
    if (needall || w != shownw || h != shownh) {
        erase();
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) drawcell(r, c, cells[r * w + c]);
        shownw = w;
        shownh = h;
        needall = false;
    } else {
        for (int i = 0; i < w * h; ++i)
            if (cells[i].ch != onscreen[i].ch || cells[i].color != onscreen[i].color)
                drawcell(i / w, i % w, cells[i]);
    }
    std::memcpy(onscreen, cells, sizeof(termcell) * size_t(w * h));
    termrefresh();
}

void termgraphstop() {
    if (!running) return;
    running = false;
    bkgdset(oldbkgd);
    erase();
    if (oldcursor != ERR) curs_set(oldcursor);
    termtextvisible(true);
}

}  // namespace vx
