// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A failure ledger: what went wrong with the files that one module hands to
// the writer (the recorder, the trend file, the snapshot, the command line's
// stream), kept to be told once at the end: the first failure's words, how
// many failed, and how many the writer's lane missed because the disk (or a
// reader) did not keep up. Failures are noted on the writer's thread: the
// ledger is fixed storage under one lock of the ledgers', so noting one
// allocates nothing, and nothing of it is destroyed under a thread still
// writing when the process ends.
namespace vx {

struct failledger {
    int lane;           // the writer's lane (writer.h) whose files it keeps
    const char* label;  // what the report names first: "VELLOX_RECORD", "-o"; "" for nothing
    const char* thing;  // what is lost, one of them: "sweep", "reading", "row"
    const char* done;   // what did not happen to it: "recorded", "written"
    char keeper[400];   // who did not keep up: "the disk", or a stream's name
    char first[640];    // the first failure's words
    int count;          // failures since the ledger was cleared
    bool told;          // the report has been given
};

// A ledger for the lane, its report's words as ledgerwords sets them.
failledger ledgerfor(int lane, const char* label, const char* thing, const char* done,
                     const char* keeper);
// Sets the report's words again (a target set up under another name): the
// strings but keeper are kept as pointers, and must outlive the ledger's use.
void ledgerwords(failledger* l, const char* label, const char* thing, const char* done,
                 const char* keeper);

// Notes a failure, from any thread: the first one's words are kept, each is
// counted.
void ledgernote(failledger* l, const char* why);
// Whether a failure was noted so far, without waiting for the writer: for
// the writer's own thread, and for a caller that must not wait.
bool ledgerfailed(failledger* l);

// Each of these waits for the lane first (writerflush: a few seconds at most
// on a stalled disk), so that every file handed over is counted.
// The first failure's words, or nullptr when none failed.
const char* ledgerfirst(failledger* l);
// How many failed.
int ledgercount(failledger* l);
// How many the lane missed: no slot free when they came, or left when a wait
// gave up.
int ledgermissed(failledger* l);
// Whether anything handed over was lost, by a failure or a miss.
bool ledgerlost(failledger* l);

// The report, once (a later call says nothing), on standard error: the first
// failure, with how many failed when more did ("vellox: VELLOX_RECORD:
// cannot write s-3.csv: ... (3 sweeps not recorded in all)"), then what was
// missed ("vellox: VELLOX_RECORD: 2 sweeps were not recorded: the disk did
// not keep up"). Nothing when nothing was lost.
void ledgerreport(failledger* l);

// Forgets the failures and that the report was given (the lane's own counts
// are the writer's, reset with the lane).
void ledgerclear(failledger* l);

}  // namespace vx
