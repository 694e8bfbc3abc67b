// SPDX-License-Identifier: GPL-3.0-or-later
// The values a user chooses to see: a list of the values' names read into
// a choice, and what a list may be, for the messages that refuse one.
#include <cctype>
#include <cstring>

#include "measure/measure.h"

namespace vx {

namespace {

// The strip as it always was: the main values of each channel, then delay
// and phase.
constexpr int defaults[] = {mpp, mmean, mrms, mfreq, mduty, mdelay, mphase};

bool same(const char* word, size_t length, const char* name) {
    if (std::strlen(name) != length) return false;
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(word[i])) != name[i]) return false;
    return true;
}

int named(const char* word, size_t length) {
    for (int k = 0; k < mvalues; ++k)
        if (same(word, length, measurename(k))) return k;
    return -1;
}

bool refuse(measurechoicefault* fault, int why, const char* word, size_t length) {
    if (fault) *fault = measurechoicefault{why, word, length};
    return false;
}

}  // namespace

bool measurechoose(const char* list, measurechoice* out, measurechoicefault* fault) {
    measurechoice c{};
    if (list == nullptr || list[0] == 0 || std::strcmp(list, "1") == 0) {
        for (int k : defaults) c.which[c.n++] = k;
    } else if (std::strcmp(list, "all") == 0) {
        for (int k = 0; k < mvalues; ++k) c.which[c.n++] = k;
    } else if (std::strcmp(list, "0") != 0) {
        const size_t length = std::strlen(list);
        if (length > measurechoicelength) return refuse(fault, mchoicetoolong, list, length);
        bool taken[mvalues] = {};
        for (const char* word = list;;) {
            const char* end = std::strchr(word, ',');
            const size_t n = end ? size_t(end - word) : std::strlen(word);
            const int k = named(word, n);
            if (k < 0) return refuse(fault, mchoiceunknown, word, n);
            if (taken[k]) return refuse(fault, mchoicetwice, word, n);
            taken[k] = true;
            c.which[c.n++] = k;
            if (!end) break;
            word = end + 1;
        }
    }
    *out = c;
    return true;
}

size_t measurechoicenames(char* out, size_t size) {
    if (size == 0) return 0;
    out[0] = 0;
    size_t n = 0;
    auto put = [&](const char* s) {
        const size_t k = std::strlen(s);
        if (n + k + 1 > size) return false;
        std::memcpy(out + n, s, k + 1);
        n += k;
        return true;
    };
    bool fits = put("1, 0, all, or names joined by commas: ");
    for (int k = 0; fits && k < mvalues; ++k) fits = put(k ? ", " : "") && put(measurename(k));
    if (!fits) {
        out[0] = 0;
        return 0;
    }
    return n;
}

}  // namespace vx
