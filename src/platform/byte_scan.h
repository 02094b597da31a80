// Fast scans over bytes, 32 at a time in vector registers where the
// processor has them: finding the first place where given bytes stand.
#pragma once

#include <cstddef>

namespace navu {

// The first i < count at which bytes[i + offset_a] == a and
// bytes[i + offset_b] == b; `count` if there is none. The caller makes sure
// that those bytes can be read for every i < count.
std::size_t find_byte_pair(const char* bytes, std::size_t count, std::size_t offset_a,
                           unsigned char a, std::size_t offset_b, unsigned char b);

// What find_evidence looks for: single bytes; pairs of adjacent bytes; and
// a byte of one set followed by a byte of another.
constexpr int kMaxEvidence = 12;
struct Evidence {
  int single_count = 0;
  unsigned char singles[kMaxEvidence] = {};
  int pair_count = 0;
  unsigned char pair_first[kMaxEvidence] = {};
  unsigned char pair_second[kMaxEvidence] = {};
  int first_count = 0;  // no sets when 0
  unsigned char firsts[kMaxEvidence] = {};
  int second_count = 0;
  unsigned char seconds[kMaxEvidence] = {};
};

// The first i < size at which bytes[i] is one of the singles, or bytes[i]
// and bytes[i + 1] (with i + 1 < size) are one of the pairs or a first
// followed by a second; `size` if none.
std::size_t find_evidence(const char* bytes, std::size_t size, const Evidence& evidence);

// The first carriage return in the bytes that is not followed by a line
// feed (one in the last byte counts as such), or `size` if there is none.
std::size_t find_stray_carriage_return(const char* bytes, std::size_t size);

}  // namespace navu
