// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A word from outside (an environment variable's value, a path or an
// argument the user gave) as every message shows it: control and non-ASCII
// bytes and the backslash escaped as \xNN, so that none of them acts on the
// terminal, and at most 80 bytes of it, then "...".
#include <cstddef>
#include <string>
#include <string_view>

namespace vx {

// The room any shown word takes: 80 bytes escaped, "..." and the NUL.
constexpr size_t shownwordmax = 80 * 4 + 3 + 1;

// The word shown into out (size bytes, NUL-terminated; shownwordmax holds
// any word, a smaller buffer cuts it short), allocating nothing; returns out.
const char* shownwordinto(std::string_view word, char* out, size_t size);
// The same as a string.
std::string shownword(std::string_view word);

}  // namespace vx
