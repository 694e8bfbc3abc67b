#pragma once
// Inside the graphics: the presenters that show the frame (window.cpp with
// SDL2, termgraph.cpp with ncurses), one row each in a table that graph.cpp
// drives from its wait hook: start when graphics open, then at every wait
// pump (events; true when the frame must be shown again) and show when the
// frame changed, stop when graphics close. Each start either succeeds or
// leaves the reason in err.
#include <cstdint>
#include <string>

namespace vx {

struct presenter {
    const char* name;  // as VELLOX_DISPLAY names it
    bool (*start)(std::string* err);
    void (*show)(const uint8_t* frame);
    bool (*pump)();
    void (*stop)();
};

// The rows in the order an unset VELLOX_DISPLAY tries them.
extern const presenter presenters[];
extern const int npresenters;

// ---- window (SDL2) -------------------------------------------------------

// True when the environment names a display server (DISPLAY, WAYLAND_DISPLAY
// or an SDL_VIDEODRIVER of the user's choice).
bool windowreachable();
// With the window console its window turns to the frame (and back at
// stop); else a window of its own opens.
bool windowstart(std::string* err);
// Shows the frame (graphheight rows of graphwidth colour numbers).
void windowshow(const uint8_t* frame);
// Handles the window's events: keys go to keypush, closing the window
// pushes Esc (ends the program with the window console). True when the
// window must be shown again (it was exposed or resized).
bool windowpump();
void windowstop();

// The BIOS value of a key pressed in the window, from its SDL key code and
// modifier state; 0 when the key gives no value of its own (plain printable
// characters arrive as text, see textbios).
int windowkeybios(int sym, unsigned mod);
// The BIOS value of a typed printable ASCII character (US layout scan
// code * 256 + character), 0 for anything else.
int textbios(int ch);

// ---- terminal (ncurses, Unicode braille) ---------------------------------

bool termgraphstart(std::string* err);
// True when the terminal has a new size since the frame was last shown.
bool termgraphresized();
void termgraphshow(const uint8_t* frame);
void termgraphstop();

// One terminal cell of the picture: its eight braille dots (bit values of
// the Unicode braille block, U+2800 + dots) and the colour number that most
// of its lit pixels have (0 when none is lit).
struct braillecell {
    uint8_t dots;
    uint8_t color;
};

// The picture never uses more than half the frame's resolution.
constexpr int braillemaxcols = 320 / 2;
constexpr int braillemaxrows = 240 / 4;

// Maps the whole frame onto cols x rows cells (1..braillemaxcols,
// 1..braillemaxrows), row by row into out. Each dot stands for a region of
// the frame and is lit when any pixel in it is not 0, so single-pixel
// dots and one-pixel grid lines never fall between samples. With the
// surface's pixel kinds (graphkinds), the pixels of kept texts are left out,
// since the presenter prints those texts as characters, and a cell that
// holds dots takes the colour most of its dots have: a trace crossing the
// grid shows in its own colour. Without kinds (nullptr) every pixel counts
// alike.
void braillemap(const uint8_t* frame, int cols, int rows, braillecell* out,
                const uint8_t* kinds = nullptr);

// One cell of the terminal picture as it is written: a character (a Unicode
// code point) in a colour number, always on black.
struct termcell {
    uint32_t ch;
    uint8_t color;
};

// The terminal picture of cols x rows cells: the braille cells of frame
// (with kinds, as braillemap takes them), or without a UTF-8 terminal a
// character by how many dots are lit, and over them every text the surface
// keeps (graphtextat), oldest first, printed as characters in its colour from
// the cell that holds the middle of its first character, one cell a
// character, cut at the picture's edge. Bytes other than printable ASCII
// show as '?'.
void termpicture(const uint8_t* frame, const uint8_t* kinds, int cols, int rows, bool utf8,
                 termcell* out);

// ---- terminal with sixel graphics (libsixel) -----------------------------

// True when the presenter was left to the table (VELLOX_DISPLAY unset):
// then a row that needs the terminal's word for it starts only with it.
bool displayautomatic();

bool sixelstart(std::string* err);
// True when the terminal has a new size, or the picture a new scale.
bool sixelresized();
void sixelshow(const uint8_t* frame);
void sixelstop();

// The largest whole factor at which the frame fits in pxw x pxh pixels
// with one text row of cellh pixels left below it (a picture that reached
// the last row would scroll the screen); at least 1.
int sixelscale(int pxw, int pxh, int cellh);
// Encodes the frame (graphheight rows of graphwidth colour numbers), each
// pixel scale x scale, as one sixel picture in the 16 colours, and appends
// it to out. False with err when the encoder failed.
bool sixelencode(const uint8_t* frame, int scale, std::string* out, std::string* err);

}  // namespace vx
