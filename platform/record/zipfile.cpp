// SPDX-License-Identifier: GPL-3.0-or-later
// Zip archives of stored entries: local header and data for each entry, then
// the central directory and its end record, every number little-endian.
#include "platform/record/zipfile.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace vx {

namespace {

constexpr uint32_t localsig = 0x04034b50;
constexpr uint32_t centralsig = 0x02014b50;
constexpr uint32_t endsig = 0x06054b50;
constexpr size_t localsize = 30, centralsize = 46, endsize = 22;
// Version 1.0 of the format is enough to read a stored entry; made on Unix
// (3), by a writer of version 2.0.
constexpr uint16_t needed = 10;
constexpr uint16_t madeby = 3 << 8 | 20;
// A regular file, rw-r--r--, as Unix keeps it in the high half.
constexpr uint32_t unixmode = uint32_t(0100644) << 16;

constexpr std::array<uint32_t, 256> crctable = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}();

void put16(unsigned char* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(unsigned char* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}
uint32_t get16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t get32(const unsigned char* p) { return get16(p) | get16(p + 2) << 16; }

// Room for n more bytes, or nullptr (and the archive marked as not fitting).
unsigned char* take(zipout* z, size_t n) {
    if (!z->ok || z->size - z->used < n) {
        z->ok = false;
        return nullptr;
    }
    unsigned char* p = z->out + z->used;
    z->used += n;
    return p;
}

bool readat(int fd, void* p, size_t n, off_t at) {
    ssize_t got;
    do got = ::pread(fd, p, n, at);
    while (got < 0 && errno == EINTR);
    return got == ssize_t(n);
}

}  // namespace

uint32_t zipcrc(const void* p, size_t n, uint32_t crc) {
    const auto* b = static_cast<const unsigned char*>(p);
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = crctable[(crc ^ b[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

void zipbegin(zipout* z, unsigned char* out, size_t size, int64_t wallus) {
    z->out = out;
    z->size = size;
    z->used = 0;
    z->ok = true;
    z->entries = 0;
    // MS-DOS time: two-second steps from 1980, which is as early as it goes.
    const time_t t = time_t(wallus >= 0 ? wallus / 1000000 : 0);
    tm u{};
    gmtime_r(&t, &u);
    if (u.tm_year < 80) {
        u = tm{};
        u.tm_year = 80;
        u.tm_mday = 1;
    }
    z->time = uint16_t(u.tm_hour << 11 | u.tm_min << 5 | u.tm_sec / 2);
    z->date = uint16_t((u.tm_year - 80) << 9 | (u.tm_mon + 1) << 5 | u.tm_mday);
}

void zipadd(zipout* z, const char* name, const void* data, size_t n) {
    const size_t namelen = std::strlen(name);
    if (z->entries == zipentrymax || namelen > 0xffff || n > 0xffffffffu) z->ok = false;
    const size_t offset = z->used;
    unsigned char* h = take(z, localsize + namelen + n);
    if (h == nullptr) return;
    const uint32_t crc = zipcrc(data, n);
    put32(h, localsig);
    put16(h + 4, needed);
    put16(h + 6, 0);  // no flags
    put16(h + 8, 0);  // stored
    put16(h + 10, z->time);
    put16(h + 12, z->date);
    put32(h + 14, crc);
    put32(h + 18, uint32_t(n));  // compressed size: stored, the same
    put32(h + 22, uint32_t(n));
    put16(h + 26, uint32_t(namelen));
    put16(h + 28, 0);  // no extra field
    std::memcpy(h + localsize, name, namelen);
    if (n > 0) std::memcpy(h + localsize + namelen, data, n);
    z->dir[z->entries++] = {name, crc, uint32_t(n), uint32_t(offset)};
}

size_t zipend(zipout* z) {
    const size_t start = z->used;
    for (int i = 0; i < z->entries && z->ok; ++i) {
        const zipout::entry& e = z->dir[i];
        const size_t namelen = std::strlen(e.name);
        unsigned char* h = take(z, centralsize + namelen);
        if (h == nullptr) break;
        put32(h, centralsig);
        put16(h + 4, madeby);
        put16(h + 6, needed);
        put16(h + 8, 0);
        put16(h + 10, 0);
        put16(h + 12, z->time);
        put16(h + 14, z->date);
        put32(h + 16, e.crc);
        put32(h + 20, e.length);
        put32(h + 24, e.length);
        put16(h + 28, uint32_t(namelen));
        put16(h + 30, 0);  // extra field
        put16(h + 32, 0);  // comment
        put16(h + 34, 0);  // disk
        put16(h + 36, 0);  // internal attributes
        put32(h + 38, unixmode);
        put32(h + 42, e.offset);
        std::memcpy(h + centralsize, e.name, namelen);
    }
    const size_t dirsize = z->used - start;
    unsigned char* h = take(z, endsize);
    if (h == nullptr || z->used > 0xffffffffu) return 0;
    put32(h, endsig);
    put16(h + 4, 0);  // this disk
    put16(h + 6, 0);  // the directory's disk
    put16(h + 8, uint32_t(z->entries));
    put16(h + 10, uint32_t(z->entries));
    put32(h + 12, uint32_t(dirsize));
    put32(h + 16, uint32_t(start));
    put16(h + 20, 0);  // no comment
    return z->used;
}

bool zipholds(int fd, const char* const* names, int n) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < off_t(endsize)) return false;
    const uint64_t size = uint64_t(st.st_size);
    // The end record: last in the file but for a comment of up to 64 KiB.
    // A session has none, so the last 22 bytes are looked at first.
    std::array<unsigned char, endsize + 0xffff> tail;
    size_t have = endsize;
    long found = -1;
    for (int pass = 0; pass < 2 && found < 0; ++pass) {
        if (pass == 1) {
            if (size == endsize) break;
            have = size < tail.size() ? size_t(size) : tail.size();
        }
        if (!readat(fd, tail.data(), have, off_t(size - have))) return false;
        for (long i = long(have - endsize); i >= 0; --i) {
            const unsigned char* e = tail.data() + i;
            if (get32(e) == endsig && size_t(i) + endsize + get16(e + 20) == have) {
                found = i;
                break;
            }
            if (pass == 0) break;
        }
    }
    if (found < 0) return false;
    const unsigned char* e = tail.data() + found;
    const uint64_t endat = size - have + uint64_t(found);
    const uint32_t entries = get16(e + 10);
    const uint64_t dirsize = get32(e + 12), dirat = get32(e + 16);
    // ZIP64 marks, or a directory that does not end where its end begins.
    if (entries == 0xffff || dirat == 0xffffffffu || dirat + dirsize != endat) return false;
    bool seen[zipentrymax] = {};
    if (n > zipentrymax) return false;
    uint64_t at = dirat;
    for (uint32_t k = 0; k < entries; ++k) {
        unsigned char h[centralsize];
        if (at + centralsize > endat || !readat(fd, h, centralsize, off_t(at))) return false;
        if (get32(h) != centralsig) return false;
        const uint32_t namelen = get16(h + 28);
        const uint64_t next = at + centralsize + namelen + get16(h + 30) + get16(h + 32);
        if (next > endat) return false;
        char name[64];
        if (namelen < sizeof name) {
            if (!readat(fd, name, namelen, off_t(at + centralsize))) return false;
            for (int i = 0; i < n; ++i)
                if (std::strlen(names[i]) == namelen && std::memcmp(names[i], name, namelen) == 0)
                    seen[i] = true;
        }
        at = next;
    }
    for (int i = 0; i < n; ++i)
        if (!seen[i]) return false;
    return true;
}

}  // namespace vx
