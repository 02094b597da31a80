// SPDX-License-Identifier: MIT
// Where the search word shows in a printed line, for highlighting: the
// part of a headword's key that matched, and the word's occurrences in a
// body line. Both work on Shift_JIS text, compare as the reader does
// (byte for byte, or by normalized units when fuzzy) and give only spans
// that begin and end on character-unit boundaries.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "dict/settings.h"

namespace navu {

struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool operator==(const Span&) const = default;
};

// The part of `key` that matches `word`: the whole key, or under
// prefix_match the units that the word covers. Empty when the key does not
// match, or the word is empty.
Span matched_key_span(const Settings& settings, std::string_view word, std::string_view key);

// The word's occurrences in `line`, left to right, none overlapping.
std::vector<Span> word_occurrences(const Settings& settings, std::string_view line,
                                   std::string_view word);

}  // namespace navu
