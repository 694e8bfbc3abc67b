// SPDX-License-Identifier: GPL-3.0-or-later
// The chosen values of a sweep as the strip's lines, and their statistics
// as a table, in ASCII for the program's font.
#include <cstdio>
#include <cstring>

#include "measure/measure.h"
#include "measure/text.h"

namespace vx {

namespace {

// The widest text of a value on the strip, whatever the sweep, by unit: a
// voltage "-23.4 mV!", a time "< 20.0 us!", a frequency "1.23 kHz" (never
// over range), a percentage "-88.8 %!", an angle "-90.1 deg!"; and the
// resolution after a delay, " +-40.0 us", or a phase, " +-14.4 deg".
constexpr int widestvalue[uunits] = {9, 10, 8, 8, 10};
constexpr int widestresolution[uunits] = {0, 10, 0, 0, 11};

// A value's field, "  Vpp 7.97 V", at its widest.
int fieldwidth(int which) {
    const int unit = measureunit(which);
    int w = 2 + static_cast<int>(std::strlen(measurelabel(which))) + 1 + widestvalue[unit];
    if (which == mdelay || which == mphase) w += widestresolution[unit];
    return w;
}

// The strip's parts: each channel's values (parts 0 and 1), then the values
// between the two channels (part 2), each begun by its name.
constexpr const char* partname[] = {"CH1", "CH2", "CH1->CH2"};

bool inpart(int which, int part) {
    return part == 2 ? which >= mchannelvalues : which < mchannelvalues;
}

// The parts of a sweep of that many channels.
int partcount(int channels) { return channels == 2 ? 3 : channels == 1 ? 1 : 0; }

// The lines of a part: its chosen values in their order, laid out by their
// widest fields, so that a value keeps its place from sweep to sweep; a
// value that does not fit after the others begins the next line. lineof[k]
// is the line of the choice's value k (-1: not of this part). Returns the
// part's lines.
int layout(const measurechoice* c, int part, int* lineof) {
    const int head = static_cast<int>(std::strlen(partname[part]));
    int lines = 0, width = 0;
    for (int k = 0; k < c->n; ++k) {
        lineof[k] = -1;
        if (!inpart(c->which[k], part)) continue;
        const int w = fieldwidth(c->which[k]);
        if (lines == 0 || width + w > measurestripwidth) {
            ++lines;
            width = head;
        }
        width += w;
        lineof[k] = lines - 1;
    }
    return lines;
}

int striplines(const measurechoice* c, int channels) {
    int lineof[mvalues], n = 0;
    for (int part = 0; part < partcount(channels); ++part) n += layout(c, part, lineof);
    return n;
}

}  // namespace

int measurestripcount(const sweepmeasure* m, const measurechoice* c) {
    return striplines(c, m->channels);
}

size_t measurestripline(const sweepmeasure* m, const measurechoice* c, int i, char* out,
                        size_t size) {
    measuretext t = textinto(out, size);
    int lineof[mvalues], part = 0, lines = 0;
    for (; part < partcount(m->channels); ++part, i -= lines) {
        lines = layout(c, part, lineof);
        if (i < lines) break;
    }
    if (i < 0 || part >= partcount(m->channels)) {
        t.full = true;
        return finish(&t);
    }
    if (i == 0) put(&t, partname[part]);
    else
        for (const char* p = partname[part]; *p; ++p) put(&t, " ");
    for (int k = 0; k < c->n; ++k) {
        if (lineof[k] != i) continue;
        char v[60];
        measureshow(m, part == 2 ? 0 : part, c->which[k], false, v, sizeof v);
        put(&t, "  ");
        put(&t, measurelabel(c->which[k]));
        put(&t, " ");
        put(&t, v);
    }
    // A value wider than its widest (an overshoot of thousands of percent)
    // is cut with the line.
    if (!t.full && t.len > static_cast<size_t>(measurestripwidth)) t.len = measurestripwidth;
    return finish(&t);
}

int measurestriprows(const measurechoice* c, bool stats) {
    if (!stats) return striplines(c, 2);
    int rows = 0;
    for (int k = 0; k < c->n; ++k) rows += c->which[k] < mchannelvalues ? 2 : 1;
    return rows ? rows + 1 : 0;
}

// ---- the statistics' table --------------------------------------------------------

namespace {

constexpr int labelwidth = 14;  // "CH1 overshoot "
constexpr int cellwidth = 11;   // "< 20.0 us! "

// A cell of the table in column `column` (0: now .. 5: n), cut to its
// width less the space that keeps it from the next one.
void putcell(measuretext* t, const char* s, int column) {
    const size_t at = static_cast<size_t>(labelwidth + column * cellwidth);
    while (t->len < at && !t->full) put(t, " ");
    char cell[cellwidth];
    size_t k = 0;
    for (; s[k] != 0 && k + 1 < sizeof cell; ++k) cell[k] = s[k];
    cell[k] = 0;
    put(t, cell);
}

// Row i of the table after its header as a channel and a value: for each
// channel of the newest sweep its chosen values, then those between the
// channels. False when there is no such row.
bool rowof(const visitstats* s, const measurechoice* c, int i, int* ch, int* which) {
    for (int part = 0; part < partcount(s->channels); ++part)
        for (int k = 0; k < c->n; ++k) {
            if (!inpart(c->which[k], part)) continue;
            if (i-- == 0) {
                *ch = part == 2 ? 0 : part;
                *which = c->which[k];
                return true;
            }
        }
    return false;
}

}  // namespace

int measuretablecount(const visitstats* s, const measurechoice* c) {
    int rows = 0, ch = 0, which = 0;
    while (rowof(s, c, rows, &ch, &which)) ++rows;
    return rows ? rows + 1 : 0;
}

size_t measuretableline(const visitstats* s, const measurechoice* c, int i, char* out,
                        size_t size) {
    measuretext t = textinto(out, size);
    int ch = 0, which = 0;
    if (i == 0 && measuretablecount(s, c) > 0) {
        const char* heads[] = {"now", "min", "mean", "max", "sd", "n"};
        for (int k = 0; k < 6; ++k) putcell(&t, heads[k], k);
        return finish(&t);
    }
    if (i < 1 || !rowof(s, c, i - 1, &ch, &which)) {
        t.full = true;
        return finish(&t);
    }
    const valuestats* st = visitstatsof(s, ch, which);
    const bool between = which >= mchannelvalues;
    if (!between) put(&t, ch == 0 ? "CH1 " : "CH2 ");
    put(&t, measurelabel(which));
    const int unit = measureunit(which);
    // Each as the strip shows it: zero below what the newest sweep resolves
    // (a phase as the delay it stands for over channel 1's newest period).
    const double T = s->ch[0][mperiod].last.ok ? s->ch[0][mperiod].last.v : 0;
    auto cell = [&](measurevalue v, bool plus, double resolution, int column) {
        const double delay = which == mphase ? v.v / 360 * T : v.v;
        v = shownvalue(v, which, s->fullscale, s->period, delay, resolution);
        char b[40];
        measureformat(&v, unit, plus, false, b, sizeof b);
        putcell(&t, b, column);
    };
    const measurevalue none{0, false, false, false};
    auto counted = [&](double v) {
        return st->count > 0 ? measurevalue{v, true, st->over, false} : none;
    };
    cell(st->last, between, s->resolution, 0);
    cell(counted(st->min), between, s->resolution, 1);
    cell(counted(st->mean), between, s->resolution, 2);
    cell(counted(st->max), between, s->resolution, 3);
    // The spread has no sign, and the resolution of one sweep's delay does
    // not hide it.
    cell(counted(valuestatssigma(st)), false, 0, 4);
    char n[32];
    if (st->count == s->sweeps) std::snprintf(n, sizeof n, "%d", st->count);
    else std::snprintf(n, sizeof n, "%d/%d", st->count, s->sweeps);
    putcell(&t, n, 5);
    return finish(&t);
}

}  // namespace vx
