// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's statistics of a run in a file (--stats=FILE): the
// target checked at start, the table written whole at the end.
#include <cstdio>
#include <cstring>

#include "platform/files/safefile.h"
#include "platform/process/fresh.h"
#include "platform/record/format.h"
#include "platform/record/stream.h"

namespace vx {

namespace {

char target[4096];
char label[32];

// What a file of ours begins with; only such a file is replaced.
constexpr char signature[] = "# vellox statistics";
bool isours(int fd) { return filebeginswith(fd, signature, sizeof signature - 1); }
const safekind kind = {"a table of vellox statistics", isours};

void resetsummary() {
    target[0] = 0;
    label[0] = 0;
}

[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "summary", resetsummary);

}  // namespace

bool summaryopen(const char* t, const char* lbl, std::string* err) {
    resetsummary();
    std::snprintf(label, sizeof label, "%s", lbl);
    if (std::strlen(t) >= sizeof target) {
        if (err) *err = std::string(label) + ": the file name is too long";
        return false;
    }
    std::string why;
    if (!safetarget(t, &kind, &why)) {
        if (err) *err = std::string(label) + ": " + why;
        return false;
    }
    std::snprintf(target, sizeof target, "%s", t);
    return true;
}

bool summarywrite(const char* text, size_t n, std::string* err) {
    if (target[0] == 0) {
        if (err) *err = std::string(label) + ": no file to write";
        return false;
    }
    // Looked at again: something may have been put at the name since.
    char why[256];
    if (!safereplaceable(target, &kind, why, sizeof why)) {
        if (err) *err = std::string(label) + ": " + saferefusal(target, why);
        return false;
    }
    std::string e;
    if (recordreplace(target, text, n, &e)) return true;
    if (err) *err = std::string(label) + ": " + e;
    return false;
}

}  // namespace vx
