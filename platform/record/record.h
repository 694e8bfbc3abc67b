#pragma once
// The sweep recorder (VELLOX_RECORD): every completed sweep written to a
// file as CSV or as a sigrok session (.sr), each through a temporary file
// renamed over the target, so that a reader sees the old file or the new
// one, never half of one. It knows nothing of the screens or the unit: the
// scope hands it one plain record a sweep.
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

// ---- the pieces, for the tests and the benchmark ---------------------------

// Whether the regular file open on fd holds what the recorder writes there:
// a CSV file that begins as the recorder's do, or a sigrok session (a zip
// with the session's "metadata" and "version"). A file of any other kind
// at a target is never replaced.
bool holdssweepcsv(int fd);
bool holdssession(int fd);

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
