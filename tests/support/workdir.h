// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A test's own working directory, for the code that opens its files by a
// name relative to where the program runs, and whole files read and written.
#include <string>
#include <vector>

namespace vxtest {

// A fresh directory under /tmp. enter() makes it and changes into it (call
// it through ASSERT_NO_FATAL_FAILURE); leave() changes back and removes the
// directory, which must be empty by then: what a test leaves behind fails it.
class workdir {
public:
    void enter(const std::string& prefix);  // e.g. "vellox-config"
    void leave();
    // Every name in the directory, "." and ".." aside.
    std::vector<std::string> names() const;
    // Removes every file and empty directory in it.
    void clear() const;

    std::string home, path;
};

// The file's bytes, or "" when it cannot be read.
std::string readfile(const std::string& path);
void writefile(const std::string& path, const std::string& text);

}  // namespace vxtest
