// SPDX-License-Identifier: GPL-3.0-or-later
// The frame as a sixel picture, encoded here straight from the 640 x 480
// frame at any whole scale: no scaled copy is made and nothing is
// quantised or dithered, every pixel keeps its colour number, and the 16
// colours are the palette.
//
// A sixel picture is sent in bands of six pixel rows. Within a band each
// colour present is one line of characters, one a pixel column, whose six
// bits say which of the six rows have that colour there ('?' + bits), equal
// neighbours sent as a repeat ("!count" before the character); '$' goes back
// to the band's start for the next colour and '-' goes on to the next band.
// At scale k each frame row fills k output rows and each frame column k
// output columns, so a band is made from the frame rows it covers, each
// with the bits of its output rows, and every run of equal frame columns is
// one repeat k times as long.
#include "platform/terminal/picture/sixel.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/graphics/frame.h"

namespace vx {

namespace {

constexpr int maxscale = 16;

// The longest repeat sent: a longer run goes as several, as libsixel sends
// them, so that any terminal that reads libsixel's pictures reads these.
constexpr int maxrepeat = 255;

// A band in runs of equal columns: where each run ends, and the colours
// of the band's frame rows there (four bits a row, the first row lowest).
// A frame mostly of background and grid has a few dozen runs a band.
uint16_t runend[graphwidth];
uint32_t runcolours[graphwidth];

// One band's characters. The most a band can take: each of the 16 colours
// its number ("#15"), a run starting at each frame column, each run at most
// "!255" and its character, the runs longer than a repeat cut in pieces,
// and its '$' or '-'.
constexpr size_t colourmax =
    3 + 5 * (graphwidth + size_t(graphwidth) * maxscale / maxrepeat + 1) + 1;
char band[16 * colourmax];

char* putnumber(char* p, int n) {
    char digits[12];
    int i = 0;
    do {
        digits[i++] = char('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (i > 0) *p++ = digits[--i];
    return p;
}

// n output columns of one sixel character.
char* putrun(char* p, int n, char c) {
    while (n > maxrepeat) {
        *p++ = '!';
        p = putnumber(p, maxrepeat);
        *p++ = c;
        n -= maxrepeat;
    }
    if (n >= 4) {
        *p++ = '!';
        p = putnumber(p, n);
        *p++ = c;
    } else {
        while (n-- > 0) *p++ = c;
    }
    return p;
}

uint64_t byteseach(uint8_t v) { return 0x0101010101010101ull * v; }

// Cuts the band's frame rows (n of them) into runs of columns where every
// row keeps its colour; returns the number of runs.
int bandruns(const uint8_t* const* rows, int n) {
    int runs = 0;
    int x = 0;
    while (x < graphwidth) {
        uint32_t key = 0;
        uint64_t same[6];
        for (int r = 0; r < n; ++r) {
            uint8_t c = rows[r][x] & 15;
            key |= uint32_t(c) << (4 * r);
            same[r] = byteseach(rows[r][x]);
        }
        ++x;
        // Eight columns at a time while every row stays as it is.
        while (x + 8 <= graphwidth) {
            bool all = true;
            for (int r = 0; r < n && all; ++r) {
                uint64_t word;
                std::memcpy(&word, rows[r] + x, 8);
                all = word == same[r];
            }
            if (!all) break;
            x += 8;
        }
        for (; x < graphwidth; ++x) {
            bool all = true;
            for (int r = 0; r < n && all; ++r) all = rows[r][x] == rows[r][x - 1];
            if (!all) break;
        }
        runend[runs] = uint16_t(x);
        runcolours[runs++] = key;
    }
    return runs;
}

// One colour's line of a band from its runs: the sixel of a run has the
// bits of the rows in that colour; neighbouring runs with the same sixel
// go out as one, scale columns a frame column, and the blank columns after
// the last coloured one are not sent.
char* putcolour(char* p, int c, const uint8_t* masks, int n, int runs, int scale) {
    int x = 0, start = 0;
    uint8_t last = 0;
    for (int i = 0; i < runs; ++i) {
        uint8_t v = 0;
        for (int r = 0; r < n; ++r)
            if (((runcolours[i] >> (4 * r)) & 15) == uint32_t(c)) v |= masks[r];
        if (v != last && x > start) {
            p = putrun(p, (x - start) * scale, char('?' + last));
            start = x;
        }
        last = v;
        x = runend[i];
    }
    if (last != 0) p = putrun(p, (x - start) * scale, char('?' + last));
    return p;
}

// The picture's start: the device control string, the raster size with
// square pixels, and the 16 colours in percent of full intensity.
void puthead(std::string* out, int w, int h) {
    char head[16 * 20 + 40];
    char* p = head;
    std::memcpy(p, "\033Pq\"1;1;", 8);
    p += 8;
    p = putnumber(p, w);
    *p++ = ';';
    p = putnumber(p, h);
    for (int c = 0; c < 16; ++c) {
        *p++ = '#';
        p = putnumber(p, c);
        *p++ = ';';
        *p++ = '2';
        for (int k = 0; k < 3; ++k) {
            *p++ = ';';
            p = putnumber(p, (vgapalette[c][k] * 100 + 127) / 255);
        }
    }
    out->append(head, size_t(p - head));
}

}  // namespace

int sixelscale(int pxw, int pxh, int cellh) {
    int sx = pxw / graphwidth;
    int sy = (pxh - (cellh > 0 ? cellh : 0)) / graphheight;
    int s = sx < sy ? sx : sy;
    if (s > sixelmaxscale) s = sixelmaxscale;
    return s < 1 ? 1 : s;
}

int sixelstrip(int scale, int cellh, int rows, int want, int* nlines, int top) {
    *nlines = 0;
    if (cellh <= 0 || rows <= 0 || scale < 1) return 0;
    const int first = top + (graphheight * scale + cellh - 1) / cellh;
    const int room = rows - 1 - first;
    *nlines = want < room ? want : room > 0 ? room : 0;
    return first;
}

bool sixelfits(int pxw, int pxh, int cellh) {
    if (pxw <= 0 || pxh <= 0) return true;
    return pxw >= graphwidth && pxh - (cellh > 0 ? cellh : 0) >= graphheight;
}

std::string sixelrefusal(const sixelterm& t, bool automatic) {
    if (!automatic) return "";
    if (!t.sixel)
        return t.answered ? "the terminal does not report sixel graphics"
                          : "the terminal did not answer the attributes query";
    if (!sixelfits(t.pxw, t.pxh, t.cellh)) {
        return "the picture (" + std::to_string(graphwidth) + " x " + std::to_string(graphheight) +
               " and a text row) is larger than the terminal (" + std::to_string(t.pxw) + " x " +
               std::to_string(t.pxh) + " pixels)";
    }
    return "";
}

bool sixelencode(const uint8_t* frame, int scale, std::string* out, std::string* err) {
    if (scale < 1) scale = 1;
    if (scale > maxscale) {
        if (err != nullptr)
            *err = "sixel encoder: scale " + std::to_string(scale) + " is too large";
        return false;
    }
    const int h = graphheight * scale;
    puthead(out, graphwidth * scale, h);
    for (int top = 0; top < h; top += 6) {
        // The frame rows of the band, each with the bits of its output rows.
        const uint8_t* rows[6];
        uint8_t masks[6];
        int n = 0;
        for (int r = 0; r < 6 && top + r < h; ++n) {
            int y = (top + r) / scale;
            masks[n] = 0;
            for (; r < 6 && top + r < h && (top + r) / scale == y; ++r) masks[n] |= uint8_t(1 << r);
            rows[n] = frame + size_t(y) * graphwidth;
        }
        int runs = bandruns(rows, n);
        uint16_t present = 0;
        for (int i = 0; i < runs; ++i)
            for (int r = 0; r < n; ++r) present |= uint16_t(1 << ((runcolours[i] >> (4 * r)) & 15));
        char* p = band;
        for (int c = 0; c < 16; ++c) {
            if ((present & (1 << c)) == 0) continue;
            *p++ = '#';
            p = putnumber(p, c);
            p = putcolour(p, c, masks, n, runs, scale);
            *p++ = '$';
        }
        // The last colour goes on to the next band rather than back, and
        // the last band ends the picture.
        p[-1] = '-';
        if (top + 6 >= h) --p;
        out->append(band, size_t(p - band));
    }
    out->append("\033\\");
    return true;
}

}  // namespace vx
