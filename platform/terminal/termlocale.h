// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The character type the terminal is drawn in: the environment's locale for
// LC_CTYPE only (numbers stay in the C locale), and C.UTF-8 when the
// environment asks for UTF-8 in a locale this system lacks (LC_CTYPE=UTF-8
// from a Mac over ssh), so that the scope's picture keeps its braille.
#include <string>

namespace vx {

// Sets LC_CTYPE as above.
void termsetlocale();
// The note said once after the terminal is given back when the environment
// asked for UTF-8 and not even C.UTF-8 could be set; nullptr otherwise.
const char* termlocalenote();

// The choice itself, with setlocale(LC_CTYPE, name) and getenv as given
// (set returns false when the system lacks the locale; "" is the
// environment's): the note, or "" when there is nothing to say.
std::string choosectype(bool (*set)(const char* name), const char* (*env)(const char* name));

}  // namespace vx
