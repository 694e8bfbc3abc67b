// SPDX-License-Identifier: GPL-3.0-or-later
// The table of the output formats, and what finds a row in it.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/record/format.h"

namespace vx {

// The rows, each defined at the end of its format's file.
extern const outputformat csvformat;
extern const outputformat srformat;
extern const outputformat jsonlformat;
extern const outputformat trendformat;
extern const outputformat trendjsonlformat;

namespace {

// The rows in the order of the help; the first is standard output's.
const outputformat* const formats[] = {&csvformat, &srformat, &jsonlformat, &trendformat,
                                       &trendjsonlformat};
constexpr int nformats = int(sizeof formats / sizeof formats[0]);

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

// The bound that formatat accepts: a loop from 0 up to this visits the rows in the table's order.
int formatcount() { return nformats; }

// An index outside the table, negative ones included, gives nullptr and never reads past the
// array.
const outputformat* formatat(int i) { return i >= 0 && i < nformats ? formats[i] : nullptr; }

// The name has to match exactly, letter case included, unlike the extensions that nameendswith
// compares.
const outputformat* formatnamed(const char* name) {
    for (const outputformat* f : formats)
        if (std::strcmp(f->name, name) == 0) return f;
    return nullptr;
}

bool nameendswith(const char* name, const char* ending) {
    const size_t n = std::strlen(ending), len = std::strlen(name);
    // Without this test len - n would wrap around, size_t having no negative values, and the loop
    // would read outside the name.
    if (len < n) return false;
    // Compares the last n characters: for "Run.CSV" and ".csv" it starts at index 7 - 4 = 3.
    for (size_t i = 0; i < n; ++i)
        if (lower(name[len - n + i]) != lower(ending[i])) return false;
    return true;
}

bool formattakes(const outputformat* f, const char* filename) {
    for (const char* e : f->extensions)
        if (e != nullptr && nameendswith(filename, e)) return true;
    return false;
}

const outputformat* formatoffile(const char* filename) {
    for (const outputformat* f : formats)
        if (formattakes(f, filename)) return f;
    return nullptr;
}

bool filebeginswith(int fd, const char* text, size_t n) {
    char head[64];
    // Text longer than the buffer is answered with no, and nothing is read.
    if (n > sizeof head) return false;
    ssize_t got;
    // pread leaves the descriptor's own offset where it was, so several checks can follow one
    // another on the same fd; a read broken by a signal is tried again.
    do got = ::pread(fd, head, n, 0);
    while (got < 0 && errno == EINTR);
    // A file shorter than n gives a smaller got and fails here, before memcmp could look at bytes
    // that were not read.
    return got == ssize_t(n) && std::memcmp(head, text, n) == 0;
}

bool filebeginswithline(int fd, const char* line) {
    char text[64];
    const size_t n = std::strlen(line);
    // Keeps two bytes for the longer ending, CR LF, so the line itself may have 62 characters at
    // most.
    if (n + 2 > sizeof text) return false;
    std::memcpy(text, line, n);
    std::memcpy(text + n, "\n", 1);
    if (filebeginswith(fd, text, n + 1)) return true;
    std::memcpy(text + n, "\r\n", 2);
    return filebeginswith(fd, text, n + 2);
}

bool fileisempty(int fd) {
    char c;
    ssize_t got;
    do got = ::pread(fd, &c, 1, 0);
    while (got < 0 && errno == EINTR);
    // Only a read that meets the end of the file counts as empty; a failed read gives -1 and so
    // answers no.
    return got == 0;
}

}  // namespace vx
