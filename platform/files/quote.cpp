// SPDX-License-Identifier: GPL-3.0-or-later
// Words from outside made safe to print.
#include "platform/files/quote.h"

#include <cstdio>

namespace vx {

namespace {

// Enough of a word to recognise it; a longer one is most likely garbage
// (a file's contents pasted into the variable) and would flood the message.
constexpr size_t shownmax = 80;

}  // namespace

std::string shownword(std::string_view word) {
    std::string out;
    size_t n = word.size() < shownmax ? word.size() : shownmax;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(word[i]);
        // The backslash too, so that an escape in the message is always one.
        if (c < 0x20 || c >= 0x7f || c == '\\') {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (word.size() > shownmax) out += "...";
    return out;
}

}  // namespace vx
