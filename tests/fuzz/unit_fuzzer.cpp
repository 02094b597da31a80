// SPDX-License-Identifier: MIT
// Fuzz target: the character-unit walk, normalization and both fuzzy
// comparisons over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory.h"
#include "sjis/char_unit.h"
#include "sjis/fuzzy.h"
#include "sjis/normalize.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  std::size_t split = all.find('\0');
  std::string_view a = all.substr(0, split);
  std::string_view b = split == std::string_view::npos ? std::string_view() : all.substr(split + 1);
  b = b.substr(0, b.find('\0'));

  // The walk moves forward, ends exactly at the end, and never passes it.
  std::size_t position = 0;
  for (;;) {
    std::size_t before = position;
    navu::CharUnit unit = navu::next_unit(a, &position);
    if (unit == 0) {
      if (position != before || position != a.size()) std::abort();
      break;
    }
    if (position <= before || position > a.size() || position - before > 2) std::abort();
    navu::CharUnit normal = navu::normalize_unit(unit);
    if (normal == 0) std::abort();
    if (unit < 0x100 && normal >= 0x100) std::abort();
  }

  std::vector<char> normalized(a.size() + 1);
  std::size_t n = navu::normalize_text(a, normalized.data());
  if (n > a.size()) std::abort();
  if (std::string_view(normalized.data(), n).find('\0') != std::string_view::npos) std::abort();

  const std::size_t outstanding = navu::allocations_outstanding();
  // Every text matches itself, and its prefixes match it with prefix matching.
  if (navu::fuzzy_match_headword(a, a, false) != 0) std::abort();
  if (navu::fuzzy_match_headword(std::string_view(), a, true) != 0) std::abort();
  if (!a.empty() && navu::fuzzy_line_contains_word(a, a) != 0) std::abort();
  // A byte-for-byte match is also a fuzzy one.
  if (a == b && navu::fuzzy_match_headword(a, b, false) != 0) std::abort();
  navu::fuzzy_match_headword(a, b, (size & 1) != 0);
  navu::fuzzy_line_contains_word(a, b);
  if (navu::allocations_outstanding() != outstanding) std::abort();
  return 0;
}
