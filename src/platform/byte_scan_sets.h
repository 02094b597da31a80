// SPDX-License-Identifier: MIT
// The scans of byte_scan.h as compiled for one instruction set, as a table
// that byte_scan.cpp chooses from at run time. byte_scan.cpp holds the
// baseline set; byte_scan_wide.cpp is compiled once for AVX2 and once for
// AVX-512 (BW, VL and VBMI: mostly still on 32-byte vectors, the compiler
// then having 32 registers and three-input logic; the headword scan's
// filter on 64, its bytes sorted by table look-ups). Use a set only where
// the processor has its instructions.
#pragma once

#include <cstddef>

#include "platform/byte_scan.h"

namespace navu {

struct ScanSet {
  std::size_t (*find_byte_pair)(const char* bytes, std::size_t count, std::size_t offset_a,
                                unsigned char a, std::size_t offset_b, unsigned char b);
  std::size_t (*find_evidence)(const char* bytes, std::size_t size, const Evidence& evidence);
  std::size_t (*find_marked_unit)(const char* bytes, std::size_t size, const MarkedUnits& units);
  std::size_t (*find_stray_carriage_return)(const char* bytes, std::size_t size);
  std::size_t (*find_joining_carriage_returns)(const char* bytes, std::size_t size, bool reaches_end,
                                               const BytePairs& pairs, std::size_t* checked);
  std::size_t (*count_bytes)(const char* bytes, std::size_t size, unsigned char c);
  std::size_t (*find_mark_and_stray_return)(const char* bytes, std::size_t size, unsigned char mark,
                                            bool* stray);
  std::size_t (*walk_pieces)(const char* bytes, std::size_t size, std::size_t step, int mark,
                             std::size_t* marked, std::size_t* empty, std::size_t* feed);
  std::size_t (*find_piece_end)(const char* bytes, std::size_t size, std::size_t count);
  std::size_t (*find_pair_in_set)(const char* bytes, std::size_t size, const BytePairs& pairs);
};

#if defined(NAVU_WIDE_VECTORS)
const ScanSet& avx2_scans();
const ScanSet& avx512_scans();
#endif

}  // namespace navu
