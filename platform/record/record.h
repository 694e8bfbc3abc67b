#pragma once
// The sweep recorder (VELLOX_RECORD): every completed sweep written to a
// file as CSV or as a sigrok session (.sr), each through a temporary file
// renamed over the target, so that a reader sees the old file or the new
// one, never half of one; and the trend file (VELLOX_TREND), one row of
// measurements a sweep. It knows nothing of the screens, the unit or the
// measurements' workings: the scope hands it one plain record a sweep.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vx {

// One drawn sweep as the scope holds it.
struct sweeprecord {
    const uint8_t* samples;  // the display copy: column x holds samples[x]
    int n;                   // columns holding this sweep's samples (two channels: n / 2 pairs)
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
    // The sweep's measurements as text, for the files: measurenames[i], a
    // column name with its unit ("ch1_vpp_V", "ch1_overrange"), and
    // measurefields[i], the value as a plain number in base units
    // ("7.96875"), "" when it could not be measured. The first nmeasures are
    // those of the sweep's channels; the arrays hold allmeasures, every
    // column of a two-channel sweep (those past nmeasures empty), so that a
    // file keeps its columns whatever the channels. 0 and nullptr: none.
    int nmeasures = 0;
    int allmeasures = 0;
    const char* const* measurenames = nullptr;
    const char* const* measurefields = nullptr;
};

// Reads the target (VELLOX_RECORD; nullptr or "" records nothing). The
// format follows the extension, .csv or .sr; one counter, %d or %0Nd (N 1
// to 9), in the file name numbers the files from 1, otherwise the file
// holds the last sweep. Refuses, with err naming the variable: any other %
// sequence, another extension, a directory that does not exist or cannot
// be written, a target that exists and is not a regular file that may be
// written and holds that format (safetarget).
bool recordsetup(const char* target, std::string* err);

// Writes one sweep to the next file. A failure is kept (the first one, and
// a count) for recordreport; the caller goes on.
void recordsweep(const sweeprecord* r);

// The first failed write since setup ("cannot write FILE: reason"), or
// nullptr; and how many writes failed in all.
const char* recordfailure();
int recordfailures();
// A step of the way out, after the terminal is given back: the first
// failure, once, on standard error.
void recordreport();

// Recording off, counters and failures cleared.
void resetrecord();

// ---- the trend file (VELLOX_TREND) ----------------------------------------------

// Reads the target (nullptr or "" writes none): a file name ending in .csv.
// Refused at start, with err naming the variable, as the recorder's targets
// are (safetarget), and also a file already there that is not a trend file
// of vellox (holdstrend): only one of those is replaced; and the first file
// of the recorder (after recordsetup), which it replaces at every sweep.
bool trendsetup(const char* target, std::string* err);
// One row for the sweep: its time (ISO 8601, UTC), the seconds since the
// first row, then every field of the record (allmeasures). The file is
// made at the first row, with its header, through a temporary file renamed
// over the target, then kept open: each row goes to the end of it in one
// write(), nothing buffered, and a write that fails part way is cut off
// again, so a reader sees whole rows only. A failure is kept (the first,
// and a count) for trendreport; the scope goes on.
void trendsweep(const sweeprecord* r);
// The first failure since setup, or nullptr; how many rows failed.
const char* trendfailure();
int trendfailures();
// A step of the way out, after the terminal is given back: the first
// failure, once, on standard error.
void trendreport();
// No trend file: closed, counters and failures cleared.
void resettrend();

// What every trend file begins with, its header's first columns: a file
// there that begins otherwise is not replaced.
constexpr char trendhead[] = "time,elapsed_s,ch1_";
// Whether the regular file open on fd begins as a trend file does.
bool holdstrend(int fd);
// The header line of a trend file for the columns of r, and one row: the
// length written into out (with CRLF), or 0 when it does not fit.
size_t trendheader(const sweeprecord* r, char* out, size_t size);
size_t trendrow(const sweeprecord* r, const char* when, uint64_t elapsedus, char* out, size_t size);

// ---- the pieces, for the tests and the benchmark ---------------------------

// Whether the regular file open on fd holds what the recorder writes there:
// a CSV file that begins as the recorder's do, or a sigrok session (a zip
// with the session's "metadata" and "version"). A file of any other kind
// at a target is never replaced.
bool holdssweepcsv(int fd);
bool holdssession(int fd);
// The wall-clock time now, ISO 8601 in UTC to the millisecond, as the files
// have it.
void recordtime(char* out, size_t size);
// Replaces the file at path with n bytes, as every file of the recorder is
// written: through a temporary file beside it, synced and renamed over it.
// False with err ("cannot write PATH: reason"); the old file stays then.
bool recordreplace(const char* path, const void* bytes, size_t n, std::string* err);

// Volts of one sample: (sample - 127) * fullscale / 128.
double samplevolts(int sample, double fullscale);

// The whole CSV file of a sweep, with when (ISO 8601) in its comments.
// Returns its length, written to out (size bytes at most), or 0 when it
// does not fit.
size_t sweepcsv(const sweeprecord* r, const char* when, char* out, size_t size);

// The whole .sr file (a zip) of a sweep into bytes. False with err on failure.
bool sweepsr(const sweeprecord* r, const char* when, std::string* bytes, std::string* err);

// Writes one sweep to path in the format its extension names, through a
// temporary file beside it, once the file at path (if any) is found to be
// one of that format (safereplaceable). False with err ("cannot write
// PATH: reason").
bool sweepwrite(const char* path, const sweeprecord* r, std::string* err);

// The name of file number k (from 1) of the target in force: the counter
// replaced by k, or the target itself without a counter. "" when off.
std::string recordname(long k);

}  // namespace vx
