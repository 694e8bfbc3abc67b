// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line: vellox capture and vellox dvm, the scope's sweeps and
// the voltmeter's readings without menu or screen, for scripts.
#include <cstddef>
#include <cstdint>

#include "measure/measure.h"

namespace vx {

struct outputformat;
struct clicommand;

// The choices of the arguments, set by cliargs from the option table
// (cli/options.h; the scope's own settings, period, channels, smode,
// triglevel, trigslope and trigpos, go straight into the settings record).
extern const clicommand* runcommand;   // the command asked for; nullptr: none
extern long runsweeps;                 // sweeps to take; 0: until a signal
extern double runseconds;              // seconds to run; 0: no limit
extern double runtimeout;              // seconds a sweep may wait for its trigger; 0: no limit
extern long runreadings;               // readings to take; 0: until a signal
extern const char* outname;            // "-" (standard output) or a file name
extern const outputformat* outformat;  // as --format said; nullptr: by the name
extern bool runmeasure;                // --measure
extern measurechoice runchoice;        // --measure=LIST's values (every value without a list)
extern bool runeverymeasure;           // --measure without a list: every column of the files
extern int runspectrum;                // --spectrum's window (analyse.h); -1: none
extern const char* runstats;           // --stats: "" standard error, a file, nullptr none
extern bool runnowait;                 // --no-wait: drop what the output has no room for
extern int16_t runport;                // --port's data register; 0: VELLOXII.CFG's
extern int runscopemode;               // vellox scope's --mode: its word's index; -1: none
extern bool runfresh;                  // vellox scope's --fresh
extern const char* runpng;             // vellox view's --png OUT.png, or nullptr
// vellox view's files (or patterns), as given.
constexpr int runfilemax = 65536;
extern const char* runfiles[runfilemax];
extern int runfilecount;
// When the run's time is over (--seconds), on the platform clock; 0: no
// limit. Set by the command as it starts.
extern uint64_t runendus;
// Set by clirun: the sweeps go to the recorder, a file a sweep, else to the
// stream (standard output, or one file for the run).
extern bool filepersweep;

// Waits until the output has room for a sweep or a reading (and its
// measurements), unless --no-wait: false when a signal or the run's time
// (runendus) ended the wait first.
bool clioutputroom();

// Reads the arguments (argv[1] on). -1 when a command is to run; else the
// exit status: 0 after the help or the version on standard output (1 when
// it could not be written, with one line on standard error), or 2 after a
// message naming the wrong argument on standard error (with the usage,
// unless the options conflict: one given twice, one that means nothing in
// the mode given).
int cliargs(int argc, char** argv);
// Whether the option of that name was given to the command asked for.
bool cligiven(const char* name);
// Whether the command asked for is a screen (vellox scope): it runs on the
// platform the menu starts (platformstart), and clirun runs it as it is.
bool clionscreen();

// Runs the command read by cliargs on the platform that platformstartcommand
// started. The exit status: 0 done, 1 the unit failed (or an output could
// not be written), 2 a bad target.
int clirun();

// The commands: capture and dvm after clirun's set-up (the lookup table,
// the port, the output open), scope the live screen with the options given.
int capturerun();
int dvmrun();
int scoperun();
int viewrun();
// vellox view's files opened (a file that is no recording refused), before
// the platform starts.
int viewprepare();

// ---- shared by the commands ------------------------------------------------

// A message on standard error, "vellox: " before it, with the progress line
// blanked first.
void clitell(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Microseconds of a time an option gave in seconds (above 0), rounded up:
// a limit never rounds to 0, which stands for none.
uint64_t runlimitus(double seconds);

// The usage, and the help (the usage, each command's options from the
// table, the status and the variables), into out (size bytes; 8192 holds
// the help): the length written.
size_t cliusage(char* out, size_t size);
size_t clihelp(char* out, size_t size);

// Start-of-run values of the choices, and of the capture's clock.
void resetcli();
void resetcapturerun();

}  // namespace vx
