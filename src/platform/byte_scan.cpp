#include "platform/byte_scan.h"

#include <cstdint>
#include <cstring>

// The helpers below take and return vectors, which would change the calling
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

// Index of the first non-zero byte of a mask known not to be all zero, or
// kWidth when it is.
[[gnu::always_inline]] inline std::size_t first_set(Bytes mask) {
  std::uint64_t words[kWidth / 8];
  std::memcpy(words, &mask, kWidth);
  for (std::size_t w = 0; w < kWidth / 8; ++w) {
    if (words[w] != 0) {
      // Bytes are little-endian in the word on every machine we build for;
      // fall back to a byte loop elsewhere.
      if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
        return w * 8 + static_cast<std::size_t>(__builtin_ctzll(words[w])) / 8;
      } else {
        for (std::size_t k = 0; k < kWidth; ++k) {
          if (mask[k] != 0) return k;
        }
      }
    }
  }
  return kWidth;
}

[[gnu::always_inline]] inline bool any(Bytes mask) {
  std::uint64_t words[kWidth / 8];
  std::memcpy(words, &mask, kWidth);
  return (words[0] | words[1] | words[2] | words[3]) != 0;
}

template <int kVariant>
[[gnu::always_inline]] inline std::size_t find_byte_pair_in(const char* bytes, std::size_t count,
                                                 std::size_t offset_a, unsigned char a,
                                                 std::size_t offset_b, unsigned char b) {
  std::size_t i = 0;
  for (; i + kWidth <= count; i += kWidth) {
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

template <int kVariant>
[[gnu::always_inline]] inline std::size_t find_evidence_in(const char* bytes, std::size_t size,
                                                const Evidence& e) {
  std::size_t i = 0;
  // Vectors read bytes[i + 1 .. i + kWidth], so stop a byte early.
  for (; i + kWidth < size; i += kWidth) {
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
    if (any(mask)) return i + first_set(mask);
  }
  for (; i < size; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    for (int k = 0; k < e.single_count; ++k) {
      if (c == e.singles[k]) return i;
    }
    if (i + 1 < size) {
      unsigned char d = static_cast<unsigned char>(bytes[i + 1]);
      for (int k = 0; k < e.pair_count; ++k) {
        if (c == e.pair_first[k] && d == e.pair_second[k]) return i;
      }
      bool first = false, second = false;
      for (int k = 0; k < e.first_count; ++k) first |= c == e.firsts[k];
      for (int k = 0; k < e.second_count; ++k) second |= d == e.seconds[k];
      if (first && second) return i;
    }
  }
  return size;
}

template <int kVariant>
[[gnu::always_inline]] inline std::size_t stray_carriage_return_in(const char* bytes,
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

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define NAVU_WIDE_VECTORS 1
// The same scans compiled for 256-bit vectors, chosen at run time.
__attribute__((target("avx2"))) std::size_t find_byte_pair_wide(
    const char* bytes, std::size_t count, std::size_t offset_a, unsigned char a,
    std::size_t offset_b, unsigned char b) {
  return find_byte_pair_in<1>(bytes, count, offset_a, a, offset_b, b);
}
__attribute__((target("avx2"))) std::size_t find_evidence_wide(const char* bytes,
                                                               std::size_t size,
                                                               const Evidence& e) {
  return find_evidence_in<1>(bytes, size, e);
}
__attribute__((target("avx2"))) std::size_t stray_carriage_return_wide(const char* bytes,
                                                                       std::size_t size) {
  return stray_carriage_return_in<1>(bytes, size);
}
bool wide_vectors() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}
#endif

}  // namespace

std::size_t find_byte_pair(const char* bytes, std::size_t count, std::size_t offset_a,
                           unsigned char a, std::size_t offset_b, unsigned char b) {
#ifdef NAVU_WIDE_VECTORS
  if (wide_vectors()) return find_byte_pair_wide(bytes, count, offset_a, a, offset_b, b);
#endif
  return find_byte_pair_in<0>(bytes, count, offset_a, a, offset_b, b);
}

std::size_t find_evidence(const char* bytes, std::size_t size, const Evidence& evidence) {
#ifdef NAVU_WIDE_VECTORS
  if (wide_vectors()) return find_evidence_wide(bytes, size, evidence);
#endif
  return find_evidence_in<0>(bytes, size, evidence);
}

std::size_t find_stray_carriage_return(const char* bytes, std::size_t size) {
#ifdef NAVU_WIDE_VECTORS
  if (wide_vectors()) return stray_carriage_return_wide(bytes, size);
#endif
  return stray_carriage_return_in<0>(bytes, size);
}

}  // namespace navu
