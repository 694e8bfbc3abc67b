// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The measurements of one sweep, as a bench oscilloscope takes them: plain
// procedures from the samples of a sweep to a record of values, and the
// text forms of those values for the screen and for files. No I/O, no state,
// no allocation: every procedure works on its arguments and the caller's
// buffers only.
//
// What the values mean here (all from the samples of one channel):
// - maximum, minimum: the highest and lowest sample; peak-to-peak their
//   difference.
// - top, base: the two levels the signal dwells at, from the histogram of
//   its samples. The span from minimum to maximum is cut in thirds. In the
//   upper third, the most common sample value and the values within a 40th
//   of the span of it (at least one count either side) are a level when
//   they hold at least half of the samples in that third (a flat level
//   does, noise on it too; the crest of a sine, the ramps of a triangle or
//   a saw, or noise alone do not): the top is then the mean of those
//   samples, otherwise the maximum. The base likewise from the lower third,
//   or the minimum. amplitude = top - base.
// - overshoot = (maximum - top) / amplitude, preshoot = (base - minimum) /
//   amplitude, in percent.
// - mid level: halfway between top and base. A crossing of it counts once
//   the signal has gone from below mid - h to above mid + h (or back), with
//   the hysteresis h = the larger of 2 counts and a tenth of the amplitude,
//   so that noise does not count as crossings; the crossing is placed
//   between the two samples around the mid level by linear interpolation.
// - period: from the first crossing to the last crossing in the same
//   direction, divided by the whole cycles between them; frequency = 1 /
//   period. The cycles must agree: when any cycle (rising to rising or
//   falling to falling) differs from the mean by more than a tenth of it and
//   by more than one and a half sample intervals, the signal is taken as
//   irregular (noise) and no timing value is measured.
// - positive width: from a rising crossing to the next falling one; negative
//   width the other way; each the mean over every such pulse in the sweep.
//   duty cycle = positive width / period, in percent.
// - rise time: from base + 10 % to base + 90 % of the amplitude around each
//   rising crossing, each level placed by linear interpolation between its
//   two samples, the mean over every edge wholly inside the sweep; fall time
//   likewise from 90 % down to 10 %.
// - mean, RMS, AC RMS (the standard deviation about the mean): over the
//   samples from the first crossing to the last crossing in the same
//   direction (the whole cycles) when there is at least one whole cycle,
//   else over every sample of the sweep (channelmeasure::cycles says which).
// - over range: a sample at 0 or 255 means the input left the range. Then
//   every value of the channel but period and frequency is marked (the
//   levels, and with them the mid level and the 10/90 % levels, may be
//   wrong), except that the maximum and the minimum are marked only when
//   they themselves are at 0 or 255.
// - delay (two channels): from each rising crossing of channel 1 to the
//   rising crossing of channel 2 nearest it, the mean over the edges, in
//   -period/2 .. period/2 of channel 1; positive when channel 2 comes later.
//   Times are the sweep's own (column x at x sample periods), so channel 2's
//   sampling one period after channel 1 is accounted for: two equal inputs
//   measure 0. phase = delay / period * 360 degrees. Measured when both
//   channels have a period and the two agree within 3 %; marked when either
//   channel is over range.
// A value that cannot be measured (a flat line, no crossing, no whole cycle,
// no edge wholly in the sweep, an irregular signal) is "not measured"
// (ok false) and is shown as "--", never as a number.
#include <cstddef>
#include <cstdint>

namespace vx {

// Columns looked at; a sweep of more is measured on its first 1024.
constexpr int measuremaxcolumns = 1024;

// The values, in the order of the files' columns: those of a channel, then
// those between the two channels. The table of their names and units
// (columns.cpp) has a row for each, in this order, or the build stops.
enum : int {
    mmax,            // V
    mmin,            // V
    mpp,             // V, peak-to-peak
    mtop,            // V
    mbase,           // V
    mamp,            // V, amplitude
    movershoot,      // %
    mpreshoot,       // %
    mmean,           // V
    mrms,            // V
    macrms,          // V
    mperiod,         // s
    mfreq,           // Hz
    mpositivewidth,  // s, positive width
    mnegativewidth,  // s, negative width
    mduty,           // %
    mrise,           // s
    mfall,           // s
    mchannelvalues,
    mdelay = mchannelvalues,  // s, channel 1 to channel 2
    mphase,                   // degrees
    mvalues
};

// The units a value is shown in; uunits counts them.
enum : int { uvolts, useconds, uhertz, upercent, udegrees, uunits };

struct measurevalue {
    double v;   // in base units: V, s, Hz, %, degrees
    bool ok;    // measured; false: v means nothing
    bool over;  // taken from a sweep that left the range (see above)
};

struct channelmeasure {
    measurevalue v[mchannelvalues];  // indexed by mmax .. mfall
    bool cycles;                     // mean and RMS over whole cycles; false: the sweep
    bool over;                       // a sample at 0 or 255
    int samples;                     // samples of this channel in the sweep
    int wholecycles;                 // whole cycles the period is taken over (0: none)
};

struct sweepmeasure {
    int channels;          // 1 or 2; 0 when the arguments made no sweep
    double period;         // seconds from one column to the next
    double fullscale;      // volts of the range
    channelmeasure ch[2];  // ch[1] holds channel 2 (two channels only)
    measurevalue delay;    // s, channel 1 to channel 2 (two channels only)
    measurevalue phase;    // degrees
};

// Measures one sweep as the scope keeps it: column x holds samples[x]; with
// two channels channel 1 is in the even columns and channel 2 in the odd
// ones, each taken one period after the channel 1 sample before it. n
// columns (the scope keeps 639), periodus microseconds from one column to
// the next, fullscale the volts of the range read for the sweep: sample s is
// (s - 127) * fullscale / 128 volts. Arguments that make no sweep (no
// samples, n < 1, channels not 1 or 2, a period or full scale not above 0)
// give channels 0 and nothing measured.
void measuresweep(const uint8_t* samples, int n, int channels, double periodus, double fullscale,
                  sweepmeasure* out);

// The value `which` (mmax .. mphase) of channel ch (0 or 1; not used for
// delay and phase); a value the sweep does not have is not measured.
measurevalue measureget(const sweepmeasure* m, int ch, int which);

// ---- shown as a bench scope shows them --------------------------------------------

// One value as text: three significant digits with an SI prefix (uV, mV,
// V, kV; ns, us, ms, s; mHz, Hz, kHz, MHz; percent and degrees without a
// prefix and at most two decimals; past three digits of the largest prefix
// whole units, "1234 %"), a minus sign on a negative value and, with plus,
// a plus sign on a positive one; zero is "0.00 V" (no prefix, no sign).
// Not measured is "--" (so is a value that is not finite or absurdly
// large, 10^15 of the largest prefix). A value marked over range ends in
// "!" ("12.0 V!"). utf8: "µs" and "90.0°"; otherwise ASCII: "us" and
// "90.0 deg". Returns the length written to out (a NUL after it), or 0
// (and "" when size allows) when it does not fit in size bytes.
size_t measureformat(const measurevalue* v, int unit, bool plus, bool utf8, char* out, size_t size);

// The value `which` of channel ch of a sweep as measureformat shows it, in
// its unit, with a sign where the direction matters (delay and phase), and
// shown as zero below what the sweep resolves: a voltage under half a step
// (fullscale / 256), a delay under a hundredth of the sample period (and
// its phase with it).
size_t measureshow(const sweepmeasure* m, int ch, int which, bool utf8, char* out, size_t size);

// The strip's lines, ASCII only (the program's 8 x 16 font has printable
// ASCII only, hence "us" and "deg"), each at most measurestripwidth characters:
// one a channel, and with two channels a third with delay and phase:
//   CH1  Vpp 7.97 V  mean 0.00 V  RMS 2.83 V  f 50.0 Hz  duty 50.0 %
//   CH1->CH2  delay -5.00 ms  phase -90.0 deg
constexpr int measurestripwidth = 80;
int measurestripcount(const sweepmeasure* m);  // 0, 1 or 3
// Line i (0 .. measurestripcount - 1) into out; the length, or 0 (and "")
// when i is no line or it does not fit in size bytes.
size_t measurestripline(const sweepmeasure* m, int i, char* out, size_t size);

// ---- names and units -----------------------------------------------------------------

// The unit of value `which` (uvolts .. udegrees; uvolts for a bad which).
int measureunit(int which);
// Its name in files: "max", "min", "vpp", "top", "base", "amp", "overshoot",
// "preshoot", "mean", "rms", "acrms", "period", "freq", "pwidth", "nwidth",
// "duty", "rise", "fall", "delay", "phase"; "" for a bad which.
const char* measurename(int which);
// The unit in a file's column name: "V", "s", "Hz", "pct", "deg".
const char* measureunitname(int which);

// ---- for files: CSV comments, a trend file, JSON -----------------------------------

// Columns of a sweep of that many channels: channel 1's values (mmax ..
// mfall), then channel 2's, then delay and phase.
int measurecolumncount(int channels);
// The name of column i with its unit, for a header: "ch1_vpp_V",
// "ch2_freq_Hz", "ch1_duty_pct", "delay_s", "phase_deg". The length, or 0.
size_t measurecolumnname(int i, char* out, size_t size);
// Column i of a sweep as a plain number in base units, to full precision
// (the shortest text that reads back as the same double, with a decimal
// point whatever the locale: "7.96875", "0.02", "-1.5e-05"), or "" when not
// measured or not in the sweep. The length written (0 for ""), or 0 and ""
// when it does not fit.
size_t measurecolumnnumber(const sweepmeasure* m, int i, char* out, size_t size);
// The same for one value.
size_t measurenumber(const measurevalue* v, char* out, size_t size);

}  // namespace vx
