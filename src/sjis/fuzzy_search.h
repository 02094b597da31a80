// SPDX-License-Identifier: MIT
// The fuzzy body-line search, prepared once per word for a whole scan. It
// gives the same answer as fuzzy_line_contains_word, but normalizes the
// word once and passes over, without normalizing them, the lines that
// cannot hold it: every byte of the normalized word must come from some unit
// of the line, and tables tell which raw bytes, or pairs of raw bytes, can
// give which.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/byte_scan.h"

namespace navu {

struct FuzzyWordSearch {
  char* word = nullptr;         // the normalized word (heap)
  std::size_t word_size = 0;
  char* line_copy = nullptr;    // room for a normalized line (heap)
  std::size_t line_room = 0;
  std::uint64_t wanted = 0;     // one bit per distinct byte of the normalized word
  // A raw byte supplies the bits of single[byte]; a raw byte b followed by
  // c supplies those of pair[pair_row[b]][c] too (row 0 supplies none).
  std::uint64_t single[256] = {};
  std::uint64_t pair[4][256] = {};
  unsigned char pair_row[256] = {};
  // For one byte of the normalized word, the raw bytes and byte pairs that
  // can give it: a text holding none of them cannot hold the word. Chosen as
  // the rarest such evidence in a sample of the text to be searched.
  bool has_evidence = false;
  Evidence evidence;
};

// Prepares the search for `word`, with room for lines of up to `max_line`
// bytes; `sample` is text like the text to be searched. False (and nothing
// held) when memory runs out.
bool prepare_fuzzy_word_search(FuzzyWordSearch* search, std::string_view word,
                               std::size_t max_line, std::string_view sample);

void release_fuzzy_word_search(FuzzyWordSearch* search);

// True when the normalized word's bytes occur in the normalized line.
bool fuzzy_search_line(const FuzzyWordSearch* search, std::string_view line);

// False when no line made of these raw bytes (any number of lines, carriage
// returns and line feeds included) can hold the word; true when one might.
bool fuzzy_bytes_may_hold_word(const FuzzyWordSearch* search, std::string_view bytes);

}  // namespace navu
