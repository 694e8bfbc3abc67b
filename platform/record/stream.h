// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the command line writes as one stream: the sweeps of a run (the
// recorder's CSV layout with its header once, or one JSON line a sweep) or
// the voltmeter's readings, to standard output or to one file, in a format
// of the table (format.h); and the run's progress on standard error when
// that is a terminal. What goes out is handed to the writer
// (platform/files/writer.h) and written on its thread, in order, so that a
// slow disk or a slow reader of a pipe never holds a sweep up: a sweep
// (reading, line) that finds every slot taken is not written and counted as
// missed in the stream's ledger, and a failure is seen by the call after it.
#include <cstdint>
#include <string>

#include "platform/files/ledger.h"
#include "platform/record/format.h"
#include "platform/record/record.h"

namespace vx {

// target "-" is standard output; else a file name with at most one counter
// (%d or %0Nd), which numbers the runs: one after the highest number
// already present, its name claimed by creating the file (O_EXCL), so that
// runs started side by side each get a number of their own. The file is
// written as the run goes. A name without a counter may hold a file
// already when it is empty or one that such a stream writes (the format's
// sweeps, or with readings its log of readings): what it held is replaced
// at the run's first record, and kept when the run takes none. Refused as
// the recorder's targets are, with err beginning with label ("-o"). f must
// stream (outputformat::stream) and, for readings, take them.
//
// Every record goes out whole: one that a failed write cut short (a full
// disk, the file size limit) is taken off the file again (a regular file:
// the own file, or standard output redirected to one), and nothing more is
// written. The own file removed or moved away during the run fails it
// too, as a failed write does.
bool streamopen(const char* target, const outputformat* f, bool readings, const char* label,
                std::string* err);
// The name of the file written ("standard output" for "-"), "" when none.
const char* streamname();

// One sweep, its number as r gives it: what the format begins a stream with
// before the first sweep, then the sweep. False when what went before
// could not be written (streamreport tells why), and then nothing more is.
bool streamsweep(const sweeprecord* r);

// One reading in the format's log (with CSV the header
// "time_s,ch1_V,ch1_raw,ch2_raw,range_V" and a comment with the first
// reading's wall-clock time before the first, then a row with time_s from
// the first reading; with JSON one line with the reading's own wall-clock
// time as well).
bool streamreading(const dvmreading* d);

// The sweep's measurements as one row of a CSV table on standard output,
// whatever the stream's target (with the sweeps in files a sweep): the
// header "sweep,time,NAMES" before the first, then its number, its time and
// each value (empty when not measured), each line ending in a newline.
bool streammeasures(const sweeprecord* r);

// Waits until the writer has room for the next pieces (at once when it
// has): false when stop() says to give up first (it is asked between turns
// of the wait). A caller that must not lose a sweep or a reading to a slow
// reader waits here before it takes one (a sweep and its measurements are
// two pieces).
bool streamroom(int pieces, bool (*stop)());

// Waits until the writer has written everything handed over (a few seconds
// at most: false then, and the rest is counted as missed).
bool streamflush();

// The stream's failures and misses, labelled as streamopen was ("-o"). A
// reader of standard output that went away (a closed pipe) is no failure to
// tell: it is noted as SIGPIPE, so that the program ends as such a program
// does.
failledger* streamledger();
// The progress line blanked, then the ledger's report, once: the failure
// ("vellox: -o: cannot write FILE: reason", "vellox: cannot write standard
// output: reason") and what did not keep up ("vellox: -o: 3 sweeps were not
// written: out.jsonl did not keep up").
void streamreport();
// Waits for the writer, then closes the file: false when the last of it did
// not reach it, or the stream failed before. A run that ended well (failed
// false) with nothing written gives its output what the format begins with
// (CSV its header); a failed one with nothing written takes away the file
// it created.
bool streamclose(bool failed = false);

// Progress on standard error when it is a terminal, nothing otherwise:
// each call replaces the line; streamprogressend blanks it. When standard
// output is that same terminal, each piece written there blanks the
// progress line first, so that the two never share a line.
void streamprogress(const char* text);
void streamprogressend();

// ---- the run's statistics (--stats=FILE) -----------------------------------------

// The file the statistics of a run go to at its end, checked at start as
// the stream's target is, with err beginning with label ("--stats"): a file
// already there is replaced only when it is one such (its first line "#
// vellox statistics").
bool summaryopen(const char* target, const char* label, std::string* err);
// The text written whole through a temporary file renamed over the target;
// false with err when it could not be.
bool summarywrite(const char* text, size_t n, std::string* err);

// No stream, nothing written.
void resetstream();

}  // namespace vx
