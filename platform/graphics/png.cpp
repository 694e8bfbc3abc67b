// SPDX-License-Identifier: GPL-3.0-or-later
// PNG pictures with libpng, written through a temporary file that is renamed
// over the target only when every step has succeeded.
#include "platform/graphics/png.h"

#include <png.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/files/arena.h"
#include "platform/files/quote.h"
#include "platform/files/safefile.h"
#include "platform/graphics/frame.h"

namespace vx {

namespace {

struct pngfail {
    char msg[256];
    safefile* out;
    bool writefailed;  // the replacement's write failed, with err
    int err;
};

[[noreturn]] void onerror(png_structp png, png_const_charp msg) {
    auto* f = static_cast<pngfail*>(png_get_error_ptr(png));
    std::snprintf(f->msg, sizeof f->msg, "%s", msg ? msg : "libpng error");
    png_longjmp(png, 1);
}

void onwarning(png_structp, png_const_charp) {}

void onwrite(png_structp png, png_bytep data, size_t n) {
    auto* f = static_cast<pngfail*>(png_get_io_ptr(png));
    if (!safewrite(f->out, data, n)) {
        f->writefailed = true;
        f->err = errno;
        png_error(png, safestepwords(safestep::write));
    }
}

void onflush(png_structp) {}

// libpng and zlib allocate their state for every picture (zlib's window and
// hash chains are about 260 KiB); a snapshot is written after every sweep,
// so they take it from this arena instead of the heap, and the whole arena
// is free again once the picture is done. One picture at a time has it:
// the writer's thread writes the snapshots, and a picture of the text
// screen may be asked for meanwhile.
arenabuffer<512 * 1024> memory;
pthread_mutex_t memorylock = PTHREAD_MUTEX_INITIALIZER;

png_voidp arenaalloc(png_structp, png_alloc_size_t n) { return memory.alloc(n); }

void arenafree(png_structp, png_voidp p) { memory.free(p); }

// The libpng part, kept free of objects with destructors because an error
// returns here through longjmp.
bool encode(const uint8_t* pixels, int width, int height, pngfail* fail) {
    memory.rewind();
    png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, fail, onerror, onwarning,
                                                nullptr, arenaalloc, arenafree);
    if (png == nullptr) {
        std::snprintf(fail->msg, sizeof fail->msg, "libpng could not start");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(fail->msg, sizeof fail->msg, "libpng could not start");
        return false;
    }
    // One row, two colour numbers a byte, static so that nothing is
    // allocated here.
    static png_byte row[2048];
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, fail, onwrite, onflush);
    // Four bits a pixel: the 16 colour numbers are the palette indices, and
    // half the bytes go through the compressor.
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color pal[16];
    for (int i = 0; i < 16; ++i) {
        pal[i].red = vgapalette[i][0];
        pal[i].green = vgapalette[i][1];
        pal[i].blue = vgapalette[i][2];
    }
    png_set_PLTE(png, info, pal, 16);
    // A snapshot is written after every sweep: fastest compression, and no
    // row filters (they gain little on a picture of a few flat colours).
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = pixels + size_t(y) * size_t(width);
        for (int x = 0; x + 1 < width; x += 2)
            row[x / 2] = png_byte((src[x] & 15) << 4 | (src[x + 1] & 15));
        if (width & 1) row[width / 2] = png_byte((src[width - 1] & 15) << 4);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The signature every PNG file begins with.
constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// CRC-32 of a chunk's type and data, as PNG checks its chunks.
uint32_t chunkcrc(const unsigned char* p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG picture begins with the signature and then its whole IHDR chunk:
// its length (13), its type, the size and the kind of picture, and the CRC
// over them. The signature alone, or a cut or damaged header, is no
// picture.
bool holdspng(int fd) {
    constexpr size_t ihdr = 4 + 4 + 13 + 4;
    unsigned char head[sizeof signature + ihdr];
    ssize_t n;
    do n = ::pread(fd, head, sizeof head, 0);
    while (n < 0 && errno == EINTR);
    if (n != ssize_t(sizeof head) || std::memcmp(head, signature, sizeof signature) != 0)
        return false;
    const unsigned char* c = head + sizeof signature;
    static const unsigned char lead[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (std::memcmp(c, lead, sizeof lead) != 0) return false;
    const uint32_t want =
        uint32_t(c[21]) << 24 | uint32_t(c[22]) << 16 | uint32_t(c[23]) << 8 | c[24];
    return chunkcrc(c + 4, 4 + 13) == want;
}

}  // namespace

const safekind pngkind{"a PNG picture", holdspng};

bool pngwrite(const char* path, const uint8_t* pixels, int width, int height, std::string* err) {
    if (path == nullptr || path[0] == 0) {
        if (err) *err = "cannot write a picture: no file name";
        return false;
    }
    if (pixels == nullptr || width <= 0 || height <= 0 || width > 4096 || height > 4096) {
        if (err) *err = "cannot write " + shownword(path) + ": bad picture size";
        return false;
    }
    // The target is looked at again before every picture: what stands there
    // now may not be what stood there at start.
    char why[256];
    if (!safereplaceable(path, &pngkind, why, sizeof why)) {
        if (err) *err = saferefusal(path, why);
        return false;
    }
    safefile out;
    if (!safeopen(&out, path)) {
        if (err) *err = safefailure(path, out.failed, errno);
        return false;
    }
    pngfail fail{};
    fail.out = &out;
    pthread_mutex_lock(&memorylock);
    const bool encoded = encode(pixels, width, height, &fail);
    pthread_mutex_unlock(&memorylock);
    if (!encoded) {
        safedrop(&out);
        if (err) {
            *err = fail.writefailed ? safefailure(path, safestep::write, fail.err)
                                    : "cannot write " + shownword(path) + ": " + fail.msg;
        }
        return false;
    }
    if (!safecommit(&out)) {
        if (err) *err = safefailure(path, out.failed, errno);
        return false;
    }
    return true;
}

}  // namespace vx
