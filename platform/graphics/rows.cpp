// SPDX-License-Identifier: GPL-3.0-or-later
// The text rows a screen keeps beside the frame besides the strip: the bar
// above it and the foot below the strip; and the three places as the
// presenters read them.
#include <cstring>

#include "platform/graphics/frame.h"
#include "platform/graphics/graph.h"
#include "platform/graphics/surface.h"
#include "platform/process/fresh.h"

namespace vx {

namespace {

struct rows {
    int kept;  // the rows the visit keeps
    int lines;
    char line[graphfootmaxlines][graphstripmaxcols + 1];
};
static_assert(graphbarmaxlines <= graphfootmaxlines);
rows barrows{0, 0, {}}, footrows{0, 0, {}};

int bounded(int n, int most) { return n < 0 ? 0 : n > most ? most : n; }

// The lines copied as the strip's are: cut, and printable ASCII only.
void setrows(rows* r, const char* const* lines, int n) {
    n = lines == nullptr ? 0 : bounded(n, r->kept);
    for (int i = 0; i < n; ++i) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(lines[i]);
        int k = 0;
        for (; p != nullptr && p[k] != 0 && k < graphstripmaxcols; ++k)
            r->line[i][k] = p[k] >= 0x20 && p[k] < 0x7F ? char(p[k]) : '?';
        r->line[i][k] = 0;
    }
    for (int i = n; i < graphfootmaxlines; ++i) r->line[i][0] = 0;
    r->lines = n;
    graphtouch();
}

}  // namespace

void graphkeeprows(int b, int f) {
    barrows.kept = bounded(b, graphbarmaxlines);
    footrows.kept = bounded(f, graphfootmaxlines);
    barrows.lines = bounded(barrows.lines, barrows.kept);
    footrows.lines = bounded(footrows.lines, footrows.kept);
    graphtouch();
}

void graphbarset(const char* const* lines, int n) { setrows(&barrows, lines, n); }

void graphfootset(const char* const* lines, int n) { setrows(&footrows, lines, n); }

int graphrowsreserved(rowplace where) {
    switch (where) {
    case rowplace::bar: return barrows.kept;
    case rowplace::strip: return graphstripreserved();
    case rowplace::foot: return footrows.kept;
    }
    return 0;
}

int graphrowcount(rowplace where) {
    switch (where) {
    case rowplace::bar: return barrows.lines;
    case rowplace::strip: return graphstriplinecount();
    case rowplace::foot: return footrows.lines;
    }
    return 0;
}

const char* graphrowline(rowplace where, int i) {
    if (where == rowplace::strip) return graphstripline(i);
    const rows& r = where == rowplace::bar ? barrows : footrows;
    return i >= 0 && i < r.lines ? r.line[i] : "";
}

namespace {

// No rows beside the frame but the strip, as F7 has it; the lines go with
// every initgraph (graphblank), the rows kept only here.
void resetrows() {
    barrows = rows{0, 0, {}};
    footrows = rows{0, 0, {}};
}

[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "rows", resetrows);

}  // namespace

void graphrowsblank() {
    barrows.lines = footrows.lines = 0;
    for (auto& l : barrows.line) l[0] = 0;
    for (auto& l : footrows.line) l[0] = 0;
}

}  // namespace vx
