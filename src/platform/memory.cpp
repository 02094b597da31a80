#include "platform/memory.h"

#include <cstdlib>

namespace navu {
namespace {

AllocationFilter g_filter = nullptr;
std::size_t g_outstanding = 0;

}  // namespace

void* allocate(std::size_t size) {
  if (g_filter != nullptr && !g_filter(size)) return nullptr;
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr) ++g_outstanding;
  return block;
}

void release(void* block) {
  if (block == nullptr) return;
  --g_outstanding;
  std::free(block);
}

void set_allocation_filter(AllocationFilter filter) { g_filter = filter; }

std::size_t allocations_outstanding() { return g_outstanding; }

}  // namespace navu
