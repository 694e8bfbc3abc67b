// SPDX-License-Identifier: GPL-3.0-or-later
// Words from outside made safe to print.
#include "platform/files/quote.h"

#include <cstring>

namespace vx {

namespace {

// Enough of a word to recognise it; a longer one is most likely garbage
// (a file's contents pasted into the variable) and would flood the message.
constexpr size_t shownmax = 80;

}  // namespace

const char* shownwordinto(std::string_view word, char* out, size_t size) {
    if (size == 0) return out;
    static const char hex[] = "0123456789abcdef";
    size_t at = 0;
    auto put = [&](const char* s, size_t n) {
        if (at + n >= size) return false;
        std::memcpy(out + at, s, n);
        at += n;
        return true;
    };
    const size_t n = word.size() < shownmax ? word.size() : shownmax;
    bool whole = true;
    for (size_t i = 0; i < n && whole; ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        // The backslash too, so that an escape in the message is always one.
        if (c < 0x20 || c >= 0x7f || c == '\\') {
            const char esc[4] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
            whole = put(esc, 4);
        } else {
            const char plain = static_cast<char>(c);
            whole = put(&plain, 1);
        }
    }
    if (whole && word.size() > shownmax) put("...", 3);
    out[at] = 0;
    return out;
}

std::string shownword(std::string_view word) {
    char shown[shownwordmax];
    return shownwordinto(word, shown, sizeof shown);
}

}  // namespace vx
