// SPDX-License-Identifier: GPL-3.0-or-later
// The failure ledgers: one lock for all of them, a plain mutex with a static
// initialiser, which nothing destroys at exit.
#include "platform/files/ledger.h"

#include <pthread.h>

#include <cstdio>

#include "platform/files/writer.h"

namespace vx {

namespace {

// Collects failures noted on one thread for reading on another, with this lock around the stored
// words and the count. The functions that give totals call writerflush before they lock, since a
// writer thread noting a failure needs the same lock and would stall a wait that held it. The lock
// is not recursive, so no function here calls another while holding it.
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

}  // namespace

failledger ledgerfor(int lane, const char* label, const char* thing, const char* done,
                     const char* keeper) {
    failledger l{};
    l.lane = lane;
    ledgerwords(&l, label, thing, done, keeper);
    return l;
}

void ledgerwords(failledger* l, const char* label, const char* thing, const char* done,
                 const char* keeper) {
    pthread_mutex_lock(&lock);
    l->label = label;
    l->thing = thing;
    l->done = done;
    std::snprintf(l->keeper, sizeof l->keeper, "%s", keeper);
    pthread_mutex_unlock(&lock);
}

void ledgernote(failledger* l, const char* why) {
    pthread_mutex_lock(&lock);
    // Tested before the increment, so only the first note since a clear stores its words: three
    // notes leave the first text and a count of 3.
    if (l->count == 0) std::snprintf(l->first, sizeof l->first, "%s", why);
    ++l->count;
    pthread_mutex_unlock(&lock);
}

bool ledgerfailed(failledger* l) {
    pthread_mutex_lock(&lock);
    const bool failed = l->count > 0;
    pthread_mutex_unlock(&lock);
    return failed;
}

const char* ledgerfirst(failledger* l) {
    writerflush(l->lane);
    // The words stay as they are once noted, until the ledger is cleared.
    return ledgerfailed(l) ? l->first : nullptr;
}

int ledgercount(failledger* l) {
    writerflush(l->lane);
    pthread_mutex_lock(&lock);
    const int n = l->count;
    pthread_mutex_unlock(&lock);
    return n;
}

int ledgermissed(failledger* l) {
    writerflush(l->lane);
    return writermissed(l->lane);
}

bool ledgerlost(failledger* l) { return ledgercount(l) > 0 || ledgermissed(l) > 0; }

void ledgerreport(failledger* l) {
    if (l->told) return;
    const int failed = ledgercount(l);
    const int missed = ledgermissed(l);
    if (failed == 0 && missed == 0) return;
    // Set only once there is something to tell, so an early call with nothing lost does not use up
    // the report.
    l->told = true;
    // "vellox: LABEL: ", or "vellox: " alone for a ledger with no label.
    char lead[64];
    // Room for a label of 53 characters: 8 for the prefix, 2 for the separator and the NUL make
    // 64. A longer one is cut.
    std::snprintf(lead, sizeof lead, "vellox: %s%s", l->label, l->label[0] != 0 ? ": " : "");
    if (failed == 1) std::fprintf(stderr, "%s%s\n", lead, l->first);
    else if (failed > 1)
        std::fprintf(stderr, "%s%s (%d %ss not %s in all)\n", lead, l->first, failed, l->thing,
                     l->done);
    if (missed == 1)
        std::fprintf(stderr, "%s1 %s was not %s: %s did not keep up\n", lead, l->thing, l->done,
                     l->keeper);
    else if (missed > 1)
        std::fprintf(stderr, "%s%d %ss were not %s: %s did not keep up\n", lead, missed, l->thing,
                     l->done, l->keeper);
}

void ledgerclear(failledger* l) {
    pthread_mutex_lock(&lock);
    l->first[0] = 0;
    // A zero count lets the next ledgernote store its words again.
    l->count = 0;
    l->told = false;
    pthread_mutex_unlock(&lock);
}

}  // namespace vx
