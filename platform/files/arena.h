// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A bump arena: memory handed out from one fixed buffer and given back all
// at once, for libraries that allocate the same working memory for every
// picture (libpng and zlib), so that a sweep's picture costs no
// heap allocation. A request the buffer cannot hold goes to the heap, and
// free and realloc know which is which.
#include <cstddef>

namespace vx {

class arena {
public:
    arena(unsigned char* buffer, size_t size) : base_(buffer), size_(size) {}
    arena(const arena&) = delete;
    arena& operator=(const arena&) = delete;

    void* alloc(size_t n);
    void* calloc(size_t n, size_t size);
    void* realloc(void* p, size_t n);
    // Arena blocks are given back by rewind; only heap blocks are freed.
    void free(void* p);

    // What is in use now stays across rewinds (objects made once and kept).
    void keep() { kept_ = used_; }
    // Gives back everything above what keep() kept.
    void rewind() { used_ = kept_; }
    bool owns(const void* p) const;

private:
    unsigned char* base_;
    size_t size_;
    size_t used_ = 0;
    size_t kept_ = 0;
};

// An arena with a buffer of its own.
template <size_t N>
class arenabuffer : public arena {
public:
    arenabuffer() : arena(buffer_, N) {}

private:
    alignas(std::max_align_t) unsigned char buffer_[N];
};

}  // namespace vx
