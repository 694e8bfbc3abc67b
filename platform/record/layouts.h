// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the formats' files share (the formats' own files and the trend
// file use it, nothing else): the description of a sweep, the values of each of its rows, the
// name of its mode, and the fields of a reading of the voltmeter.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/record/fields.h"
#include "platform/record/record.h"
#include "platform/record/recording.h"
#include "platform/record/textout.h"

namespace vx {

// What the sample in each row (column) of a sweep is: the channel taken
// then, and each channel's newest value. With two channels channel 1 is
// taken in the even columns and channel 2 in the odd ones; each value
// stands until its channel's next sample, and channel 2's first value
// stands in column 0 as well, before it was taken. -1: no value (channel 2
// of a one-channel sweep).
struct rowvalues {
    int channel;
    int ch1, ch2;
};
rowvalues rowat(const sweeprecord* r, int c);

// "continuous", "single" or "normal".
const char* modename(int mode);

// The description of the sweep (its number, time, settings, range, trigger
// and measurements), a line each with prefix before it and eol after it. No
// line holds a comma, so that a reader that knows nothing of comments still
// sees one field on each.
void describe(textout* o, const sweeprecord* r, int64_t when, const char* prefix, const char* eol);

// The description read back, a line at a time (without its prefix and its
// end): what the line gives set in out and its bit in *seen. A line of the
// description that does not read as describe writes it is false, with
// why; a line of anything else (a measurement, a comment of someone's) is
// passed over.
enum : unsigned {
    describedsweep = 1,
    describedtime = 2,
    describedperiod = 4,
    describedchannels = 8,
    describedrange = 16,
    describedmode = 32,
    describedlevel = 64,
    describedslope = 128,
    describedposition = 256,
    describedtrigger = 512,
};
// What a sweep's description must give for its samples to be read.
constexpr unsigned describedneeded =
    describedsweep | describedperiod | describedchannels | describedrange;
bool describeread(const char* line, size_t n, recordedsweep* out, unsigned* seen, std::string* why);
// The settings a sweep read back starts from before its description:
// normal mode, 0 V rising at 4/8, no level given, free run.
void describedefaults(recordedsweep* out);

// The fields of a trend's row (the trend file's, and the measurements
// alone of the command line's stream): the sweep's time (when, ISO 8601),
// the seconds since the first row, then every value of the record
// (allvalues); eol after them.
void trendfields(fieldout* f, const sweeprecord* r, const char* when, uint64_t elapsedus,
                 const char* eol);

// The fields of a reading: its time from the first reading (firstus), the
// volts of channel 1, both raw readings, the range; in JSON its own
// wall-clock time (iso) first, which a CSV log gives once, in a comment.
void readingfields(fieldout* f, const dvmreading* d, const char* iso, uint64_t firstus);

}  // namespace vx
