// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's usage and help, made from its tables.
#include <cstdio>
#include <cstring>

#include "cli/cli.h"
#include "cli/options.h"

namespace vx {

namespace {

// The help's lines end before this column; an option's text starts at
// textcolumn, after its name and value.
constexpr size_t width = 80;
constexpr size_t textcolumn = 23;

constexpr char tail[] =
    "Ctrl+C or SIGTERM ends a run after the sweep or reading in hand, with every\n"
    "file complete; the status is then 128 + the signal (130 for Ctrl+C).\n"
    "Status: 0 done, 1 the unit failed (or an output could not be written), 2 a bad\n"
    "argument or target.\n"
    "Variables: VELLOX_UNIT (sim, ppdev, io), VELLOX_SIM (the simulated unit),\n"
    "VELLOX_PARPORT (the ppdev device), VELLOX_REALTIME (1: real-time captures).\n"
    "vellox(1) tells more.\n";

struct textbuf {
    char* out;
    size_t size;
    size_t at = 0;
    void put(const char* s, size_t n) {
        for (size_t i = 0; i < n && at + 1 < size; ++i) out[at++] = s[i];
        out[at] = 0;
    }
    void put(const char* s) { put(s, std::strlen(s)); }
    void pad(size_t column, size_t linestart) {
        while (at - linestart < column) put(" ");
    }
};

// An option's line: its name and value, then its text wrapped at the words
// to the help's width, the lines after the first indented to the text.
void putoption(textbuf* b, const clioption* o, unsigned cmd) {
    size_t line = b->at;
    b->put("  ");
    b->put(o->name);
    if (o->arg != nullptr) {
        // An optional value goes after "=" when it is given.
        b->put(o->optional ? "[=" : " ");
        b->put(o->arg);
        if (o->optional) b->put("]");
    }
    b->put(" ");
    b->pad(textcolumn, line);
    char text[1024];
    cliexpand(o, cmd, o->help, text, sizeof text);
    for (const char* p = text; *p != 0;) {
        const char* end = std::strchr(p, ' ');
        const size_t n = end != nullptr ? size_t(end - p) : std::strlen(p);
        if (b->at - line > textcolumn && b->at - line + 1 + n >= width) {
            b->put("\n");
            line = b->at;
            b->pad(textcolumn, line);
        } else if (b->at - line > textcolumn) {
            b->put(" ");
        }
        b->put(p, n);
        p += n;
        while (*p == ' ') ++p;
    }
    b->put("\n");
}

}  // namespace

size_t cliusage(char* out, size_t size) {
    textbuf b{out, size};
    b.put("usage: vellox                    the menu (in a terminal, or a window)\n");
    for (int i = 0; i < clicommandcount(); ++i) {
        const clicommand* c = clicommandat(i);
        char line[160];
        char call[64];
        if (c->operands != nullptr) std::snprintf(call, sizeof call, "%s %s", c->name, c->operands);
        else std::snprintf(call, sizeof call, "%s [OPTIONS]", c->name);
        std::snprintf(line, sizeof line, "       vellox %-19s%s\n", call, c->usage);
        b.put(line);
    }
    b.put("       vellox --help | --version\n");
    return b.at;
}

size_t clihelp(char* out, size_t size) {
    textbuf b{out, size};
    b.at = cliusage(out, size);
    b.put("\n");
    for (int i = 0; i < clicommandcount(); ++i) {
        const clicommand* c = clicommandat(i);
        b.put(c->name);
        b.put(": ");
        b.put(c->intro);
        b.put("\n");
        for (int k = 0; k < clioptioncount(); ++k) {
            const clioption* o = clioptionat(k);
            if ((o->commands & c->bit) != 0 && o->kind != optkind::help) putoption(&b, o, c->bit);
        }
    }
    b.put(tail);
    return b.at;
}

}  // namespace vx
