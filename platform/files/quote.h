// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A word from outside (an environment variable's value, a path the user
// named) as every message shows it: control and non-ASCII bytes and the
// backslash escaped as \xNN, so that none of them acts on the terminal, and
// at most 80 bytes of it, then "...".
#include <string>
#include <string_view>

namespace vx {

std::string shownword(std::string_view word);

}  // namespace vx
