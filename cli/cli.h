// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line: vellox capture and vellox dvm, the scope's sweeps and
// the voltmeter's readings without menu or screen, for scripts.
#include <cstddef>
#include <cstdint>

namespace vx {

// What was asked for.
enum class clicmd { none, capture, dvm };
// How the output is written.
enum class cliformat { none, csv, sr, jsonl };

// The choices of the arguments, set by cliargs (the scope's own settings,
// period, channels, smode, triglevel, trigslope and trigpos, go straight
// into the settings record).
extern clicmd command;
extern long runsweeps;       // sweeps to take; 0: until a signal
extern double runseconds;    // seconds to run; 0: no limit
extern double runtimeout;    // seconds a sweep may wait for its trigger; 0: no limit
extern long runreadings;     // readings to take; 0: until a signal
extern const char* outname;  // "-" (standard output) or a file name
extern cliformat outformat;  // as --format said; none: by the name
extern bool runmeasure;      // --measure
extern int16_t runport;      // --port's data register; 0: VELLOXII.CFG's
// Set by clirun: the sweeps go to the recorder (a file a sweep), else to
// the stream (standard output, or one file for the run).
extern bool outfiles;

// Reads the arguments (argv[1] on). -1 when a command is to run; else the
// exit status after the help or the version on standard output (0), or a
// message naming the wrong argument and the usage on standard error (2).
int cliargs(int argc, char** argv);

// Runs the command read by cliargs on the platform that platformstartcommand
// started. The exit status: 0 done, 1 the unit failed (or an output could
// not be written), 2 a bad target.
int clirun();

// The two commands, each after clirun's set-up (the lookup table, the
// port, the output open).
int capturerun();
int dvmrun();

// ---- shared by the commands ------------------------------------------------

// A word from the command line as a message shows it: control bytes,
// bytes beyond ASCII and the backslash as \xNN, so that none of them acts on
// the terminal, and at most its first 80 bytes, then "...". Into out (size
// bytes); returns out.
const char* cliword(const char* word, char* out, size_t size);

// A message on standard error, "vellox: " before it, with the progress line
// blanked first.
void clitell(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Start-of-run values of the choices, and of the capture's clock.
void resetcli();
void resetsweeps();

}  // namespace vx
