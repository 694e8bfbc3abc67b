// SPDX-License-Identifier: GPL-3.0-or-later
// The bump arena. Each block is preceded by its size, for realloc.
#include "platform/files/arena.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vx {

namespace {

// Carves blocks off a fixed buffer by advancing used_, and turns to malloc when what remains is
// too small. realloc and free depend on owns(), which tells the two kinds of block apart by
// address alone.
constexpr size_t align = alignof(std::max_align_t);

}  // namespace

void* arena::alloc(size_t n) {
    if (n <= size_ && size_ - used_ >= align) {
        // The payload rounded up, plus one align unit in front for the size: with align 16, n = 20
        // takes 32 + 16 = 48 bytes, so used_ stays a multiple of align.
        size_t need = (n + align - 1) / align * align + align;
        if (need <= size_ - used_) {
            unsigned char* b = base_ + used_;
            used_ += need;
            std::memcpy(b + align - sizeof(size_t), &n, sizeof n);
            return b + align;
        }
    }
    return std::malloc(n);
}

void* arena::calloc(size_t n, size_t size) {
    if (size != 0 && n > SIZE_MAX / size) return nullptr;
    void* p = alloc(n * size);
    if (p != nullptr) std::memset(p, 0, n * size);
    return p;
}

void* arena::realloc(void* p, size_t n) {
    if (p == nullptr) return alloc(n);
    if (!owns(p)) return std::realloc(p, n);
    size_t old;
    std::memcpy(&old, static_cast<unsigned char*>(p) - sizeof(size_t), sizeof old);
    if (n <= old) return p;
    // The outgrown block stays in use until rewind.
    void* q = alloc(n);
    if (q != nullptr) std::memcpy(q, p, old);
    return q;
}

void arena::free(void* p) {
    if (p != nullptr && !owns(p)) std::free(p);
}

bool arena::owns(const void* p) const {
    auto b = static_cast<const unsigned char*>(p);
    return b >= base_ && b < base_ + size_;
}

}  // namespace vx
