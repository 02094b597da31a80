// SPDX-License-Identifier: MIT
// The vector scans of byte_scan.h, written once over a 32-byte vector
// type. byte_scan.cpp compiles them for the machine's baseline instruction
// set and byte_scan_wide.cpp for AVX2 and for AVX-512; byte_scan.cpp
// chooses at run time (byte_scan_sets.h).
// Everything here has internal linkage and calls no inline function or
// template defined elsewhere, so that the two compilations never mix.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "platform/byte_scan.h"
#include "platform/byte_scan_sets.h"

// The helpers take and return vectors, which would change the calling
// convention between builds with and without AVX; they are always inlined,
// so no such call exists.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace navu {
namespace {

constexpr std::size_t kWidth = 32;
using Bytes = unsigned char __attribute__((vector_size(kWidth)));

[[gnu::always_inline]] inline Bytes load(const char* p) {
  Bytes v;
  std::memcpy(&v, p, kWidth);
  return v;
}

// The long scans ask for the bytes two pages ahead of those they compare:
// the processor's own prefetching stops at the end of each 4 KiB page, and
// without the hint each page's first lines arrive only when the scan
// waits for them; one page ahead, they arrive late at the speed of memory
// (exact on 1 GB 0.97x with two, the kana word 0.93x). A hint never
// faults: one for bytes past the end, or for a page not mapped yet, is
// dropped.
constexpr std::size_t kPrefetchAhead = 8192;
[[gnu::always_inline]] inline void prefetch_ahead(const char* p) { __builtin_prefetch(p + kPrefetchAhead); }

// One bit per byte of a mask whose bytes are all ones or all zeros, the
// first byte in the lowest bit.
[[gnu::always_inline]] inline std::uint32_t mask_bits(Bytes mask) {
#if defined(__AVX2__)
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(reinterpret_cast<__m256i>(mask)));
#elif defined(__SSE2__)
  __m128i low, high;
  std::memcpy(&low, &mask, 16);
  std::memcpy(&high, reinterpret_cast<const char*>(&mask) + 16, 16);
  return static_cast<std::uint32_t>(_mm_movemask_epi8(low)) |
         static_cast<std::uint32_t>(_mm_movemask_epi8(high)) << 16;
#else
  std::uint64_t words[kWidth / 8];
  std::memcpy(words, &mask, kWidth);
  std::uint32_t bits = 0;
  for (std::size_t w = 0; w < kWidth / 8; ++w) {
    std::uint64_t low = words[w] & 0x0101010101010101ULL;
    if constexpr (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) low = __builtin_bswap64(low);
    bits |= static_cast<std::uint32_t>((low * 0x0102040810204080ULL) >> 56) << (8 * w);
  }
  return bits;
#endif
}

[[gnu::always_inline]] inline bool any(Bytes mask) {
#if defined(__AVX2__)
  const __m256i m = reinterpret_cast<__m256i>(mask);
  return _mm256_testz_si256(m, m) == 0;
#else
  return mask_bits(mask) != 0;
#endif
}

#if defined(__AVX2__)
// The bytes of a vector that are in a set of bytes given as two tables of
// 16 entries (BytePairs tells their layout): all ones where a byte is in
// it.
[[gnu::always_inline]] inline __m256i in_set(__m256i v, const unsigned char* low,
                                            const unsigned char* high) {
  const __m256i low_table = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low)));
  const __m256i high_table =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(high)));
  const __m256i bit_table = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128,
                                             1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  // A shuffle gives 0 for an index byte whose top bit is set: each table
  // answers for its half of the bytes.
  const __m256i row = _mm256_or_si256(
      _mm256_shuffle_epi8(low_table, v),
      _mm256_shuffle_epi8(high_table, _mm256_xor_si256(v, _mm256_set1_epi8(-128))));
  const __m256i high_bits = _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(7));
  const __m256i bit = _mm256_shuffle_epi8(bit_table, high_bits);
  return _mm256_cmpeq_epi8(_mm256_and_si256(row, bit), bit);
}
#endif

// Index of the first non-zero byte of a mask known not to be all zero.
[[gnu::always_inline]] inline std::size_t first_set(Bytes mask) {
  return static_cast<std::size_t>(__builtin_ctz(mask_bits(mask)));
}

std::size_t count_bytes_kernel(const char* bytes, std::size_t size, unsigned char c) {
  std::size_t count = 0;
  std::size_t i = 0;
  for (; i + kWidth <= size; i += kWidth) {
    count += static_cast<std::size_t>(__builtin_popcount(mask_bits(reinterpret_cast<Bytes>(load(bytes + i) == c))));
  }
  if (i < size && size >= kWidth) {
    // The last vector overlaps the one before it; only its new bytes count.
    const std::uint32_t tail = mask_bits(reinterpret_cast<Bytes>(load(bytes + size - kWidth) == c));
    return count + static_cast<std::size_t>(__builtin_popcount(tail >> (kWidth - (size - i))));
  }
  for (; i < size; ++i) count += static_cast<unsigned char>(bytes[i]) == c;
  return count;
}

std::size_t find_mark_and_stray_return_kernel(const char* bytes, std::size_t size,
                                              unsigned char mark, bool* stray) {
  Bytes strays = {};
  std::size_t i = 0;
  // Vectors read bytes[i .. i + kWidth], so stop a byte early.
  for (; i + kWidth < size; i += kWidth) {
    prefetch_ahead(bytes + i);
    const Bytes here = load(bytes + i);
    const Bytes marks = reinterpret_cast<Bytes>(here == mark);
    if (any(marks)) break;
    strays |= reinterpret_cast<Bytes>((here == '\r') & (load(bytes + i + 1) != '\n'));
  }
  bool found = any(strays);
  for (; i < size; ++i) {
    if (static_cast<unsigned char>(bytes[i]) == mark) break;
    found |= bytes[i] == '\r' && (i + 1 == size || bytes[i + 1] != '\n');
  }
  *stray = found;
  return i;
}

std::size_t find_piece_end_kernel(const char* bytes, std::size_t size, std::size_t count) {
  std::size_t i = 0;
  std::size_t taken = 0;  // bytes other than carriage returns before bytes[i]
  for (; i + kWidth <= size; i += kWidth) {
    const Bytes v = load(bytes + i);
    const std::uint32_t text = ~mask_bits(reinterpret_cast<Bytes>(v == '\r'));
    const std::uint32_t feeds = mask_bits(reinterpret_cast<Bytes>(v == '\n'));
    if (feeds != 0) {
      const unsigned at = static_cast<unsigned>(__builtin_ctz(feeds));
      const std::size_t before = static_cast<std::size_t>(__builtin_popcount(text & ((1u << at) - 1)));
      if (taken + before < count) return i + at + 1;  // the line feed is within the count
    }
    const std::size_t n = static_cast<std::size_t>(__builtin_popcount(text));
    if (taken + n >= count) {
      // The count-th text byte is in this chunk.
      std::uint32_t rest = text;
      for (std::size_t k = count - taken; k > 1; --k) rest &= rest - 1;
      return i + static_cast<std::size_t>(__builtin_ctz(rest)) + 1;
    }
    taken += n;
  }
  for (; i < size; ++i) {
    if (bytes[i] == '\r') continue;
    ++taken;
    if (bytes[i] == '\n' || taken == count) return i + 1;
  }
  return 0;
}

// The carriage returns and the line feeds among the 64 bytes at p, one bit
// a byte, the first byte in the lowest bit.
[[gnu::always_inline]] inline void returns_and_feeds(const char* p, std::uint64_t* returns,
                                                     std::uint64_t* feeds) {
#if defined(__AVX512BW__)
  const __m512i v = _mm512_loadu_si512(p);
  *returns = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\r'));
  *feeds = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n'));
#else
  const Bytes low = load(p), high = load(p + kWidth);
  *returns = mask_bits(reinterpret_cast<Bytes>(low == '\r')) |
             static_cast<std::uint64_t>(mask_bits(reinterpret_cast<Bytes>(high == '\r'))) << 32;
  *feeds = mask_bits(reinterpret_cast<Bytes>(low == '\n')) |
           static_cast<std::uint64_t>(mask_bits(reinterpret_cast<Bytes>(high == '\n'))) << 32;
#endif
}

// The place of the k-th set bit of x (from k = 1), which has k or more.
[[gnu::always_inline]] inline int nth_set_bit(std::uint64_t x, std::size_t k) {
#if defined(__BMI2__)
  return __builtin_ctzll(_pdep_u64(std::uint64_t{1} << (k - 1), x));
#else
  int at = 0;
  for (int width = 32; width > 0; width /= 2) {
    const std::size_t low = static_cast<std::size_t>(__builtin_popcountll(x & ((std::uint64_t{1} << width) - 1)));
    const bool above = k > low;
    k -= above ? low : 0;
    x >>= above ? width : 0;
    at += above ? width : 0;
  }
  return at;
#endif
}

std::size_t walk_pieces_kernel(const char* bytes, std::size_t size, std::size_t step, int mark,
                               std::size_t* marked, std::size_t* empty, std::size_t* feed) {
  *marked = SIZE_MAX;
  *empty = SIZE_MAX;
  *feed = SIZE_MAX;
  bool fed = false;
  // Whether the piece that begins at `start` has `mark`, or a NUL, for its
  // first byte that is no carriage return. (A line feed found later is no
  // such byte: what it reads behind one is never either.)
  auto note = [&](std::size_t start) {
    std::size_t at = start;
    while (at < size && bytes[at] == '\r') ++at;
    if (at == size) return;
    if (static_cast<unsigned char>(bytes[at]) == mark) *marked = start;
    if (bytes[at] == '\0' && *empty == SIZE_MAX) *empty = at;
  };
  note(0);
  // One pass, 64 bytes a step: the bytes that are no carriage return are
  // counted, and where the count reaches `step` a piece ends behind that
  // byte. The first line feed ends the walk: the bytes before it are
  // walked.
  std::size_t start = 0;  // the piece being walked
  std::size_t taken = 0;  // its bytes before bytes[i] that are no return
  std::size_t i = 0;
  for (; i + 64 <= size; i += 64) {
    std::uint64_t returns, feeds;
    returns_and_feeds(bytes + i, &returns, &feeds);
    std::uint64_t text = ~returns;
    if (feeds != 0) {
      const int at = __builtin_ctzll(feeds);
      size = i + static_cast<std::size_t>(at);
      *feed = size;
      fed = true;
      text &= (std::uint64_t{1} << at) - 1;
    }
    for (std::size_t n = static_cast<std::size_t>(__builtin_popcountll(text)); taken + n >= step;) {
      // The piece ends behind the (step - taken)-th of them.
      const int at = nth_set_bit(text, step - taken);
      start = i + static_cast<std::size_t>(at) + 1;
      note(start);
      text &= ~((std::uint64_t{2} << at) - 1);  // at 63: all bits go
      n = static_cast<std::size_t>(__builtin_popcountll(text));
      taken = 0;
    }
    taken += static_cast<std::size_t>(__builtin_popcountll(text));
    if (fed) return start;
  }
  for (; i < size; ++i) {
    if (bytes[i] == '\n') {
      *feed = i;
      return start;
    }
    if (bytes[i] == '\r') continue;
    if (++taken == step) {
      start = i + 1;
      taken = 0;
      note(start);
    }
  }
  return start;
}

std::size_t find_joining_kernel(const char* bytes, std::size_t size,
                                                          bool reaches_end, const BytePairs& pairs,
                                                          std::size_t* checked) {
  // Each carriage return not followed by a line feed, the first of its run,
  // against the bytes around the run; a join is told by the byte before
  // the run.
  auto joins = [&](std::size_t cr) {
    if (cr == 0 || bytes[cr - 1] == '\r') return 0;  // nothing before it, or inside a run
    const unsigned char before = static_cast<unsigned char>(bytes[cr - 1]);
    if (!pairs.first[before]) return 0;
    std::size_t after = cr + 1;
    while (after < size && bytes[after] == '\r') ++after;
    if (after == size) return reaches_end ? 0 : -1;
    // As BytePairs::has, spelled out: no inline function is shared with the
    // other compilation.
    const unsigned char next = static_cast<unsigned char>(bytes[after]);
    return (pairs.bits[before][next >> 6] >> (next & 63)) & 1 ? 1 : 0;
  };
  std::size_t i = 1;  // a carriage return in the first byte has nothing before it
  for (; i + kWidth < size; i += kWidth) {
    Bytes mask = reinterpret_cast<Bytes>((load(bytes + i) == '\r') & (load(bytes + i + 1) != '\n'));
    if (!any(mask)) continue;
#if defined(__AVX2__)
    // Only a run followed by a byte that ends a pair can join one (a
    // longer run is looked at whole); the byte before it is looked at
    // one by one.
    const __m256i next = reinterpret_cast<__m256i>(load(bytes + i + 1));
    const __m256i after = _mm256_or_si256(in_set(next, pairs.second_low, pairs.second_high),
                                          _mm256_cmpeq_epi8(next, _mm256_set1_epi8('\r')));
    mask &= reinterpret_cast<Bytes>(after);
    if (!any(mask)) continue;
#endif
    std::uint32_t stray = mask_bits(mask);
    while (stray != 0) {
      const std::size_t cr = i + static_cast<std::size_t>(__builtin_ctz(stray));
      stray &= stray - 1;
      const int verdict = joins(cr);
      if (verdict != 0) {
        *checked = cr - 1;
        return verdict > 0 ? cr - 1 : size;
      }
    }
  }
  for (; i < size; ++i) {
    if (bytes[i] != '\r' || (i + 1 < size && bytes[i + 1] == '\n')) continue;
    const int verdict = joins(i);
    if (verdict != 0) {
      *checked = i - 1;
      return verdict > 0 ? i - 1 : size;
    }
  }
  // A last byte that begins a pair may yet be followed by a run.
  const bool open = !reaches_end && size > 0 && pairs.first[static_cast<unsigned char>(bytes[size - 1])];
  *checked = open ? size - 1 : size;
  return size;
}

#if defined(__AVX2__)
// A set of bytes as at most two compares of (v | fold) == value, where it
// can be held so: an ASCII letter in both its cases is one compare, any
// other byte one of its own. Cheaper than in_set's tables for the few
// bytes a fuzzy word's letters bring.
struct FoldedSet {
  int count = 0;     // compares; more than 2: does not fit
  unsigned char fold[2] = {}, value[2] = {};
  unsigned char seen[32] = {};  // the bytes added, as bits
  bool has(unsigned char b) const { return (seen[b >> 3] >> (b & 7)) & 1; }

  void add(unsigned char b) {
    if (has(b)) return;
    seen[b >> 3] = static_cast<unsigned char>(seen[b >> 3] | 1u << (b & 7));
    const bool letter = (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
    if (letter && has(static_cast<unsigned char>(b ^ 0x20))) {
      // Its other case has a compare of its own: that one now takes both.
      for (int k = 0; k < count && k < 2; ++k) {
        if (fold[k] == 0 && value[k] == (b ^ 0x20)) {
          fold[k] = 0x20;
          value[k] = static_cast<unsigned char>(b | 0x20);
          return;
        }
      }
    }
    if (count < 2) {
      fold[count] = 0;
      value[count] = b;
    }
    ++count;
  }
  bool fits() const { return count <= 2; }
  // All ones where a byte of v is in the set (which fits).
  [[gnu::always_inline]] __m256i test(__m256i v) const {
    if (count == 0) return _mm256_setzero_si256();
    __m256i in = _mm256_cmpeq_epi8(_mm256_or_si256(v, _mm256_set1_epi8(static_cast<char>(fold[0]))),
                                   _mm256_set1_epi8(static_cast<char>(value[0])));
    if (count == 2) {
      in = _mm256_or_si256(in, _mm256_cmpeq_epi8(_mm256_or_si256(v, _mm256_set1_epi8(static_cast<char>(fold[1]))),
                                                 _mm256_set1_epi8(static_cast<char>(value[1]))));
    }
    return in;
  }
};

// Units of two bytes as one compare of their first byte and at most two
// of their second, where they share their first byte and have no more
// than two second bytes among them.
struct SharedLead {
  int units = 0;
  int trails = 0;  // distinct second bytes; more than 2: does not fit
  bool shared = true;
  unsigned char lead = 0, trail[2] = {};

  void add(unsigned char first, unsigned char second) {
    if (units++ == 0) lead = first;
    shared = shared && first == lead;
    if (trails == 0 || (second != trail[0] && (trails == 1 || second != trail[1]))) {
      if (trails < 2) trail[trails] = second;
      ++trails;
    }
  }
  bool fits() const { return shared && trails <= 2; }
  // All ones where `first` holds the first byte and `second` one of the
  // second bytes (for units that fit).
  [[gnu::always_inline]] __m256i test(__m256i first, __m256i second) const {
    const __m256i t0 = _mm256_set1_epi8(static_cast<char>(trail[0]));
    const __m256i t1 = _mm256_set1_epi8(static_cast<char>(trails > 1 ? trail[1] : trail[0]));
    return _mm256_and_si256(_mm256_cmpeq_epi8(first, _mm256_set1_epi8(static_cast<char>(lead))),
                            _mm256_or_si256(_mm256_cmpeq_epi8(second, t0), _mm256_cmpeq_epi8(second, t1)));
  }
};
#endif

std::size_t find_pair_in_set_kernel(const char* bytes, std::size_t size, const BytePairs& pairs) {
  // As BytePairs::has, spelled out: no inline function is shared with the
  // other compilation.
  auto is_pair = [&](std::size_t j) {
    const unsigned char a = static_cast<unsigned char>(bytes[j]);
    const unsigned char b = static_cast<unsigned char>(bytes[j + 1]);
    return ((pairs.bits[a][b >> 6] >> (b & 63)) & 1) != 0;
  };
  std::size_t i = 0;
#if defined(__AVX2__)
  // The first and the second byte each against its set, by table look-ups;
  // each place both let through against the pairs themselves.
  for (; i + kWidth + 1 <= size; i += kWidth) {
    prefetch_ahead(bytes + i);
    const __m256i here = reinterpret_cast<__m256i>(load(bytes + i));
    const __m256i next = reinterpret_cast<__m256i>(load(bytes + i + 1));
    std::uint32_t places = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(in_set(here, pairs.first_low, pairs.first_high),
                         in_set(next, pairs.second_low, pairs.second_high))));
    while (places != 0) {
      const std::size_t j = i + static_cast<std::size_t>(__builtin_ctz(places));
      if (is_pair(j)) return j;
      places &= places - 1;
    }
  }
#endif
  for (; i + 1 < size; ++i) {
    if (pairs.first[static_cast<unsigned char>(bytes[i])] && is_pair(i)) return i;
  }
  return size;
}

std::size_t find_byte_pair_kernel(const char* bytes, std::size_t count,
                                                 std::size_t offset_a, unsigned char a,
                                                 std::size_t offset_b, unsigned char b) {
  std::size_t i = 0;
  for (; i + kWidth <= count; i += kWidth) {
    prefetch_ahead(bytes + i);
    Bytes mask = reinterpret_cast<Bytes>((load(bytes + i + offset_a) == a) &
                                         (load(bytes + i + offset_b) == b));
    if (any(mask)) return i + first_set(mask);
  }
  for (; i < count; ++i) {
    if (static_cast<unsigned char>(bytes[i + offset_a]) == a &&
        static_cast<unsigned char>(bytes[i + offset_b]) == b) {
      return i;
    }
  }
  return count;
}

std::size_t find_evidence_kernel(const char* bytes, std::size_t size,
                                                const Evidence& e) {
  // Whether evidence begins at bytes[j], with j + 1 < size or the single
  // bytes alone.
  auto holds_at = [&](std::size_t j) {
    const unsigned char c = static_cast<unsigned char>(bytes[j]);
    for (int k = 0; k < e.single_count; ++k) {
      if (c == e.singles[k]) return true;
    }
    if (j + 1 >= size) return false;
    const unsigned char d = static_cast<unsigned char>(bytes[j + 1]);
    for (int k = 0; k < e.pair_count; ++k) {
      if (c == e.pair_first[k] && d == e.pair_second[k]) return true;
    }
    bool first = false, second = false;
    for (int k = 0; k < e.first_count; ++k) first |= c == e.firsts[k];
    for (int k = 0; k < e.second_count; ++k) second |= d == e.seconds[k];
    if (first && second) return true;
    // A unit of unit_first at j, a unit of unit_second behind it.
    auto unit_at = [&](const UnitChoice& u, std::size_t at, int k) {
      const std::size_t width = u.wide[k] ? 2 : 1;
      return at + width <= size && static_cast<unsigned char>(bytes[at]) == u.first[k] &&
             (!u.wide[k] || static_cast<unsigned char>(bytes[at + 1]) == u.second[k]);
    };
    for (int k = 0; k < e.unit_first.count; ++k) {
      if (!unit_at(e.unit_first, j, k)) continue;
      const std::size_t next = j + (e.unit_first.wide[k] ? 2 : 1);
      for (int m = 0; m < e.unit_second.count; ++m) {
        if (unit_at(e.unit_second, next, m)) return true;
      }
    }
    return false;
  };
  std::size_t i = 0;
  if (e.pair_count == 1 && e.single_count == 0 && e.first_count == 0 && e.unit_first.count == 0) {
    // One pair of bytes alone, as a kana or kanji word's evidence mostly
    // is: compared as it is, two vectors at a time. Vectors read
    // bytes[i .. i + 2 * kWidth], so stop a byte early.
    const Bytes a = Bytes{} + e.pair_first[0];
    const Bytes b = Bytes{} + e.pair_second[0];
    for (; i + 2 * kWidth < size; i += 2 * kWidth) {
      prefetch_ahead(bytes + i);
      const Bytes low = reinterpret_cast<Bytes>((load(bytes + i) == a) & (load(bytes + i + 1) == b));
      const Bytes high =
          reinterpret_cast<Bytes>((load(bytes + i + kWidth) == a) & (load(bytes + i + kWidth + 1) == b));
      if (!any(low | high)) continue;
      return any(low) ? i + first_set(low) : i + kWidth + first_set(high);
    }
  }
#if defined(__AVX2__)
  // The pairs and sets as one set of first bytes and one of second bytes,
  // each looked up in a vector at once: where both hold, evidence may
  // begin, and those places are checked one by one.
  unsigned char first_low[16] = {}, first_high[16] = {};
  unsigned char second_low[16] = {}, second_high[16] = {};
  // The same sets as few compares where they can be (see FoldedSet).
  FoldedSet first_set_terms, second_set_terms;
  auto note = [](unsigned char byte, unsigned char* low, unsigned char* high) {
    unsigned char* table = byte < 0x80 ? low : high;
    table[byte & 15] = static_cast<unsigned char>(table[byte & 15] | 1u << ((byte >> 4) & 7));
  };
  auto note_first = [&](unsigned char byte) {
    note(byte, first_low, first_high);
    first_set_terms.add(byte);
  };
  auto note_second = [&](unsigned char byte) {
    note(byte, second_low, second_high);
    second_set_terms.add(byte);
  };
  for (int k = 0; k < e.pair_count; ++k) {
    note_first(e.pair_first[k]);
    note_second(e.pair_second[k]);
  }
  for (int k = 0; k < e.first_count && e.second_count > 0; ++k) note_first(e.firsts[k]);
  for (int k = 0; k < e.second_count && e.first_count > 0; ++k) note_second(e.seconds[k]);
  // A unit pair by its first unit's two bytes (compared as they are), or
  // its one byte and the second unit's first.
  int wide_count = 0;
  __m256i wide_first[kMaxEvidence], wide_second[kMaxEvidence];
  // The first units of two bytes, compared as one first byte and two
  // second bytes where they fit.
  SharedLead wide_units;
  for (int k = 0; k < e.unit_first.count && e.unit_second.count > 0; ++k) {
    if (e.unit_first.wide[k]) {
      wide_units.add(e.unit_first.first[k], e.unit_first.second[k]);
      wide_first[wide_count] = _mm256_set1_epi8(static_cast<char>(e.unit_first.first[k]));
      wide_second[wide_count++] = _mm256_set1_epi8(static_cast<char>(e.unit_first.second[k]));
      continue;
    }
    note_first(e.unit_first.first[k]);
    for (int m = 0; m < e.unit_second.count; ++m) note_second(e.unit_second.first[m]);
  }
  const bool wide_fit = wide_count == 0 || wide_units.fits();
  // A unit pair alone, whose second units of two bytes fit a SharedLead: a
  // first unit of one byte is then looked for followed by a second unit of
  // one byte, or by that first byte and one of those second bytes, three
  // bytes compared at once (a letter followed by any two-byte character
  // would pass two).
  FoldedSet second_narrow;
  SharedLead second_wide;
  const bool unit_pair_alone = e.single_count == 0 && e.pair_count == 0 && e.first_count == 0;
  for (int m = 0; m < e.unit_second.count && unit_pair_alone; ++m) {
    if (e.unit_second.wide[m]) {
      second_wide.add(e.unit_second.first[m], e.unit_second.second[m]);
    } else {
      second_narrow.add(e.unit_second.first[m]);
    }
  }
  const bool three = unit_pair_alone && second_wide.units > 0 && second_wide.fits() &&
                     second_narrow.fits() && first_set_terms.fits() && wide_fit;
  // The first place of a vector's mask, from bytes[at] on, where evidence
  // holds; `size` if none.
  auto first_holding = [&](__m256i maybe, std::size_t at) {
    std::uint32_t places = static_cast<std::uint32_t>(_mm256_movemask_epi8(maybe));
    while (places != 0) {
      const std::size_t j = at + static_cast<std::size_t>(__builtin_ctz(places));
      places &= places - 1;
      if (holds_at(j)) return j;
    }
    return size;
  };
  if (three || (e.single_count == 0 && first_set_terms.fits() && second_set_terms.fits() && wide_fit)) {
    // Few compares in all: a fuzzy word's unit pair of letters, say, with
    // a third byte where `three` says.
    // Vectors read bytes[i .. i + kWidth] (and with three bytes, one more),
    // so stop a byte (two bytes) early.
    const std::size_t end = three ? (size > 0 ? size - 1 : 0) : size;
    for (; i + kWidth < end; i += kWidth) {
      prefetch_ahead(bytes + i);
      const __m256i here = reinterpret_cast<__m256i>(load(bytes + i));
      const __m256i next = reinterpret_cast<__m256i>(load(bytes + i + 1));
      const __m256i second_unit =
          three ? _mm256_or_si256(second_narrow.test(next),
                                  second_wide.test(next, reinterpret_cast<__m256i>(load(bytes + i + 2))))
                : second_set_terms.test(next);
      __m256i maybe = _mm256_and_si256(first_set_terms.test(here), second_unit);
      if (wide_count > 0) maybe = _mm256_or_si256(maybe, wide_units.test(here, next));
      if (const std::size_t j = first_holding(maybe, i); j != size) return j;
    }
  }
  for (; i + kWidth < size; i += kWidth) {
    prefetch_ahead(bytes + i);
    const __m256i here = reinterpret_cast<__m256i>(load(bytes + i));
    const __m256i next = reinterpret_cast<__m256i>(load(bytes + i + 1));
    __m256i maybe = _mm256_and_si256(in_set(here, first_low, first_high),
                                     in_set(next, second_low, second_high));
    for (int k = 0; k < e.single_count; ++k) {
      maybe = _mm256_or_si256(maybe, _mm256_cmpeq_epi8(here, _mm256_set1_epi8(static_cast<char>(e.singles[k]))));
    }
    for (int k = 0; k < wide_count; ++k) {
      maybe = _mm256_or_si256(maybe, _mm256_and_si256(_mm256_cmpeq_epi8(here, wide_first[k]),
                                                      _mm256_cmpeq_epi8(next, wide_second[k])));
    }
    if (const std::size_t j = first_holding(maybe, i); j != size) return j;
  }
#endif
  // Vectors read bytes[i + 1 .. i + kWidth], so stop a byte early.
  for (; i + kWidth < size; i += kWidth) {
    prefetch_ahead(bytes + i);
    Bytes here = load(bytes + i);
    Bytes next = load(bytes + i + 1);
    Bytes mask = {};
    for (int k = 0; k < e.single_count; ++k) mask |= reinterpret_cast<Bytes>(here == e.singles[k]);
    for (int k = 0; k < e.pair_count; ++k) {
      mask |= reinterpret_cast<Bytes>((here == e.pair_first[k]) & (next == e.pair_second[k]));
    }
    if (e.first_count > 0) {
      Bytes first = {}, second = {};
      for (int k = 0; k < e.first_count; ++k) first |= reinterpret_cast<Bytes>(here == e.firsts[k]);
      for (int k = 0; k < e.second_count; ++k) second |= reinterpret_cast<Bytes>(next == e.seconds[k]);
      mask |= first & second;
    }
    if (e.unit_first.count > 0 && e.unit_second.count > 0) {
      // Where a unit pair may begin, checked one place at a time.
      Bytes maybe = {};
      for (int k = 0; k < e.unit_first.count; ++k) maybe |= reinterpret_cast<Bytes>(here == e.unit_first.first[k]);
      std::uint32_t places = any(maybe) ? mask_bits(maybe) : 0;
      if (any(mask)) places &= (1u << first_set(mask)) - 1;  // only before the first other find
      while (places != 0) {
        const std::size_t j = i + static_cast<std::size_t>(__builtin_ctz(places));
        places &= places - 1;
        if (holds_at(j)) return j;
      }
    }
    if (any(mask)) return i + first_set(mask);
  }
  for (; i < size; ++i) {
    if (holds_at(i)) return i;
  }
  return size;
}

// Where a unit of the choice begins at each byte of `here` (with the byte
// after it in `next`): all ones, split by the unit's width.
// *leads: where the first byte of a unit of two bytes stands, whatever
// follows it (when asked for).
[[gnu::always_inline]] inline void units_at(const UnitChoice& c, Bytes here, Bytes next,
                                            Bytes* narrow, Bytes* wide, Bytes* leads = nullptr) {
  *narrow = Bytes{};
  *wide = Bytes{};
  if (leads != nullptr) *leads = Bytes{};
  for (int k = 0; k < c.count; ++k) {
    const Bytes first = reinterpret_cast<Bytes>(here == c.first[k]);
    if (c.wide[k]) {
      *wide |= first & reinterpret_cast<Bytes>(next == c.second[k]);
      if (leads != nullptr) *leads |= first;
    } else {
      *narrow |= first;
    }
  }
}

// The same for one place: whether a unit of the choice of `width` bytes
// begins at bytes[0], within `size` bytes.
[[gnu::always_inline]] inline bool unit_at(const UnitChoice& c, const char* bytes,
                                           std::size_t size, std::size_t width) {
  for (int k = 0; k < c.count; ++k) {
    if ((c.wide[k] ? 2u : 1u) != width || size < width) continue;
    if (static_cast<unsigned char>(bytes[0]) != c.first[k]) continue;
    if (!c.wide[k] || static_cast<unsigned char>(bytes[1]) == c.second[k]) return true;
  }
  return false;
}

// Where the mark stands in the vector at bytes[at], whether a unit of the
// choice (and then a next unit) follows it.
[[gnu::always_inline]] inline Bytes marked_units(const char* bytes, std::size_t at, Bytes mark,
                                                 const MarkedUnits& u) {
  const Bytes b1 = load(bytes + at + 1);
  const Bytes b2 = load(bytes + at + 2);
  Bytes narrow, wide, leads;
  units_at(u.units, b1, b2, &narrow, &wide, &leads);
  if (u.next.count == 0 && !u.stray_returns) return mark & (narrow | wide);
  const Bytes b3 = load(bytes + at + 3);
  const Bytes b4 = load(bytes + at + 4);
  Bytes found = narrow | wide;
  if (u.next.count != 0) {
    Bytes narrow2, wide2, narrow3, wide3;
    units_at(u.next, b2, b3, &narrow2, &wide2);
    units_at(u.next, b3, b4, &narrow3, &wide3);
    found = (narrow & (narrow2 | wide2)) | (wide & (narrow3 | wide3));
  }
  if (u.stray_returns) {
    const Bytes b5 = load(bytes + at + 5);
    // They count behind a carriage return, a unit of one byte, or the
    // first byte of a unit of two followed by its second or a carriage
    // return: behind any other byte, no unit can begin.
    const Bytes opens =
        narrow | wide | reinterpret_cast<Bytes>(b1 == '\r') | (leads & reinterpret_cast<Bytes>(b2 == '\r'));
    found |= opens & reinterpret_cast<Bytes>(((b1 == '\r') & (b2 != '\n')) | ((b2 == '\r') & (b3 != '\n')) |
                                             ((b3 == '\r') & (b4 != '\n')) | ((b4 == '\r') & (b5 != '\n')));
  }
  return mark & found;
}

#if defined(__AVX512VBMI__)
// The filter of marked_unit_loop's 64-byte loop: two tables of slots
// indexed by a byte's low seven bits. The byte behind the mark fits where
// its slot in `alone` holds it: a unit of one byte, or a carriage return
// (counted as said). Or it fits where the slot of the byte after it in
// `leads` holds it: the first byte of a unit of two, before its second
// byte or a carriage return. A slot of `alone` that nothing fits holds a
// byte of another slot, one of `leads` a NUL (so "#" and a NUL pass at
// times). Where two units' second bytes need one slot of `leads` for
// different first bytes, those go in `alone`, whatever follows them; where
// two bytes need one slot of `alone`, there is no filter (false).
bool fill_filter_tables(const MarkedUnits& u, unsigned char* alone, unsigned char* leads) {
  for (int k = 0; k < 128; ++k) alone[k] = static_cast<unsigned char>(k ^ 1);
  std::memset(leads, 0, 128);
  bool filter = true, by_leads = true;
  auto lead = [&](unsigned char second, unsigned char first) {
    unsigned char& slot = leads[second & 127];
    by_leads = by_leads && (slot == 0 || slot == first);
    slot = first;
  };
  auto alone_fits = [&](unsigned char b) {
    unsigned char& slot = alone[b & 127];
    filter = filter && (slot == b || ((slot ^ b) & 127) != 0);
    slot = b;
  };
  for (int k = 0; k < u.units.count; ++k) {
    if (!u.units.wide[k]) continue;
    lead(u.units.second[k], u.units.first[k]);
    if (u.stray_returns) lead('\r', u.units.first[k]);
  }
  if (!by_leads) std::memset(leads, 0, 128);
  for (int k = 0; k < u.units.count; ++k) {
    if (!u.units.wide[k] || !by_leads) alone_fits(u.units.first[k]);
  }
  if (u.stray_returns) alone_fits('\r');
  return filter;
}

// That filter for 64 bytes at a time: given them from an aligned load and
// the 64 behind them, where the mark stands followed by a byte that the
// tables let through, or (with `stop`) the stop byte stands.
struct MarkFilter {
  __m512i alone_low, alone_high, leads_low, leads_high, mark, stop, one_on, two_on;

  MarkFilter(const MarkedUnits& u, const unsigned char* alone, const unsigned char* leads) {
    alone_low = _mm512_load_si512(alone);
    alone_high = _mm512_load_si512(alone + 64);
    leads_low = _mm512_load_si512(leads);
    leads_high = _mm512_load_si512(leads + 64);
    mark = _mm512_set1_epi8(static_cast<char>(u.mark));
    stop = _mm512_set1_epi8(static_cast<char>(u.stop));
    // The bytes one and two on, taken by permutes from the two loads.
    alignas(64) unsigned char shift[128];
    for (int k = 0; k < 128; ++k) shift[k] = static_cast<unsigned char>(k % 64 + 1 + k / 64);
    one_on = _mm512_load_si512(shift);
    two_on = _mm512_load_si512(shift + 64);
  }

  template <bool Stop>
  [[gnu::always_inline]] __mmask64 hits(__m512i here, __m512i ahead) const {
    const __m512i next = _mm512_permutex2var_epi8(here, one_on, ahead);
    const __m512i after_next = _mm512_permutex2var_epi8(here, two_on, ahead);
    const __mmask64 marks = _mm512_cmpeq_epi8_mask(here, mark);
    __mmask64 hit =
        _mm512_mask_cmpeq_epi8_mask(marks, _mm512_permutex2var_epi8(alone_low, next, alone_high), next) |
        _mm512_mask_cmpeq_epi8_mask(marks, _mm512_permutex2var_epi8(leads_low, after_next, leads_high), next);
    if constexpr (Stop) hit |= _mm512_cmpeq_epi8_mask(here, stop);
    return hit;
  }
};
#endif

// The vector loop of find_marked_unit_kernel, for N bytes that may stand
// right behind the mark (a shorter list filled up with repeats), so that
// their compares unroll. Returns the place found, or `size` when the loop
// ends, at *at, without one.
// With `Stop`, the stop byte is compared in the same pass. With `Common`,
// the steps are compared a chunk at a time (see MarkedUnits::common).
template <int N, bool Stop, bool Common>
std::size_t marked_unit_loop(const char* bytes, std::size_t size, const MarkedUnits& u,
                             const unsigned char* after, std::size_t* at) {
  Bytes fit[N];
  for (int k = 0; k < N; ++k) fit[k] = Bytes{} + after[k];
  const Bytes mark = Bytes{} + u.mark;
  const Bytes stop = Bytes{} + static_cast<unsigned char>(u.stop);
  // The mark and the byte behind it, compared in one pass: only where both
  // fit are the units looked at. *stops: where the stop byte stands.
  auto marked_pairs = [&](std::size_t p, Bytes* stops) {
    const Bytes here = load(bytes + p);
    const Bytes next = load(bytes + p + 1);
    Bytes fits = reinterpret_cast<Bytes>(next == fit[0]);
    for (int k = 1; k < N; ++k) fits |= reinterpret_cast<Bytes>(next == fit[k]);
    if constexpr (Stop) *stops = reinterpret_cast<Bytes>(here == stop);
    return reinterpret_cast<Bytes>(here == mark) & fits;
  };
  // Vectors read bytes[i .. i + 2 * kWidth + 4], so stop five bytes early;
  // two vectors at a time, as the pairs are rare.
  constexpr std::size_t kStep = 2 * kWidth;
  std::size_t i = 0;
  if constexpr (!Common) {
    // The step of 2 * kWidth bytes at p: the place found in it, or `size`.
    auto step = [&](std::size_t p) -> std::size_t {
      Bytes stop_low = {}, stop_high = {};
      const Bytes low = marked_pairs(p, &stop_low);
      const Bytes high = marked_pairs(p + kWidth, &stop_high);
      if (!any(low | high | stop_low | stop_high)) return size;
      if (any(low | stop_low)) {
        const Bytes mask = (any(low) ? marked_units(bytes, p, low, u) : Bytes{}) | stop_low;
        if (any(mask)) return p + first_set(mask);
      }
      if (any(high | stop_high)) {
        const Bytes mask = (any(high) ? marked_units(bytes, p + kWidth, high, u) : Bytes{}) | stop_high;
        if (any(mask)) return p + kWidth + first_set(mask);
      }
      return size;
    };
#if defined(__AVX512VBMI__)
    // With AVX-512 VBMI, 64 bytes a step are filtered first, in about half
    // the instructions: one load, aligned, the bytes one and two on taken
    // from it and the next 64 by a permute (a load one byte on would split
    // a cache line each time), and the two bytes behind the mark held
    // against all the units by two tables (fill_filter_tables), a look-up
    // each however many units there are. Only a step the filter lets
    // through is looked at as above; so is the first, which covers the
    // bytes up to the first 64-byte boundary.
    alignas(64) unsigned char alone[128], leads[128];
    if (const std::size_t head = (0 - reinterpret_cast<std::uintptr_t>(bytes)) % 64;
        head + 128 <= size && fill_filter_tables(u, alone, leads)) {
      const MarkFilter filter(u, alone, leads);
      if (const std::size_t j = step(0); j != size) return j;
      i = head;
      __m512i here = _mm512_load_si512(bytes + i);
      for (; i + 128 <= size; i += 64) {
        prefetch_ahead(bytes + i);
        const __m512i ahead = _mm512_load_si512(bytes + i + 64);
        if (filter.hits<Stop>(here, ahead) != 0) {
          if (const std::size_t j = step(i); j != size) return j;
        }
        here = ahead;
      }
    }
#endif
    for (; i + kStep + 5 <= size; i += kStep) {
      prefetch_ahead(bytes + i);
      if (const std::size_t j = step(i); j != size) return j;
    }
  } else {
    // A chunk of steps is compared first, each step's verdict stored at a
    // place of its own; the steps that hold a pair or the stop are then
    // gathered without a branch and looked at in order. So no branch
    // depends on where the pairs stand.
    constexpr std::size_t kChunkSteps = 64;
    unsigned char hit[kChunkSteps];
    std::size_t noted[kChunkSteps];
    // The precise look at the step at p: the place found in it, or `size`.
    auto look = [&](std::size_t p) -> std::size_t {
      Bytes stop_low = {}, stop_high = {};
      const Bytes low = marked_pairs(p, &stop_low);
      const Bytes high = marked_pairs(p + kWidth, &stop_high);
      // Both halves looked at, whichever holds the pair: which one does
      // is as random as where the pairs stand.
      const std::uint64_t found =
          mask_bits(marked_units(bytes, p, low, u) | stop_low) |
          static_cast<std::uint64_t>(mask_bits(marked_units(bytes, p + kWidth, high, u) | stop_high)) << 32;
      return found != 0 ? p + static_cast<std::size_t>(__builtin_ctzll(found)) : size;
    };
#if defined(__AVX512VBMI__)
    // With AVX-512 VBMI, the first compare is that of the 64-byte loop
    // above, and each place it lets through is then held against the same
    // tables, and against the same kind for the next unit (or for a stray
    // carriage return among the four bytes behind the mark), one place at a
    // time: where every headword begins with the first unit, the next one
    // tells them apart, and the look at a whole step, a unit at a time,
    // costs several times more. Where the mark stands not much more often
    // than the first compare lets it through (MarkedUnits::marks_alone),
    // that compare looks for the mark alone: a step then costs one load and
    // one compare, as memchr's do.
    alignas(64) unsigned char alone[128], leads[128], alone_next[128], leads_next[128];
    MarkedUnits next_units;
    next_units.units = u.next;
    // Whether the bytes at `at` may hold a place found: one-sided, as the
    // tables are (a slot is held by the low seven bits of a byte).
    const bool by_next = u.next.count != 0, strays = u.stray_returns;
    const int stop_byte = Stop ? u.stop : -1;
    auto may_hold = [&](const unsigned char* at) {
      auto fits = [](const unsigned char* one, const unsigned char* two, const unsigned char* here) {
        return (one[here[0] & 127] == here[0]) | (two[here[1] & 127] == here[0]);
      };
      bool found = fits(alone, leads, at + 1);
      // Behind a unit of one byte or of two: a slot of `alone` may hold
      // either.
      if (by_next) found &= fits(alone_next, leads_next, at + 2) | fits(alone_next, leads_next, at + 3);
      if (strays) {
        // Any carriage return among the four bytes (a zero byte of the
        // word xor returns; a false one stands only above a true one).
        std::uint32_t four;
        std::memcpy(&four, at + 1, 4);
        const std::uint32_t x = four ^ 0x0D0D0D0Du;
        found |= ((x - 0x01010101u) & ~x & 0x80808080u) != 0;
      }
      if constexpr (Stop) found |= at[0] == stop_byte;
      return found;
    };
    // The first compare, one aligned load a step; the first step, looked at
    // on its own, covers the bytes up to the first 64-byte boundary. The
    // tables are filled only where that loop runs.
    if (const std::size_t head = (0 - reinterpret_cast<std::uintptr_t>(bytes)) % 64;
        head + 2 * kStep <= size && fill_filter_tables(u, alone, leads) &&
        (!by_next || fill_filter_tables(next_units, alone_next, leads_next))) {
      if (const std::size_t j = look(0); j != size) return j;
      const MarkFilter filter(u, alone, leads);
      std::uint64_t places[kChunkSteps];
      // The first compare of `steps` steps from `at`, their verdicts into
      // places.
      auto compare = [&](auto marks_alone, std::size_t at, std::size_t steps) {
        __m512i here = _mm512_load_si512(bytes + at);
        for (std::size_t k = 0; k < steps; ++k, at += kStep) {
          prefetch_ahead(bytes + at);
          const __m512i ahead = _mm512_load_si512(bytes + at + kStep);
          if constexpr (decltype(marks_alone)::value) {
            __mmask64 hit = _mm512_cmpeq_epi8_mask(here, filter.mark);
            if constexpr (Stop) hit |= _mm512_cmpeq_epi8_mask(here, filter.stop);
            places[k] = hit;
          } else {
            places[k] = filter.hits<Stop>(here, ahead);
          }
          here = ahead;
        }
      };
      i = head;
      while (i + 2 * kStep <= size) {
        const std::size_t from = i;
        const std::size_t steps = std::min(kChunkSteps, (size - 2 * kStep - i) / kStep + 1);
        if (u.marks_alone) {
          compare(std::true_type{}, i, steps);
        } else {
          compare(std::false_type{}, i, steps);
        }
        i += steps * kStep;
        std::size_t count = 0;
        for (std::size_t k = 0; k < steps; ++k) {
          noted[count] = k;
          count += places[k] != 0;
        }
        for (std::size_t k = 0; k < count; ++k) {
          const std::size_t p = from + noted[k] * kStep;
          bool held = false;
          for (std::uint64_t m = places[noted[k]]; m != 0; m &= m - 1) {
            held |= may_hold(reinterpret_cast<const unsigned char*>(bytes) + p + __builtin_ctzll(m));
          }
          if (!held) continue;
          if (const std::size_t j = look(p); j != size) return j;
        }
      }
    }
#endif
    while (i + kStep + 5 <= size) {
      const std::size_t from = i;
      const std::size_t steps = std::min(kChunkSteps, (size - kStep - 5 - i) / kStep + 1);
      for (std::size_t k = 0; k < steps; ++k, i += kStep) {
        prefetch_ahead(bytes + i);
        Bytes stop_low = {}, stop_high = {};
        const Bytes low = marked_pairs(i, &stop_low);
        const Bytes high = marked_pairs(i + kWidth, &stop_high);
        hit[k] = any(low | high | stop_low | stop_high) ? 1 : 0;
      }
      std::size_t count = 0;
      for (std::size_t k = 0; k < steps; ++k) {
        noted[count] = from + k * kStep;
        count += hit[k];
      }
      for (std::size_t k = 0; k < count; ++k) {
        if (const std::size_t j = look(noted[k]); j != size) return j;
      }
    }
  }
  *at = i;
  return size;
}

template <int N>
std::size_t marked_unit_loop(const char* bytes, std::size_t size, const MarkedUnits& u,
                             const unsigned char* after, std::size_t* at) {
  if (u.common) {
    return u.stop >= 0 ? marked_unit_loop<N, true, true>(bytes, size, u, after, at)
                       : marked_unit_loop<N, false, true>(bytes, size, u, after, at);
  }
  return u.stop >= 0 ? marked_unit_loop<N, true, false>(bytes, size, u, after, at)
                     : marked_unit_loop<N, false, false>(bytes, size, u, after, at);
}

std::size_t find_marked_unit_kernel(const char* bytes, std::size_t size, const MarkedUnits& u) {
  // The bytes that may stand right behind the mark: the units' first bytes,
  // and a carriage return.
  unsigned char after[16];
  int after_count = 0;
  auto note_after = [&](unsigned char b) {
    for (int k = 0; k < after_count; ++k) {
      if (after[k] == b) return;
    }
    // Never full: at most kMaxEvidence units and a carriage return.
    if (after_count < 16) after[after_count++] = b;
  };
  for (int k = 0; k < u.units.count; ++k) note_after(u.units.first[k]);
  if (u.stray_returns) note_after('\r');
  std::size_t i = 0;
  if (after_count > 0) {
    for (int k = after_count; k < 16; ++k) after[k] = after[0];
    const std::size_t found =
        after_count <= 2   ? marked_unit_loop<2>(bytes, size, u, after, &i)
        : after_count <= 4 ? marked_unit_loop<4>(bytes, size, u, after, &i)
        : after_count <= 8 ? marked_unit_loop<8>(bytes, size, u, after, &i)
                           : marked_unit_loop<16>(bytes, size, u, after, &i);
    if (found < size) return found;
  }
  for (; i < size; ++i) {
    if (static_cast<unsigned char>(bytes[i]) == u.stop) return i;
    if (static_cast<unsigned char>(bytes[i]) != u.mark) continue;
    const char* rest = bytes + i + 1;
    const std::size_t left = size - i - 1;
    bool fits = false;
    for (int k = 0; k < after_count && left > 0; ++k) fits |= static_cast<unsigned char>(rest[0]) == after[k];
    if (!fits) continue;
    // Stray returns count behind a carriage return, a unit of one byte, or
    // a unit of two bytes' first byte before its second or a return.
    auto opens = [&] {
      if (rest[0] == '\r' || unit_at(u.units, rest, left, 1) || unit_at(u.units, rest, left, 2)) return true;
      for (int k = 0; k < u.units.count; ++k) {
        if (u.units.wide[k] && static_cast<unsigned char>(rest[0]) == u.units.first[k] && left > 1 &&
            rest[1] == '\r') {
          return true;
        }
      }
      return false;
    };
    if (u.stray_returns && opens()) {
      for (std::size_t k = 0; k < 4 && k < left; ++k) {
        if (rest[k] == '\r' && (k + 1 == left || rest[k + 1] != '\n')) return i;
      }
    }
    for (std::size_t width = 1; width <= 2; ++width) {
      if (!unit_at(u.units, rest, left, width)) continue;
      if (u.next.count == 0) return i;
      if (unit_at(u.next, rest + width, left - width, 1) ||
          unit_at(u.next, rest + width, left - width, 2)) {
        return i;
      }
    }
  }
  return size;
}

std::size_t find_stray_carriage_return_kernel(const char* bytes,
                                                                   std::size_t size) {
  std::size_t i = 0;
  for (; i + kWidth < size; i += kWidth) {
    Bytes stray = reinterpret_cast<Bytes>((load(bytes + i) == '\r') & (load(bytes + i + 1) != '\n'));
    if (any(stray)) return i + first_set(stray);
  }
  for (; i < size; ++i) {
    if (bytes[i] == '\r' && (i + 1 == size || bytes[i + 1] != '\n')) return i;
  }
  return size;
}

// The kernels of this compilation, as a table.
constexpr ScanSet kernel_scans() {
  return ScanSet{find_byte_pair_kernel,    find_evidence_kernel,
                 find_marked_unit_kernel,  find_stray_carriage_return_kernel,
                 find_joining_kernel,      count_bytes_kernel,
                 find_mark_and_stray_return_kernel, walk_pieces_kernel,
                 find_piece_end_kernel,    find_pair_in_set_kernel};
}

}  // namespace
}  // namespace navu
