// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the command line writes as one stream: the sweeps of a run (the
// recorder's CSV layout with its header once, or one JSON line a sweep) or
// the voltmeter's readings, to standard output or to one file; and the
// run's progress on standard error when that is a terminal. What goes out
// is handed to the writer (platform/files/writer.h) and written on its
// thread, in order, so that a slow disk or a slow reader of a pipe never
// holds a sweep up: a sweep (reading, line) that finds every slot taken is
// not written and counted (streammissed), and a failure is seen by the
// call after it.
#include <cstdint>
#include <string>

#include "platform/record/record.h"

namespace vx {

enum class streamformat { csv, jsonl };

// target "-" is standard output; else a file name with at most one counter
// (%d or %0Nd), which numbers the runs: one after the highest number
// already present. The file is created anew (a name without a counter
// loses what it held) and written as the run goes. Refused as the
// recorder's targets are, with err beginning with label ("-o").
// A file already at the name is replaced only when it is empty or one
// that such a stream writes (sweeps, or with readings the voltmeter's
// readings, in that format).
bool streamopen(const char* target, streamformat f, bool readings, const char* label,
                std::string* err);
// The name of the file written ("standard output" for "-"), "" when none.
const char* streamname();

// One sweep, its number as r gives it: with CSV the header before the
// first sweep, then the sweep's comments and rows; with JSON one line.
// False when what went before could not be written (streamfailure says
// why), and then nothing more is.
bool streamsweep(const sweeprecord* r);

// One pass of the voltmeter.
struct dvmreading {
    uint64_t us;       // the platform clock when channel 1 had been read
    double volts;      // channel 1, as the voltmeter shows it
    int ad, ad1;       // the raw readings of channel 1 and channel 2
    double fullscale;  // volts of the range code read in the pass
};
// One reading: with CSV the header "time_s,ch1_V,ch1_raw,ch2_raw,range_V"
// and a comment with the first reading's wall-clock time before the
// first, then a row with time_s from the first reading; with JSON one line
// with the reading's own wall-clock time as well.
bool streamreading(const dvmreading* d);

// One line of text (a newline added, 8190 bytes at most) on standard
// output, whatever the stream's target.
bool streamline(const char* text);

// Waits until the writer has written everything handed over (a few seconds
// at most: false then, and the rest is counted as missed).
bool streamflush();
// Sweeps, readings and lines not written because the output did not keep
// up (after the wait).
int streammissed();

// The first failure ("-o: cannot write FILE: reason"), or nullptr. A reader
// of standard output that went away (a closed pipe) is no failure to tell:
// it is noted as SIGPIPE, so that the program ends as such a program does.
const char* streamfailure();
// Waits for the writer, then closes the file: false (streamfailure says
// why) when the last of it did not reach it.
bool streamclose();

// Progress on standard error when it is a terminal, nothing otherwise:
// each call replaces the line; streamprogressend blanks it.
void streamprogress(const char* text);
void streamprogressend();

// No stream, nothing written.
void resetstream();

}  // namespace vx
