// SPDX-License-Identifier: MIT
// Fuzzy forms of the headword comparison and the body-line search: both
// compare texts by normalized character units.
#pragma once

#include <cstddef>
#include <string_view>

namespace navu {

// 0 when the key matches the word unit for unit after normalization (or,
// with prefix_match, when the word ends inside the key); -1 otherwise.
int fuzzy_match_headword(std::string_view word, std::string_view key,
                         bool prefix_match);

// 0 when the normalized word's bytes occur in the normalized line's bytes;
// -1 otherwise, also when memory for the normalized copies runs out.
int fuzzy_line_contains_word(std::string_view line, std::string_view word);

// The byte-wise search: true when the bytes of `needle` occur as a
// contiguous run in `haystack`, character boundaries not considered. The
// empty needle occurs in every non-empty haystack and in no empty one.
bool contains_bytes(std::string_view haystack, std::string_view needle);

// As fuzzy_line_contains_word, but only an occurrence that begins and ends
// where a unit of the normalized line does counts.
int fuzzy_line_contains_whole_word(std::string_view line, std::string_view word);

// As contains_bytes, but the run must begin and end on unit boundaries of
// `haystack` (next_unit's units).
bool contains_whole_units(std::string_view haystack, std::string_view needle);

// Writes the normalized form of `text` to `out`, which has room for
// text.size() bytes, and returns its length in bytes.
std::size_t normalize_text(std::string_view text, char* out);

}  // namespace navu
