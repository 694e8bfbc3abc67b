#pragma once
// A word from outside (an environment variable's value) as it may be shown
// in a message: control and non-ASCII bytes escaped as \xNN, so that none of
// them acts on the terminal, and at most 80 bytes of it, then "...".
#include <string>
#include <string_view>

namespace vx {

std::string shownword(std::string_view word);

}  // namespace vx
