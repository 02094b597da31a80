// Compiled with AVX2 enabled: see byte_scan_kernels.h.
#include "platform/byte_scan_wide.h"

#include "platform/byte_scan_kernels.h"

namespace navu::wide {

// Forwards each scan, arguments and result unchanged, to its kernel from byte_scan_kernels.h, so
// that the AVX2 build has entry points in a namespace of their own, apart from the scans of the
// same names in byte_scan.h.
std::size_t find_byte_pair(const char* bytes, std::size_t count, std::size_t offset_a, unsigned char a, std::size_t offset_b, unsigned char b) {
  return find_byte_pair_kernel(bytes, count, offset_a, a, offset_b, b);
}

std::size_t find_evidence(const char* bytes, std::size_t size, const Evidence& evidence) {
  return find_evidence_kernel(bytes, size, evidence);
}

// A result equal to size means that nothing was found; a smaller one may also be the place of the
// units' stop byte, so the caller looks at the byte there to tell which.
std::size_t find_marked_unit(const char* bytes, std::size_t size, const MarkedUnits& units) {
  return find_marked_unit_kernel(bytes, size, units);
}

std::size_t find_stray_carriage_return(const char* bytes, std::size_t size) {
  return find_stray_carriage_return_kernel(bytes, size);
}

std::size_t find_joining_carriage_returns(const char* bytes, std::size_t size, bool reaches_end, const BytePairs& pairs, std::size_t* checked) {
  return find_joining_kernel(bytes, size, reaches_end, pairs, checked);
}

std::size_t count_bytes(const char* bytes, std::size_t size, unsigned char c) {
  return count_bytes_kernel(bytes, size, c);
}

std::size_t find_mark_and_stray_return(const char* bytes, std::size_t size, unsigned char mark, bool* stray) {
  return find_mark_and_stray_return_kernel(bytes, size, mark, stray);
}

std::size_t walk_pieces(const char* bytes, std::size_t size, std::size_t step, int mark, std::size_t* marked) {
  return walk_pieces_kernel(bytes, size, step, mark, marked);
}

// Carriage returns do not use up count: with count 2, the bytes a, CR, b, c give 3.
std::size_t find_piece_end(const char* bytes, std::size_t size, std::size_t count) {
  return find_piece_end_kernel(bytes, size, count);
}

}  // namespace navu::wide
