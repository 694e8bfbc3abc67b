// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A screen's state kept between runs: one small text file a screen in the
// user's configuration directory, $XDG_CONFIG_HOME/vellox/NAME, or
// ~/.config/vellox/NAME when XDG_CONFIG_HOME is unset, empty or not an
// absolute path. Read with textfile.h; written whole with the safe
// replacement's rules (safefile.h).
#include <cstddef>

namespace vx {

// The file's path for name into out; false when neither XDG_CONFIG_HOME nor
// HOME says where (or the path is too long).
bool statepath(const char* name, char* out, size_t size);
// The path as a message shows a word from outside (quote.h: control and
// non-ASCII bytes escaped, at most 80 bytes of it), into out.
void stateshown(const char* path, char* out, size_t size);

// Writes the n bytes of text as the file at path (a path statepath gave):
// the configuration directory and its vellox directory made (0700) when
// they are missing, then the file written beside its name and renamed over
// it. A file already there is replaced only when it is what was written
// there before, one that begins with magic (a symbolic link, a device, a
// FIFO, a directory, a read-only file or any other file is refused, as the
// snapshot's targets are). False with the reason, naming the file, in why.
bool statesave(const char* path, const char* magic, const char* text, size_t n, char* why,
               size_t whysize);

}  // namespace vx
