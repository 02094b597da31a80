// SPDX-License-Identifier: MIT
#include "platform/byte_scan.h"

#include <atomic>

#include "platform/byte_scan_kernels.h"
#include "platform/byte_scan_sets.h"

namespace navu {
namespace {

// Passes each public scan on to a table of kernels chosen at run time for the processor. The first
// scan finds g_scans null and stores the widest table that can run; limit_vectors() stores
// another, which later scans then use. This baseline table is the fallback when no wider one fits.
constexpr ScanSet kBaselineScans = kernel_scans();

std::atomic<const ScanSet*> g_scans{nullptr};  // chosen at the first scan

// The widest set the processor has, up to `widest`.
const ScanSet* scans_for(VectorSet widest) {
#if defined(NAVU_WIDE_VECTORS)
  // All four are needed together: the widest kernels use byte masks, byte permutes and pdep, and a
  // processor lacking one would stop at an illegal instruction. Being static, the answers are
  // asked for once.
  static const bool avx512 = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                             __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("bmi2");
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (widest >= VectorSet::kAvx512 && avx512) return &avx512_scans();
  if (widest >= VectorSet::kAvx2 && avx2) return &avx2_scans();
#else
  (void)widest;
#endif
  return &kBaselineScans;
}

const ScanSet& scans() {
  const ScanSet* chosen = g_scans.load(std::memory_order_relaxed);
  // Threads that meet here at their first scan each work out the same pointer, so storing it twice
  // does no harm and relaxed order is enough.
  if (chosen == nullptr) {
    chosen = scans_for(VectorSet::kAvx512);
    g_scans.store(chosen, std::memory_order_relaxed);
  }
  return *chosen;
}

}  // namespace

void limit_vectors(VectorSet widest) { g_scans.store(scans_for(widest)); }

std::size_t find_byte_pair(const char* bytes, std::size_t count, std::size_t offset_a, unsigned char a, std::size_t offset_b, unsigned char b) {
  return scans().find_byte_pair(bytes, count, offset_a, a, offset_b, b);
}

std::size_t find_evidence(const char* bytes, std::size_t size, const Evidence& evidence) {
  return scans().find_evidence(bytes, size, evidence);
}

std::size_t find_marked_unit(const char* bytes, std::size_t size, const MarkedUnits& units) {
  return scans().find_marked_unit(bytes, size, units);
}

std::size_t find_stray_carriage_return(const char* bytes, std::size_t size) {
  return scans().find_stray_carriage_return(bytes, size);
}

std::size_t find_joining_carriage_returns(const char* bytes, std::size_t size, bool reaches_end, const BytePairs& pairs, std::size_t* checked) {
  // With the pair (a, b), "a\r\rb" gives 0. "a\r" without reaches_end gives 2, the size, but
  // *checked 0: the a must be judged again with more bytes.
  return scans().find_joining_carriage_returns(bytes, size, reaches_end, pairs, checked);
}

std::size_t find_mark_and_stray_return(const char* bytes, std::size_t size, unsigned char mark, bool* stray) {
  return scans().find_mark_and_stray_return(bytes, size, mark, stray);
}

std::size_t find_pair_in_set(const char* bytes, std::size_t size, const BytePairs& pairs) {
  return scans().find_pair_in_set(bytes, size, pairs);
}

std::size_t count_bytes(const char* bytes, std::size_t size, unsigned char c) {
  return scans().count_bytes(bytes, size, c);
}

std::size_t walk_pieces(const char* bytes, std::size_t size, std::size_t step, int mark, std::size_t* marked,
                        std::size_t* empty, std::size_t* feed) {
  // With step 3, "abcdef\n" has pieces starting at 0, 3 and 6: the result and *feed are both 6.
  return scans().walk_pieces(bytes, size, step, mark, marked, empty, feed);
}

std::size_t find_piece_end(const char* bytes, std::size_t size, std::size_t count) {
  return scans().find_piece_end(bytes, size, count);
}

}  // namespace navu
