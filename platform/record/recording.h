// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A recording opened again (vellox view): the files vellox writes, a
// sweep's .csv or .sr, a run's .csv or .jsonl, a numbered series given by
// its pattern (one counter, %d or %0Nd, standing for the numbers present)
// or as a list, and a sigrok session of analog channels that another
// program wrote. Each file is known by what it holds, not by its name, and
// read lazily: opening looks at each file's first bytes only; a file's
// sweeps are found when it is first reached (its last sweep read whole
// then, so that a file cut short is known to stop before it), and a sweep
// is read when it is shown. A file from outside is input: whatever it
// holds, reading it ends, within bounds of time and memory, in a sweep or
// in one line saying what is wrong and where.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vx {

// One sweep read back, as the scope kept it.
struct recordedsweep {
    uint8_t samples[1024];  // the display copy's columns 0 .. n - 1
    int n;                  // its columns (639 for a sweep of vellox's)
    double period;          // microseconds from one column to the next
    int channels;           // 1, or 2: channel 1 in the even columns
    int rangecode;          // the unit's range code (0x00, 0x10, 0x20, 0x30)
    double fullscale;       // volts of that range
    int mode;               // 0 continuous, 1 single, 2 normal
    double triglevel;       // volts; not finite when the file had none
    int slope;              // 1 rising, 0 falling
    int trigpos;            // eighths, 0 .. 7
    bool triggered;         // false: free run
    int trigcolumn;         // the trigger sample's column when triggered
    long number;            // its number in its file; 0: none written
    char time[40];          // its time as written (ISO 8601), "" for none
    bool foreign;           // a session of another program's: no settings of the unit
};

// The most files and the most sweeps of one file a recording takes; past
// them the first ones are shown and the rest said to be left out.
constexpr int recordingfilemax = 1000000;
constexpr long recordingsweepmax = 1000000;
// The most samples of a channel read from a session of another program.
constexpr long recordingsessionmax = 4L * 1024 * 1024;

// Opens the recording of the n names given: each a file, or a pattern with
// one counter for the numbered files present (in the order of their
// numbers). False with one line in why, naming the file and what it is:
// nothing there, a directory, a file that is not a recording of vellox's
// (its measurements alone, the voltmeter's readings, a session of logic
// channels only, anything else), or a pattern that numbers no file.
bool recordingopen(const char* const* names, int n, std::string* why);
// The files of the recording, and the name of file f as given or found.
int recordingfiles();
const char* recordingname(int f);
// The whole sweeps of file f, found when first asked (-1: the file cannot
// be read now, with why in recordingstop). A file that stops in a sweep
// (cut short, damaged) holds the sweeps before it.
long recordingsweeps(int f);
// Reads sweep k of file f. False when the sweep cannot be read whole: the
// file then holds the sweeps before it, and recordingstop says where and
// why.
bool recordingread(int f, long k, recordedsweep* out);
// Where and why file f stops short of its end ("stops in its sweep 3, line
// 1290: a row of 5 fields"), or "" while it is whole as far as read.
const char* recordingstop(int f);
// No recording: every file forgotten.
void recordingclose();

// ---- the formats' readers (format.h, outputformat::read) -----------------------

// What a file holds, by its first bytes.
enum class recordingkind {
    sweeps,     // sweeps this format reads back
    notsweeps,  // a file of vellox's of this format that holds no sweeps (why says what)
    other,      // not this format's
};

// What a reader keeps of a file once its sweeps are found: where each
// begins, or for a session its samples.
struct recordingindex {
    std::string path;
    long count = 0;  // whole sweeps
    // Text files: the byte where sweep k begins (and where the last ends).
    std::vector<uint64_t> at;
    std::vector<long> lines;      // text files: the line sweep k begins on
    std::vector<float> volts[2];  // a session: each channel's samples in volts
    int channels = 0;
    double period = 0;          // a session: us a slot
    recordedsweep described{};  // a session of vellox's: its description
    bool ours = false;          // the session is vellox's own
    std::string stop;           // where and why the file stops short
};
struct formatreader {
    // What the file open on fd, whose first n bytes are head, holds; for
    // notsweeps a few words in why ("vellox's measurements alone").
    recordingkind (*holds)(int fd, const unsigned char* head, size_t n, std::string* why);
    // Finds the sweeps of the file at idx->path: false with why when none
    // can be read (idx->stop may then say more).
    bool (*index)(recordingindex* idx, std::string* why);
    // Reads sweep k: false with why (a line and its fault).
    bool (*sweep)(recordingindex* idx, long k, recordedsweep* out, std::string* why);
};

// Opens a file to read without waiting on it (a FIFO or a device put in
// a file's place is refused, never opened for good): its descriptor, or
// -1 with why.
int recordingfileopen(const char* path, std::string* why);
// Reads n bytes at from into into (resized to n): false when the file
// ends before them.
bool recordingreadat(int fd, uint64_t from, size_t n, std::string* into);
// Reads the file from where it stands to its end a chunk at a time, each
// chunk handed to each with the offset of its first byte; the descriptor
// is closed at the end either way. Returns the bytes read, or -1 with why.
int64_t recordingscan(int fd, std::string* why,
                      const std::function<void(const char* chunk, size_t n, uint64_t at)>& each);

// The parsers on bytes in memory, for the readers and the fuzz targets: a
// sweep of a CSV file (its comments and rows; line is the number of its
// first line, for the messages), a JSON line, a sigrok session's zip. Each
// fills out or says why not; nothing they are given can make them read
// outside it.
bool csvsweepparse(const char* text, size_t n, long line, recordedsweep* out, std::string* why);
bool jsonsweepparse(const char* text, size_t n, recordedsweep* out, std::string* why);
bool sessionparse(const void* zip, size_t n, recordingindex* idx, std::string* why);
// Sweep k of a session parsed (idx from sessionparse or the reader).
bool sessionsweep(const recordingindex* idx, long k, recordedsweep* out, std::string* why);

}  // namespace vx
