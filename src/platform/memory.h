// SPDX-License-Identifier: MIT
// Heap allocation for the whole program. Every buffer, word and node that
// navu takes from the heap goes through allocate(), so that a test can make
// any chosen allocation fail and check that the run still ends cleanly.
#pragma once

#include <cstddef>

namespace navu {

// Returns nullptr when the memory cannot be had (or the installed filter
// refuses it). A size of 0 is taken as 1.
void* allocate(std::size_t size);

// Releases what allocate() returned; nullptr is ignored.
void release(void* block);

// A filter sees every request before it is served; returning false makes
// that request fail. Tests install one; nullptr removes it.
using AllocationFilter = bool (*)(std::size_t size);
void set_allocation_filter(AllocationFilter filter);

// How many blocks are currently allocated and not yet released.
std::size_t allocations_outstanding();

}  // namespace navu
