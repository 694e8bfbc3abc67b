// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The output formats, one row each, as the presenters are (present.h): the
// recorder (VELLOX_RECORD), the command line (-o and --format, their help,
// their messages and the completion) and the trend file find a format here,
// by its name or by a file name's extension, and write with its row's
// writers. A new format is one file (its writers and its checks of a file
// of its own, ending with its row) and its row's place in formats.cpp.
#include <cstddef>
#include <cstdint>

#include "platform/files/safefile.h"
#include "platform/record/record.h"
#include "platform/record/recording.h"

namespace vx {

// What one file of the command line's -o holds in the format: one sweep,
// or the whole run.
enum class formatspan { sweep, run };

struct outputformat {
    const char* name;  // as --format and the messages name it: "csv"
    // The ends of the file names that choose it, in any case: ".csv".
    const char* extensions[3];
    // What a file of -o holds, for a name with a counter (%d: one a sweep,
    // numbered; or one a run, the runs numbered) and for one without (the
    // run; or one sweep, a run of more being refused).
    formatspan counted, plain;
    // Whether it may be one stream (standard output): its pieces written one
    // after another as the run goes.
    bool stream;
    // Whether a file already at a target is one of ours, which alone may be
    // replaced: one of its sweeps, and a log of the voltmeter's readings
    // (holds nullptr: the format takes no readings).
    safekind sweeps;
    safekind readings;
    // The writers, nullptr where the format has none. Each writes into out
    // (size bytes at most) and returns the length, or 0 when it does not fit.
    // The whole file of one sweep (the recorder's), its time wallus:
    size_t (*sweepfile)(const sweeprecord* r, int64_t wallus, char* out, size_t size);
    // What a stream of sweeps begins with (nullptr: nothing), given its first
    // sweep (nullptr for a run that took none), and one sweep of it (sinceus
    // after the stream's first sweep):
    size_t (*streamhead)(const sweeprecord* first, char* out, size_t size);
    size_t (*streamsweep)(const sweeprecord* r, int64_t wallus, uint64_t sinceus, char* out,
                          size_t size);
    // One reading of the voltmeter's log: first says it is the run's first
    // (what the log begins with goes before it), firstus is the platform
    // clock of the first, wallus this reading's wall-clock time. d nullptr:
    // what the log begins with alone (0 for nothing), for a run that took
    // no reading.
    size_t (*reading)(const dvmreading* d, int64_t wallus, uint64_t firstus, bool first, char* out,
                      size_t size);
    // Whether it writes a sweep's measurements alone, a row a sweep and no
    // samples (the command line takes it with --measure only).
    bool measuresonly = false;
    // Its recordings read back (vellox view, recording.h); nullptr where
    // it holds no sweeps to show.
    const formatreader* read = nullptr;
    // Whether its sweeps carry their spectrum (sweeprecord::spectrum, the
    // command line's --spectrum).
    bool spectrum = false;
};

// The table, in the order the help lists the formats; the first is what
// standard output takes when nothing says otherwise.
int formatcount();
const outputformat* formatat(int i);
// The row of that name ("csv"), or nullptr.
const outputformat* formatnamed(const char* name);
// The row whose extension the file name ends with, or nullptr (the first
// in the table's order: a format that shares its extension with one before
// it is chosen by its name only).
const outputformat* formatoffile(const char* filename);
// Whether the file name ends with one of the format's extensions.
bool formattakes(const outputformat* f, const char* filename);
// Whether the name ends with ending, letters in any case: the one test of
// a file name's extension.
bool nameendswith(const char* name, const char* ending);

// Whether the regular file open on fd is empty, or begins with the n bytes
// of text: the checks of the formats' own files.
bool fileisempty(int fd);
bool filebeginswith(int fd, const char* text, size_t n);
// Whether it begins with the line (given without its end), ended by LF or
// by the CR LF of earlier files.
bool filebeginswithline(int fd, const char* line);

}  // namespace vx
