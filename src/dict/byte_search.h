// SPDX-License-Identifier: MIT
// Finding the bytes of a word in a run of bytes, character boundaries not
// considered. The word is prepared once: the search looks, many bytes at a
// time, for the places where the word's two rarest bytes stand as they do in
// the word, and compares the rest only there.
#pragma once

#include <cstddef>
#include <string_view>

namespace navu {

struct ByteSearch {
  std::string_view word;
  std::size_t rarest = 0;  // positions in the word of the two bytes looked for
  std::size_t second = 0;
};

// `sample` is text like the text to be searched: the word's byte that is
// rarest in it is looked for (without a sample, a fixed guess decides).
ByteSearch prepare_byte_search(std::string_view word, std::string_view sample);

// The first position at which the word's bytes occur in `bytes`, or nullptr.
// The word must not be empty.
const char* find_bytes(const ByteSearch& search, std::string_view bytes);

}  // namespace navu
