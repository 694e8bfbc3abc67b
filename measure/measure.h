// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The measurements of one sweep, as a bench oscilloscope takes them: plain
// procedures from the samples of a sweep to a record of values, their
// statistics over sweeps, and the text forms of those values for the screen
// and for files. No I/O, no state, no allocation: every procedure works on
// its arguments and the caller's buffers only (the caller owns the
// statistics' accumulators too).
//
// What the values mean here (all from the samples of one channel, a count
// being fullscale / 128 volts):
// - maximum, minimum: the highest and lowest sample; peak-to-peak their
//   difference.
// - top, base: the two levels the signal dwells at. The span from minimum
//   to maximum is cut in thirds. In the upper third, the most common sample
//   value with the values within a 40th of the span of it (in whole counts:
//   the value alone below a span of 40 counts) is the candidate band. Its
//   dwell is the samples of the band that lie in runs of at least
//   measuredwellrun consecutive samples all inside it: the signal stays
//   there. The band is a level when its dwell holds at least half of the
//   samples in that third; the top is then the mean of the dwell, otherwise
//   the maximum. A flat level does, noise on it too; the crest of a sine,
//   the few values of a signal locked to the sample clock (3 to 7 samples a
//   cycle), a sine of a few steps, the ramps of a triangle or a saw, or
//   noise alone do not. The base likewise from the lower third, or the
//   minimum. amplitude = top - base.
// - overshoot = (maximum - top) / amplitude, preshoot = (base - minimum) /
//   amplitude, in percent.
// - mid level: halfway between top and base. A crossing of it counts once
//   the signal has gone from below mid - h to above mid + h (or back), with
//   the hysteresis h = the larger of 2 counts and a tenth of the amplitude,
//   so that noise does not count as crossings; the crossing is placed
//   between the two samples around the mid level on the cubic through them
//   and the samples either side (the straight line on a ramp, half-way on a
//   jump between flat levels, the straight line at the sweep's ends).
// - period: from the first crossing to the last crossing in the same
//   direction, divided by the whole cycles between them; frequency = 1 /
//   period. The cycles must agree: when any cycle (rising to rising or
//   falling to falling) differs from the mean by more than a tenth of it and
//   by more than one and a half sample intervals, the signal is taken as
//   irregular (noise) and no timing value is measured. A signal above half
//   the sample rate aliases: its samples are those of a lower frequency,
//   which is what is measured.
// - positive width: from a rising crossing to the next falling one; negative
//   width the other way; each the mean over every such pulse in the sweep.
//   duty cycle = positive width / period, in percent.
// - rise time: from base + 10 % to base + 90 % of the amplitude around each
//   rising crossing, each level placed by linear interpolation between its
//   two samples, the mean over every edge wholly inside the sweep; fall time
//   likewise from 90 % down to 10 %. An edge whose last sample below the
//   10 % level and first sample above the 90 % level are one or two sample
//   intervals apart is faster than the sampling shows: its time is less
//   than that many intervals and nothing more is known. When any edge of
//   the sweep is such an edge, the rise (or fall) is a bound, the widest
//   span of all its edges (each took less than its span), and marked as
//   such (measurevalue::bound): a jump measures "< 1 sample interval",
//   never 0.8 of one.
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
//   (-period/2, period/2] of channel 1; positive when channel 2 comes
//   later. Times are the sweep's own (column x at x sample periods), so
//   channel 2's sampling one period after channel 1 is accounted for: two
//   equal inputs measure 0. phase = delay / period * 360 degrees, in (-180,
//   180]. Measured when both channels have a period, the two agree within
//   3 %, and the delays stand still: the edge-by-edge delays of the sweep
//   spread (highest less lowest) by no more than measurestandstill degrees
//   of the period beyond what each channel's own crossings wander from its
//   regular cycle (so a jump, placed within a sample interval, does not
//   count as movement); two inputs a little apart in frequency drift
//   through every phase and get none. When the falling crossings give a
//   delay within a sample interval of the rising ones', the pulses are
//   alike and the delay is the mean of the two (a mid level the extremes of
//   few samples a cycle put off the middle moves the two the opposite
//   ways). Marked when either channel is over range.
// - delay resolution: a channel whose rising edge is a bound (above) has
//   its crossings placed within a sample interval, half of one either way;
//   the delay is known to that for each such channel (sweepmeasure::
//   resolution, 0 when both channels' edges are resolved), and is shown as
//   zero within half of it: two equal squares show 0 +- one sample interval.
// A value that cannot be measured (a flat line, no crossing, no whole cycle,
// no edge wholly in the sweep, an irregular signal, delays that drift) is
// "not measured" (ok false) and is shown as "--", never as a number.
#include <cstddef>
#include <cstdint>

namespace vx {

// Columns looked at; a sweep of more is measured on its first 1024.
constexpr int measuremaxcolumns = 1024;
// The shortest run of samples inside a level's band that counts as the
// signal dwelling there.
constexpr int measuredwellrun = 3;
// How far, in degrees of the period, the edge-by-edge delays of a sweep
// may move beyond their channels' own wander and still be one delay.
constexpr double measurestandstill = 5;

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
    double v;            // in base units: V, s, Hz, %, degrees
    bool ok;             // measured; false: v means nothing
    bool over;           // taken from a sweep that left the range (see above)
    bool bound = false;  // v is an upper bound only (an edge faster than the sampling)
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
    double resolution;     // s, +- of the delay (see above); 0: resolved or no delay
};

// Measures one sweep as the scope keeps it: column x holds samples[x]; with
// two channels channel 1 is in the even columns and channel 2 in the odd
// ones, each taken one period after the channel 1 sample before it. n
// columns (the scope keeps 639), periodus microseconds from one column to
// the next, fullscale the volts of the range read for the sweep: sample s is
// (s - 127) * fullscale / 128 volts, worked in millivolts when the full
// scale is a whole number of them, so that a sample's value is the double
// nearest its decimal value (2.4 V: 18.75 mV a count), as a file's rows
// write it. Arguments that make no sweep (no samples, n < 1, channels not 1
// or 2, a period or full scale not above 0) give channels 0 and nothing
// measured.
void measuresweep(const uint8_t* samples, int n, int channels, double periodus, double fullscale,
                  sweepmeasure* out);

// The value `which` (mmax .. mphase) of channel ch (0 or 1; not used for
// delay and phase); a value the sweep does not have is not measured.
measurevalue measureget(const sweepmeasure* m, int ch, int which);

// ---- the values a user chooses ------------------------------------------------------

// A choice of values, as VELLOX_MEASURE and the command line name them: the
// names of measurename joined by commas ("vpp,freq,rise,delay"), in any
// case, each once, shown in the order named; a value of a channel is shown
// for every channel of the sweep. "1" is the default set (vpp, mean, rms,
// freq, duty, delay, phase), "all" every value in the files' order, "0"
// none.
struct measurechoice {
    int which[mvalues];  // the values, in the order named
    int n;
};
// Reads a list (nullptr or "": the default set). False when list is none
// of those, with the reason and the word it is about in fault (when not
// nullptr), for the caller to show the word as its messages show words
// from outside; nothing of out is changed then.
enum : int {
    mchoiceunknown,  // no value is named so (an empty name too, "all" inside a list)
    mchoicetwice,    // the value is named twice
    mchoicetoolong,  // more than measurechoicelength characters (word: the whole list)
};
struct measurechoicefault {
    int why;
    const char* word;  // into list
    size_t length;
};
constexpr size_t measurechoicelength = 255;
bool measurechoose(const char* list, measurechoice* out, measurechoicefault* fault);
// What a list may be, for a message: "1, 0, all, or names joined by commas:
// max, min, vpp, ..., phase". The length, or 0 (and "") when it does not
// fit.
size_t measurechoicenames(char* out, size_t size);

// ---- statistics over sweeps ---------------------------------------------------------

// One value's statistics since the last clear, as a bench scope keeps
// them: the newest sweep's value, and over the sweeps that measured it (a
// bound is no measurement: it is counted apart, with the largest bound)
// the lowest, the mean, the highest and the standard deviation (of the
// values counted, dividing by their count).
struct valuestats {
    measurevalue last;  // the newest sweep's
    int count;          // sweeps that measured it
    int bounds;         // sweeps that gave an upper bound only
    double min, max;
    double mean, m2;  // the running mean and sum of squared deviations (Welford)
    double bound;     // the largest bound given
    bool over;        // a counted value was taken from a sweep that left the range
};
struct visitstats {
    int sweeps;    // sweeps added since the last clear
    int channels;  // the newest sweep's (0: none added)
    // The newest sweep's sample period, full scale and delay resolution,
    // for what its values are shown to (measureshow).
    double period, fullscale, resolution;
    valuestats ch[2][mchannelvalues];
    valuestats delay, phase;
};
// Starts the statistics afresh (a new visit, or a key that resets them).
void visitstatsclear(visitstats* s);
// Adds one measured sweep; a sweep of no channels is not counted.
void visitstatsadd(visitstats* s, const sweepmeasure* m);
// The statistics of value `which` of channel ch (as measureget); nullptr for
// a bad which or channel.
const valuestats* visitstatsof(const visitstats* s, int ch, int which);
// Their standard deviation (0 below two values).
double valuestatssigma(const valuestats* t);

// ---- shown as a bench scope shows them --------------------------------------------

// One value as text: three significant digits with an SI prefix (uV, mV,
// V, kV; ns, us, ms, s; mHz, Hz, kHz, MHz: "7.97 V", "0.100 uV", "160 us";
// below a thousandth of the smallest prefix zero; past three digits of the
// largest prefix whole units, "1234 kV"); percent and degrees without a
// prefix, three significant digits and at most two decimals ("50.0 %",
// "0.52 %", "1234 %"); a minus sign on a negative value and, with plus, a
// plus sign on a positive one; zero is "0.00 V" (no prefix, no sign); a
// bound is "< 20.0 us". Not measured is "--" (so is a value that is not
// finite or absurdly large, 10^15 of the largest prefix). A value marked
// over range ends in "!" ("12.0 V!"). utf8: "µs" and "90.0°"; otherwise
// ASCII: "us" and "90.0 deg". Returns the length written to out (a NUL
// after it), or 0 (and "" when size allows) when it does not fit in size
// bytes.
size_t measureformat(const measurevalue* v, int unit, bool plus, bool utf8, char* out, size_t size);

// The value `which` of channel ch of a sweep as measureformat shows it, in
// its unit, with a sign where the direction matters (delay and phase), and
// shown as zero below what the sweep resolves: a voltage under half a step
// (fullscale / 256), a delay under a hundredth of the sample period or
// within half its resolution (and its phase with it). A delay or phase with
// a resolution is followed by it: "0.00 s +-40.0 us" ("±" with utf8).
size_t measureshow(const sweepmeasure* m, int ch, int which, bool utf8, char* out, size_t size);

// The strip's lines, ASCII only (the program's 8 x 16 font has printable
// ASCII only, hence "us" and "deg"), each at most measurestripwidth
// characters: for each channel a line of the chosen values of a channel
// (and more lines of them, begun with spaces, when one is not enough), then
// with two channels a line of the chosen values between them:
//   CH1  Vpp 7.97 V  mean 0.00 V  RMS 2.83 V  f 50.0 Hz  duty 50.0 %
//   CH1->CH2  delay -5.00 ms  phase -90.0 deg
// A channel with no chosen value, or no value between the channels chosen,
// has no line.
constexpr int measurestripwidth = 80;
int measurestripcount(const sweepmeasure* m, const measurechoice* c);
// Line i (0 .. measurestripcount - 1) into out; the length, or 0 (and "")
// when i is no line or it does not fit in size bytes.
size_t measurestripline(const sweepmeasure* m, const measurechoice* c, int i, char* out,
                        size_t size);

// The statistics as a table, a line a value of each channel (ASCII, at most
// measurestripwidth characters), after a header:
//                now        min        mean       max        sd         n
//   CH1 Vpp      7.97 V     7.90 V     7.95 V     8.00 V     20.0 mV    40
//   CH1 rise     < 20.0 us  --         --         --         --         0/40
//   delay        -5.00 ms   -5.10 ms   -5.01 ms   -4.90 ms   40.0 us    40
// n is the sweeps that measured the value, "k/N" when fewer than the N
// sweeps counted did (the others gave "--" or a bound). Lines of the
// channels of the newest sweep; none before a sweep is added.
int measuretablecount(const visitstats* s, const measurechoice* c);
size_t measuretableline(const visitstats* s, const measurechoice* c, int i, char* out, size_t size);

// The most lines the strip takes for a choice, with statistics or without,
// whatever the sweep (two channels, every value at its widest).
int measurestriprows(const measurechoice* c, bool stats);

// ---- names and units -----------------------------------------------------------------

// The unit of value `which` (uvolts .. udegrees; uvolts for a bad which).
int measureunit(int which);
// Its name in files: "max", "min", "vpp", "top", "base", "amp", "overshoot",
// "preshoot", "mean", "rms", "acrms", "period", "freq", "pwidth", "nwidth",
// "duty", "rise", "fall", "delay", "phase"; "" for a bad which.
const char* measurename(int which);
// The unit in a file's column name: "V", "s", "Hz", "pct", "deg".
const char* measureunitname(int which);
// Its label on the strip: "Vpp", "f", "RMS", ...; "" for a bad which.
const char* measurelabel(int which);

// ---- for files: CSV comments, a trend file, JSON -----------------------------------

// The columns of every sweep's file (measurecolumns), whatever its channels: channel 1's
// values (mmax .. mfall), then channel 2's, then delay and phase; then
// whether each rise and fall is a bound (1) or a value (0), channel 1's
// and then channel 2's, and the delay's resolution. New columns go at the
// end, so that a reader of the old ones by name or by place keeps working.
constexpr int measurecolumns = 2 * mchannelvalues + (mvalues - mchannelvalues) + 4 + 1;
// The channel column i belongs to: 1 or 2, 0 between the two channels
// (delay, phase, the delay's resolution), -1 for a bad i.
int measurecolumnchannel(int i);
// The value column i holds, or whose bound or resolution it gives (mmax ..
// mphase); -1 for a bad i.
int measurecolumnwhich(int i);
// The name of column i with its unit, for a header: "ch1_vpp_V",
// "ch2_freq_Hz", "ch1_duty_pct", "delay_s", "phase_deg", "ch1_rise_bound",
// "delay_resolution_s". The length, or 0.
size_t measurecolumnname(int i, char* out, size_t size);
// Column i of a sweep as a plain number in base units, to full precision
// (the shortest text that reads back as the same double, with a decimal
// point whatever the locale: "7.96875", "0.02", "-1.5e-05"), or "" when not
// measured or not in the sweep (a bound's flag when its value is not
// measured). The length written (0 for ""), or 0 and "" when it does not
// fit.
size_t measurecolumnnumber(const sweepmeasure* m, int i, char* out, size_t size);
// Column i of a sweep as a value (not measured for a bad i).
measurevalue measurecolumnvalue(const sweepmeasure* m, int i);
// The same for one value.
size_t measurenumber(const measurevalue* v, char* out, size_t size);

}  // namespace vx
