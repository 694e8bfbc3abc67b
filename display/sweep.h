// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One visit's sweeps apart from their drawing: the unit set up for the
// visit, each sweep captured into the display copy, and the record of the
// sweep in it with its measurements. The scope screen draws them; the
// command line writes them.
#include <cstdint>

#include "measure/measure.h"
#include "platform/record/record.h"

namespace vx {

// The visit's trigger threshold (2..253, or -1 for free run) and capture
// counts, set by sweepbegin.
extern int16_t trigad;
extern int16_t pre, post;
// The range code (status byte AND 0x30) in force for the sweep in buf.
extern int sweeprange;

// Sets the unit up for a visit: the control word with 267 - period (the
// status line and its key first), the range code read and voltrange set,
// the threshold of triglevel and the counts of trigpos.
void sweepbegin();
// The same set-up with the control word sent by configunit (no status line,
// no key): the unit's status byte. For a screen that sets the unit up again
// when the period or the channels change (the strip and the statistics it
// shows are its own; the records keep every value's column, as F7's).
int sweepsetup();
// The threshold and counts of the settings as they stand (a level, a slope,
// a mode or a position changed; the range in force stays).
void sweeptrigger();

// One sweep into buf: the start pulse, the capture with its trigger
// search, the copy of the 640 ring positions that end with the newest
// sample. From the second sweep of a visit on (pass not 0) the range code
// is read again after the copy. 0, 1 when the range code changed (voltrange
// follows it), -1 after a link timeout (a data underrun), or -2 when the
// unit never raised the ready bit after the start pulse (no answer).
int16_t sweep(int pass);

// How many times in a row a sweep that a data underrun lost is taken again
// by sweepretrying before the loss stands.
constexpr int sweepretries = 3;
// sweep(pass), taken again while a data underrun loses it, at most
// sweepretries more times in a row: for the command line and any screen
// that would rather have the sweep than the message. Each sweep taken again
// counts one in *retried. -1 only when the last try underran too.
int16_t sweepretrying(int pass, long* retried);

// The record of the sweep in buf as the recorder and the command line take
// it. Column 639 shows the ring position after the newest sample, which
// this capture did not write (or wrote 1024 samples earlier), so the record
// holds columns 0 to 638 only. Its time (startus) is that of column 0's
// sample: the capture's sample captured - 639, taken that many periods after
// the start pulse ended. The sweep is measured here (measuresweep on those
// columns, with the period and the range read for the sweep): the record
// points at the values' column names and fields, which stay until the next
// fillsweeprecord, and so do the strip's lines and the values below.
void fillsweeprecord(sweeprecord* r);

// The measurements of the sweep fillsweeprecord last took.
const sweepmeasure* sweepmeasurements();
// Their strip lines: how many, and the lines; the values VELLOX_MEASURE
// chose (measurestripline), or with VELLOX_MEASURE_STATS their statistics'
// table (measuretableline).
int sweepstriplines();
const char* const* sweepstrip();
// The statistics of every sweep fillsweeprecord took since the visit began
// (sweepbegin clears them), and a fresh start of them in the visit.
const visitstats* sweepstats();
void sweepstatsclear();

// The values whose columns the records carry from now on (the command
// line's --measure=LIST): their own columns, with a rise's or fall's bound
// flag and a delay's or phase's resolution, in the files' order; nullptr
// (and a fresh start) keeps every column, each channel's over range and
// whole cycles among them.
void sweepfilechoice(const measurechoice* c);

// Start-of-run values.
void resetsweep();

}  // namespace vx
