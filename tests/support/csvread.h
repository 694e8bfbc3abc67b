// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// CSV as vellox writes it, read back by the tests with a splitter of their
// own: the files' fields hold no comma and no quote, so a line's fields
// are what lies between its commas.
#include <string>
#include <vector>

namespace vxtest {

// The fields of one line, split at every comma ("" gives one empty field).
std::vector<std::string> csvfields(const std::string& line);

// A CSV file: its "# " comment lines (without the "# "), its first other
// line as the header, the rest as rows.
struct csvfile {
    std::vector<std::string> comments;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    bool lf = true;  // every line ended with LF, none with CR LF
};
csvfile parsecsv(const std::string& text);
// The comment that starts with key, without it; "" when there is none.
std::string csvcomment(const csvfile& c, const std::string& key);

}  // namespace vxtest
