// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The zip archive of a sigrok session, without a library: a few entries
// stored as they are (no compression; every zip reader takes them), each with
// its CRC-32, built in the caller's buffer, so that a session costs no heap
// allocation; and a look into a zip's central directory for the names it
// holds, to tell a session from any other file.
#include <cstddef>
#include <cstdint>

namespace vx {

// CRC-32 (the zip's and zlib's: polynomial 0xEDB88320, reflected), going on
// from crc.
uint32_t zipcrc(const void* p, size_t n, uint32_t crc = 0);

constexpr int zipentrymax = 8;

// An archive being built: zipbegin, zipadd for each entry, zipend.
struct zipout {
    unsigned char* out;
    size_t size;
    size_t used;
    bool ok;              // false once something did not fit
    uint16_t time, date;  // MS-DOS time and date of every entry
    int entries;
    struct entry {
        const char* name;
        uint32_t crc, length, offset;
    } dir[zipentrymax];
};
// wallus: the entries' time (microseconds since the epoch, UTC).
void zipbegin(zipout* z, unsigned char* out, size_t size, int64_t wallus);
// One entry; name stays the caller's until zipend.
void zipadd(zipout* z, const char* name, const void* data, size_t n);
// The central directory and its end: the archive's length, or 0 when it did
// not fit.
size_t zipend(zipout* z);

// Whether the regular file open on fd is a zip archive (its end record, no
// ZIP64) whose central directory names every one of names. Reads with pread,
// allocates nothing, leaves fd open.
bool zipholds(int fd, const char* const* names, int n);

}  // namespace vx
