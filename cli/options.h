// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line's tables: its commands, and their options, one row an
// option as the commands it names take it. Reading the arguments (args.cpp),
// the help and the usage (help.cpp) and the bash completion (held against
// the table by a test) all come from these rows: a new option is one row
// here, with its place in the manual page and the completion file.
#include "measure/measure.h"
#include "platform/record/format.h"

namespace vx {

// The commands, each a bit of an option's set of commands.
enum : unsigned { forcapture = 1, fordvm = 2, forscope = 4, forview = 8 };

struct clicommand {
    const char* name;   // "capture"
    unsigned bit;       // forcapture
    const char* usage;  // its line of the usage: "the scope's sweeps, ..."
    const char* intro;  // the first line of its part of the help
    int (*run)();       // the command, after clirun's set-up
    // A screen (vellox scope): it runs on the platform the menu starts, with
    // a terminal or a window, and without the command line's set-up.
    bool screen = false;
    // The words it takes beside its options, as the usage shows them
    // ("FILE..."), or nullptr: none.
    const char* operands = nullptr;
    // What it checks once its arguments are read, before the platform
    // starts (the files named there): 0, or the status to end with, its
    // one line told.
    int (*prepare)() = nullptr;
};

// The scope's modes (smode 0, 1, 2), each a bit of an option's set of modes.
enum : unsigned { incontinuous = 1, insingle = 2, innormal = 4 };

// How an option's value is read and checked.
enum class optkind {
    flag,     // no value: --measure
    whole,    // a whole number from lo to hi
    number,   // a decimal number from numlo to numhi
    seconds,  // seconds above 0, a year at most
    word,     // one of the row's words
    format,   // the name of a format the command writes (format.h)
    file,     // a file name, or - for standard output
    choice,   // a list of measurements' names (measurechoose)
    help,     // no value: the help, and nothing run
};

// A value as read, for the row's take.
struct clivalue {
    const char* text;            // as given
    long whole;                  // optkind::whole
    double number;               // optkind::number, optkind::seconds
    int word;                    // optkind::word: the index of the word
    const outputformat* format;  // optkind::format
    measurechoice choice;        // optkind::choice
};

struct clioption {
    const char* name;              // "--period"
    const char* alias = nullptr;   // another spelling of it ("-h"), or nullptr
    unsigned commands = 0;         // the commands that take it (forcapture | fordvm)
    optkind kind = optkind::flag;  // how its value is read
    const char* arg = nullptr;     // the value as the help shows it: "US", or nullptr
    long lo = 0, hi = 0;           // optkind::whole: the range
    // optkind::number: the range, at most that of the type the value is kept
    // in (a float's for the trigger level), so that it never overflows.
    double numlo = 0, numhi = 0;
    const char* const* words = nullptr;  // optkind::word: the words, nullptr after the last
    bool anycase = false;                // the words in any case
    // The scope's modes it means something in; 0 for all (and for dvm).
    unsigned modes = 0;
    // One of the options that say how long a run lasts: at most one of them.
    bool howlong = false;
    // Its value may be left out, and is given after "=" when it is there
    // (--measure, --measure=LIST): text nullptr in the clivalue without it.
    bool optional = false;
    // Another option it needs given too ("--measure"), or nullptr.
    const char* needs = nullptr;
    // The help's text, and what follows the value in the message of a bad
    // one (": 1 or 2"). In them "%W" stands for the row's words ("+ or -"),
    // from the format table "%F" for the formats the command writes ("csv,
    // sr or jsonl"), "%D" for standard output's and "%O" for what -o takes,
    // and "%M" for what a list of measurements may be (cliexpand).
    const char* help = "";
    const char* bad = "";
    void (*take)(const clivalue* v) = nullptr;
};

int clicommandcount();
const clicommand* clicommandat(int i);
const clicommand* clicommandnamed(const char* name);

// The rows, at most clioptionmax.
constexpr int clioptionmax = 64;
int clioptioncount();
const clioption* clioptionat(int i);
// The row of that name (or alias) that the command takes, or nullptr.
const clioption* clioptionfor(unsigned cmd, const char* name);

// Whether the command writes the format: capture a format with a sweep's
// file or a stream of sweeps, dvm one with a log of readings.
bool cliwrites(unsigned cmd, const outputformat* f);
// The text (a row's help or bad) with what its %-words stand for, for the
// command, into out. %O gives "FILE.csv (the run) or FILE%d.csv (a file a
// sweep), FILE.sr (one sweep) or FILE%d.sr (a file a sweep), FILE.jsonl
// (the run; %d numbers the runs), or - for standard output (the default)".
void cliexpand(const clioption* o, unsigned cmd, const char* text, char* out, size_t size);
// The modes of the set, "single or normal".
void climodenames(unsigned modes, char* out, size_t size);

}  // namespace vx
