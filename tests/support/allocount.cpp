// SPDX-License-Identifier: GPL-3.0-or-later
// The counting allocator of tests/support/allocount.h.
#include "tests/support/allocount.h"

#include <malloc.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

namespace vxtest {
volatile bool allocarmed = false;
long allocations = 0;
// Any thread may allocate while armed (the writer's too): counted atomically.
void countallocation() { __atomic_add_fetch(&allocations, 1, __ATOMIC_RELAXED); }
}  // namespace vxtest

#ifndef VELLOX_SANITIZED
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) {
    if (vxtest::allocarmed) vxtest::countallocation();
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
    if (vxtest::allocarmed) vxtest::countallocation();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
    if (vxtest::allocarmed) vxtest::countallocation();
    return __libc_realloc(p, n);
}
void* aligned_alloc(std::size_t al, std::size_t n) {
    if (vxtest::allocarmed) vxtest::countallocation();
    return __libc_memalign(al, n);
}
void* memalign(std::size_t al, std::size_t n) {
    if (vxtest::allocarmed) vxtest::countallocation();
    return __libc_memalign(al, n);
}
int posix_memalign(void** out, std::size_t al, std::size_t n) {
    if (vxtest::allocarmed) vxtest::countallocation();
    void* p = __libc_memalign(al, n);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
void free(void* p) { __libc_free(p); }
}
const bool vxtest::countsmalloc = true;
#else
const bool vxtest::countsmalloc = false;
#endif
