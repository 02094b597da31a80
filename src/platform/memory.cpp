// SPDX-License-Identifier: MIT
#include "platform/memory.h"

#include <atomic>
#include <cstdlib>

namespace navu {
namespace {

// Several threads may allocate at once (the DICT server searches on a pool
// of threads): the count is atomic, and the filter is set by tests only
// while nothing else runs.
std::atomic<AllocationFilter> g_filter{nullptr};
std::atomic<std::size_t> g_outstanding{0};

}  // namespace

void* allocate(std::size_t size) {
  AllocationFilter filter = g_filter.load(std::memory_order_relaxed);
  if (filter != nullptr && !filter(size)) return nullptr;
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr) g_outstanding.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void release(void* block) {
  if (block == nullptr) return;
  g_outstanding.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

void set_allocation_filter(AllocationFilter filter) { g_filter.store(filter); }

std::size_t allocations_outstanding() { return g_outstanding.load(); }

}  // namespace navu
