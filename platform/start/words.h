// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The environment's words: every VELLOX_* variable the start reads, checked
// and put in force in one place, and the messages that show them. A word or
// a path from outside reaches standard error only as shownword shows it
// (platform/files/quote.h), so that none of its bytes acts on the terminal.
#include <string>

namespace vx {

// One word a variable, nullptr for a variable that is not set.
struct startwords {
    const char* unit;      // VELLOX_UNIT
    const char* sim;       // VELLOX_SIM
    const char* parport;   // VELLOX_PARPORT
    const char* console;   // VELLOX_CONSOLE
    const char* display;   // VELLOX_DISPLAY
    const char* snapshot;  // VELLOX_SNAPSHOT
    const char* record;    // VELLOX_RECORD
    const char* realtime;  // VELLOX_REALTIME
    const char* measure;   // VELLOX_MEASURE
    const char* trend;     // VELLOX_TREND
    const char* stats;     // VELLOX_MEASURE_STATS
};

// The words of this process's environment.
startwords environmentwords();

enum class console { terminal, window };

// Reads the words in this order: the unit, the console, the display, its
// snapshot and its strip of measurements, real time, the recorder, the
// trend file; each is put in force as it is read
// (nothing is opened or started). tty says whether standard input and output
// are a terminal; without VELLOX_CONSOLE it chooses the console. False with
// err: the message that ends the start, naming the variable and the bad word.
bool startchoose(const startwords& w, bool tty, console* use, std::string* err);

// The command line's words: the unit and real time only (it has no console,
// no display, and its outputs come from its options). False with err as
// startchoose.
bool commandchoose(const startwords& w, std::string* err);

// The strip of measurements from VELLOX_MEASURE (the values it shows: a
// list of their names, 1 or unset the default set, all, 0 none) and
// VELLOX_MEASURE_STATS (1: their statistics over the visit's sweeps; 0 or
// unset: the values), put in force (stripsetup). False with err naming the
// variable, the bad word and what it may be; nothing changes then.
bool measuresetup(const char* measure, const char* stats, std::string* err);

// A failed start: "vellox: ERR" on standard error; returns the exit status, 2.
int startfail(const std::string& err);

// The steps of the way out that tell, after the terminal is given back, what
// went wrong during the run: the refused real-time scheduling, the first
// snapshot that could not be written, the whole reason of a graphics error
// that the scope's one line had no room for, the simulated unit's record of
// the program's departures from the protocol; and what the terminal's
// picture lacked: a UTF-8 locale that not even C.UTF-8 could stand in for,
// room for a sixel picture asked for by name.
void tellrealtime();
void telllocale();
void tellsixel();
void tellsnapshot();
void tellgraphics();
void tellsim();

}  // namespace vx
