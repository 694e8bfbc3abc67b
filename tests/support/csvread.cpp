// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' reader of the CSV files vellox writes.
#include "tests/support/csvread.h"

namespace vxtest {

std::vector<std::string> csvfields(const std::string& line) {
    std::vector<std::string> f;
    size_t a = 0;
    for (;;) {
        size_t b = line.find(',', a);
        f.push_back(line.substr(a, b == std::string::npos ? std::string::npos : b - a));
        if (b == std::string::npos) return f;
        a = b + 1;
    }
}

csvfile parsecsv(const std::string& text) {
    csvfile c;
    size_t a = 0;
    while (a < text.size()) {
        size_t b = text.find('\n', a);
        if (b == std::string::npos) {
            b = text.size();
            c.lf = false;
        }
        std::string line = text.substr(a, b - a);
        a = b + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            c.lf = false;
        }
        if (line.rfind("# ", 0) == 0) c.comments.push_back(line.substr(2));
        else if (c.header.empty()) c.header = csvfields(line);
        else c.rows.push_back(csvfields(line));
    }
    return c;
}

std::string csvcomment(const csvfile& c, const std::string& key) {
    for (const auto& s : c.comments)
        if (s.rfind(key, 0) == 0) return s.substr(key.size());
    return "";
}

}  // namespace vxtest
