/*
 * Sends each scan either to a vector version or to a baseline kernel. The choice is made anew on
 * every call, from what the processor supports and a process-wide switch, so both versions must
 * give the same results. Builds without NAVU_WIDE_VECTORS use the kernels alone, and the switch
 * then has no effect.
 */
#include "platform/byte_scan.h"

#include <atomic>

#include "platform/byte_scan_kernels.h"

#if defined(NAVU_WIDE_VECTORS)
#include "platform/byte_scan_wide.h"
#endif

namespace navu {
namespace {

std::atomic<bool> g_wide_allowed{true};

#if defined(NAVU_WIDE_VECTORS)
bool wide_vectors() {
  // The processor is asked once; the switch is read each time, so a change reaches later calls.
  // Relaxed order suffices because the flag guards no other data.
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 && g_wide_allowed.load(std::memory_order_relaxed);
}
#endif

}  // namespace

void allow_wide_vectors(bool allowed) { g_wide_allowed.store(allowed); }

// The larger offset sets how far reads go: count 10 with offsets 0 and 3 needs 13 readable bytes.
std::size_t find_byte_pair(const char* bytes, std::size_t count, std::size_t offset_a, unsigned char a, std::size_t offset_b, unsigned char b) {
#if defined(NAVU_WIDE_VECTORS)
  if (wide_vectors()) return wide::find_byte_pair(bytes, count, offset_a, a, offset_b, b);
#endif
  return find_byte_pair_kernel(bytes, count, offset_a, a, offset_b, b);
}

std::size_t find_evidence(const char* bytes, std::size_t size, const Evidence& evidence) {
#if defined(NAVU_WIDE_VECTORS)
  if (wide_vectors()) return wide::find_evidence(bytes, size, evidence);
#endif
  return find_evidence_kernel(bytes, size, evidence);
}

std::size_t find_marked_unit(const char* bytes, std::size_t size, const MarkedUnits& units) {
#if defined(NAVU_WIDE_VECTORS)
  if (wide_vectors()) return wide::find_marked_unit(bytes, size, units);
#endif
  return find_marked_unit_kernel(bytes, size, units);
}

std::size_t find_stray_carriage_return(const char* bytes, std::size_t size) {
#if defined(NAVU_WIDE_VECTORS)
  if (wide_vectors()) return wide::find_stray_carriage_return(bytes, size);
#endif
  return find_stray_carriage_return_kernel(bytes, size);
}

// If "a" begins a pair and "x" does not, "xa\r" without reaches_end returns 3 with *checked 1: the
// byte behind the run is still unknown, so judging must resume at "a".
std::size_t find_joining_carriage_returns(const char* bytes, std::size_t size, bool reaches_end, const BytePairs& pairs, std::size_t* checked) {
#if defined(NAVU_WIDE_VECTORS)
  if (wide_vectors()) return wide::find_joining_carriage_returns(bytes, size, reaches_end, pairs, checked);
#endif
  return find_joining_kernel(bytes, size, reaches_end, pairs, checked);
}

std::size_t find_mark_and_stray_return(const char* bytes, std::size_t size, unsigned char mark, bool* stray) {
#if defined(NAVU_WIDE_VECTORS)
  if (wide_vectors()) return wide::find_mark_and_stray_return(bytes, size, mark, stray);
#endif
  return find_mark_and_stray_return_kernel(bytes, size, mark, stray);
}

std::size_t count_bytes(const char* bytes, std::size_t size, unsigned char c) {
#if defined(NAVU_WIDE_VECTORS)
  if (wide_vectors()) return wide::count_bytes(bytes, size, c);
#endif
  return count_bytes_kernel(bytes, size, c);
}

// For "abcd" and step 2 the result is 4, equal to size: a piece may start right at the end.
std::size_t walk_pieces(const char* bytes, std::size_t size, std::size_t step, int mark, std::size_t* marked) {
#if defined(NAVU_WIDE_VECTORS)
  if (wide_vectors()) return wide::walk_pieces(bytes, size, step, mark, marked);
#endif
  return walk_pieces_kernel(bytes, size, step, mark, marked);
}

// For "a\rbc" and count 2 the result is 3, as the carriage return adds length but is not counted.
std::size_t find_piece_end(const char* bytes, std::size_t size, std::size_t count) {
#if defined(NAVU_WIDE_VECTORS)
  if (wide_vectors()) return wide::find_piece_end(bytes, size, count);
#endif
  return find_piece_end_kernel(bytes, size, count);
}

}  // namespace navu
