// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Counting heap allocations: linked into a binary, this replaces the C
// library's malloc family with ones that count while armed, so an
// allocation made with malloc (by the program or a library it calls) is seen
// as well as one made with new. Under the sanitizers, which bring their own
// allocator, nothing is replaced and countsmalloc is false: a binary then
// counts operator new itself.
namespace vxtest {

// Volatile: the compiler knows malloc touches no variable of the program, and
// would otherwise drop "armed" stores around a malloc call as dead.
extern volatile bool allocarmed;
extern long allocations;
extern const bool countsmalloc;
// One more allocation, atomically: every thread's allocations count while
// armed, the writer's thread's too.
void countallocation();

}  // namespace vxtest
