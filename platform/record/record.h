// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sweep recorder (VELLOX_RECORD, and the command line's -o): every
// completed sweep written to a file as CSV or as a sigrok session (.sr),
// each through a temporary file renamed over the target, so that a reader
// sees the old file or the new one, never half of one; and the trend file
// (VELLOX_TREND), one row of measurements a sweep. It knows nothing of the
// screens, the unit or the measurements' workings: the scope hands it one
// plain record a sweep.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/ledger.h"

namespace vx {

struct outputformat;

// A named number that goes with a sweep into its files (a measurement).
struct recordvalue {
    const char* name;  // as in a CSV header: "ch1_vpp_V"
    double v;
    bool ok;    // false: not measured (JSON null, CSV and session comments "--")
    bool over;  // taken from a sweep that left the range
};

// The spectrum of each channel of a sweep as its files carry it (vellox
// capture --spectrum): worked out by the caller, written as it is. Bin k of
// a channel is at k * step Hz; its level in dBV (20 log10 of the V RMS of
// the sine the bin holds).
constexpr int recordbinmax = 321;
struct recordspectrum {
    char window[16];  // the window's word: "hann"
    int channels;     // the channels it has (those of the sweep)
    int bins;         // bins of each channel, at most recordbinmax
    double step;      // Hz from one bin to the next
    double dbv[2][recordbinmax];
    bool peak[2];  // the channel has a peak (a sine standing out)
    double peakhz[2], peakdbv[2];
};

// One drawn sweep as the scope holds it.
struct sweeprecord {
    const uint8_t* samples;  // the display copy: column x holds samples[x]
    int n;                   // columns holding this sweep's samples
    int period;              // microseconds from one column to the next
    int channels;            // 1, or 2: channel 1 in the even columns, 2 in the odd
    int rangecode;           // the unit's status byte AND 0x30, read for this sweep
    double fullscale;        // volts of that range code
    int mode;                // 0 continuous, 1 single, 2 normal
    double triglevel;        // volts
    int slope;               // 1 rising, 0 falling
    int trigpos;             // eighths of the width, 0..7
    bool triggered;          // false: the capture ran free
    // The column of the trigger sample. With the trigger at 0/8 it lies two
    // columns left of the sweep (-2), which is why free run is a flag of its
    // own rather than a negative column.
    int trigcolumn;
    // The platform clock (nowus) when column 0's sample was taken: the
    // sweep's time. 0: the time it is written.
    uint64_t startus;
    // The sweep's number in its files: set by the recorder (the file's
    // number in a numbered series, else the sweep's in the run) and by the
    // command line's stream (the sweep's in the run).
    long number;
    // Values that go with the sweep, its measurements: the array holds
    // allvalues, every column of a two-channel sweep (those of a channel the
    // sweep lacks not measured), so that a trend file keeps its columns
    // whatever the channels; of its first nvalues those of the sweep's own
    // channels (recordvalueofsweep) are written with the sweep into its
    // files. 0 and nullptr: none.
    const recordvalue* values;
    int nvalues;
    int allvalues = 0;
    // Its spectrum, for the formats that carry one (outputformat::spectrum);
    // nullptr: none.
    const recordspectrum* spectrum = nullptr;
};

// Whether value i (of the first nvalues) goes into the sweep's own files:
// one of a channel the sweep has (its name begins "ch1_" or "ch2_"), or,
// with two channels, one between them (any other name: "delay_s").
bool recordvalueofsweep(const sweeprecord* r, int i);

// One pass of the voltmeter.
struct dvmreading {
    uint64_t us;       // the platform clock when channel 1 had been read
    double volts;      // channel 1, as the voltmeter shows it
    int ad, ad1;       // the raw readings of channel 1 and channel 2
    double fullscale;  // volts of the range code read in the pass
};

// Reads the target (VELLOX_RECORD; nullptr or "" records nothing). The
// format follows the extension, of a format that writes a file a sweep
// (format.h: .csv or .sr); one counter, %d or %0Nd (N 1
// to 9), in the file name numbers the files, from one after the highest
// number already present for it in the directory (1 when none), each
// number claimed as its file is written, so that runs writing one series
// side by side never replace each other's files; otherwise the file holds
// the last sweep. Refuses, with err naming the variable: any
// other % sequence, another extension, a directory that does not exist or
// cannot be written, a target that exists and is not a regular file that
// may be written and holds that format (safetarget).
bool recordsetup(const char* target, std::string* err);
// The same for a target given elsewhere: label names it in the messages
// ("-o"), and want is the format (one with a sweep's file), or nullptr for
// the extension's.
bool recordopen(const char* target, const outputformat* want, const char* label, std::string* err);

// Hands one sweep to the writer (platform/files/writer.h) for the next
// file: the record is copied with its samples and values and its time, and
// the file is written on the writer's thread, so the caller never waits for
// the disk. A numbered file's number is claimed there: the next number
// whose name nothing holds (a name taken by another run, or by anything
// else, is left as it is and passed over); the sweep's number in its file
// is its file's. A failure is kept in the recorder's ledger (recordledger),
// and leaves its number to the next sweep; the caller goes on. A sweep that
// finds every slot of the writer taken is not recorded and counted as
// missed there. With a target of one file, a sweep still waiting to be
// written is replaced by the next one.
void recordsweep(const sweeprecord* r);
// Waits until the writer has a slot free for the next sweep (at once when
// there is one, or nothing is recorded): false when stop() says to give up
// first (it is asked between turns of a wait). A caller that must not lose
// a sweep to a slow disk waits here before it takes one.
bool recordroom(bool (*stop)());
// Waits until the writer has written every sweep handed over (a few
// seconds at most on a stalled disk: false then, and the rest is counted as
// missed). The tests wait here before they read a file.
bool recordflush();

// The recorder's failures since setup (the first: "cannot write FILE:
// reason") and the sweeps the disk did not take, under the label of its
// target ("VELLOX_RECORD", "-o").
failledger* recordledger();
// A step of the way out, after the terminal is given back and the writer
// finished (writerfinish): the ledger's report ("vellox: VELLOX_RECORD: 3
// sweeps were not recorded: the disk did not keep up").
void recordreport();

// Recording off, counters and failures cleared.
void resetrecord();

// ---- file names with a counter (the recorder's and the stream's) -----------

struct recordtarget {
    std::string head;  // the name before the counter; the whole name without one
    std::string tail;  // the name after the counter
    bool counted = false;
    int width = 0;  // N of %0Nd; 0 for %d
};
// Splits a name at its counter. The user's text is never used as a printf
// format. False with why (the name and what is wrong with it): any % other
// than one %d or %0Nd (N 1 to 9) in the file name.
bool recordparse(const char* name, recordtarget* t, std::string* why);
// The name of number k: the counter replaced by k, at least width digits
// (a counter that outgrows its width keeps counting: %03d gives 1000 after
// 999); the name itself without a counter. out holds the longest name
// (4096 bytes and the counter).
void recordnameinto(const recordtarget* t, long k, char* out, size_t size);
// One after the highest number already present for the counter in the
// target's directory (only names the counter writes count: for %03d,
// 007 and 1000 but not 7 or 0007), 1 when there is none or no counter.
long recordnext(const recordtarget* t);
// The files present that the counter of t names, as (number, name), in
// the order of their numbers.
void recordseries(const recordtarget* t, std::vector<std::pair<long, std::string>>* out);

// ---- the trend file (VELLOX_TREND) ----------------------------------------------

// Reads the target (nullptr or "" writes none): a file name ending in .csv.
// Refused at start, with err naming the variable, as the recorder's targets
// are (safetarget), and also a file already there that is not a trend file
// of vellox (istrendfile): only one of those is replaced; and the first file
// of the recorder (after recordsetup), which it replaces at every sweep.
bool trendsetup(const char* target, std::string* err);
// One row for the sweep: its time (ISO 8601, UTC), the seconds since the
// first row, then every value of the record (allvalues), a number or an empty field. The file is
// made at the first row, with its header, through a temporary file renamed
// over the target, then kept open: each row goes to the end of it in one
// write(), nothing buffered, and a write that fails part way is cut off
// again, so a reader sees whole rows only. The values are copied here and
// the row written on the writer's thread, in order; a row that finds every
// slot taken is not written and counted as missed. A failure is kept in the
// trend's ledger (trendledger); the scope goes on.
void trendsweep(const sweeprecord* r);
// Waits until the writer has written every row handed over (as
// recordflush).
bool trendflush();
// The trend file's failures since setup and the rows the disk did not take.
failledger* trendledger();
// A step of the way out, after the terminal is given back: the ledger's
// report.
void trendreport();
// No trend file: closed, counters and failures cleared.
void resettrend();

// What every trend file begins with, its header's first columns: a file
// there that begins otherwise is not replaced.
constexpr char trendsignature[] = "time,elapsed_s,ch1_";
// Whether the regular file open on fd begins as a trend file does.
bool istrendfile(int fd);
// The header line of a trend file for the columns of r, and one row: the
// length written into out (each line ending in LF), or 0 when it does not fit.
size_t trendheader(const sweeprecord* r, char* out, size_t size);
size_t trendrow(const sweeprecord* r, const char* when, uint64_t elapsedus, char* out, size_t size);

// ---- the pieces, for the tests, the benchmark and the stream --------------
//
// (Whether a file at a target holds what the recorder writes there is each
// format's own check: format.h, outputformat::sweeps.)
// Replaces the file at path with n bytes, as every file of the recorder is
// written: through a temporary file beside it, synced and renamed over it.
// False with err ("cannot write PATH: reason"); the old file stays then.
bool recordreplace(const char* path, const void* bytes, size_t n, std::string* err);

// Volts of one sample: (sample - 127) * fullscale / 128.
double samplevolts(int sample, double fullscale);

// Microseconds since the epoch (UTC) of platform-clock time us, by the
// wall clock read against the platform clock once (at the first call since
// the recorder's reset); 0 gives now.
int64_t recordwallus(uint64_t us);
// That time in ISO 8601, UTC, to the microsecond ("2026-01-02T03:04:05.678901Z").
void recordiso(int64_t wallus, char* out, size_t size);

// The CSV layout, the same for one and two channels and for a file and the
// command line's stream: the header line
//   sweep,time_s,channel,ch1_V,ch1_raw,ch2_V,ch2_raw
// then, for each sweep, its # comment lines and one row a sample at the
// full sample rate: time_s from the sweep's first sample, the channel
// taken at that time, and each channel's newest value (with two channels
// each channel's value held over the other channel's row; channel 2's
// first value also in row 0, before it was taken; with one channel
// channel 2 is nan). Lines end in LF.
size_t sweepcsvheader(char* out, size_t size);
// A sweep's comments and rows (wallus: its time). The length written to
// out (size bytes at most), or 0 when it does not fit.
size_t sweepcsvbody(const sweeprecord* r, int64_t wallus, char* out, size_t size);
// The whole CSV file of a sweep: the header and the body.
size_t sweepcsv(const sweeprecord* r, int64_t wallus, char* out, size_t size);

// The whole .sr file (a zip of stored entries: "version", "metadata" and
// each channel's floats) of a sweep into out: the samples at the full
// sample rate, each channel's value held over the other channel's slot as
// in the CSV rows. The length, or 0 with err (the sweep too long, the
// buffer too small). sweepsrmax holds the largest.
constexpr size_t sweepsrmax = 24 * 1024;
size_t sweepsr(const sweeprecord* r, int64_t wallus, unsigned char* out, size_t size,
               std::string* err);
// The same into a string.
bool sweepsr(const sweeprecord* r, int64_t wallus, std::string* bytes, std::string* err);

// One JSON line of a sweep (a newline ends it): its number, time, settings,
// range, trigger, each channel's samples with their own times, and its
// values as "measurements" (with the names of those over range in
// "over_range"), and its spectrum when it has one ("spectrum": the window,
// "bin_Hz", the bins' "Hz", and of each channel its "dBV" and its
// "peak_Hz" and "peak_dBV", null without a peak). The length, or 0 when it
// does not fit.
size_t sweepjson(const sweeprecord* r, int64_t wallus, char* out, size_t size);

// Writes one sweep to path in the format its extension names, through a
// temporary file beside it, once the file at path (if any) is found to be
// one of that format (safereplaceable). False with err ("cannot write
// PATH: reason").
bool sweepwrite(const char* path, const sweeprecord* r, std::string* err);
// The same in a given format (one with a sweep's file).
bool sweepwriteas(const char* path, const outputformat* f, const sweeprecord* r, std::string* err);

// A sweep's record copied whole with what it points at, for the writer's
// thread: r points into the copy's own arrays, so the scope's buffers may
// change meanwhile.
constexpr int recordvaluemax = 64;
constexpr int recordnamemax = 48;
struct sweepcopy {
    sweeprecord r;
    uint8_t samples[1024];
    recordvalue values[recordvaluemax];
    char names[recordvaluemax][recordnamemax];
    recordspectrum spectrum;
};
// Copies r into c: for a sweep's file (samples true) its samples and its
// values (as many as nvalues or allvalues says, whichever is more); for a
// trend row its allvalues alone (and for a sweep's file its spectrum, when
// it has one). Each name is copied as it is. False, with nothing of r's pointers
// kept, when it holds more than the copy has room for (1024 columns, recordvaluemax values, names
// of recordnamemax - 1 characters, a spectrum of 1 or 2 channels of
// recordbinmax bins at most).
bool sweepcopyof(sweepcopy* c, const sweeprecord* r, bool samples);

// Whether the recorder (set up) writes, or may write, the file at path: its
// one file, or a name its counter gives, each compared with the directory
// resolved (realpath), so that "./t.csv" is "t.csv" and "rec3.csv" is one
// of "rec%d.csv"'s; also a second name (a hard link) of its one file.
bool recordproduces(const char* path);

// The name of file number k of the target in force: the counter replaced
// by k, or the target itself without a counter. "" when off.
std::string recordname(long k);
// The number the next sweep's file tries (the first: recordnext's).
long recordnumber();

}  // namespace vx
