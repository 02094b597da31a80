// Finding the bytes of a word in a run of bytes, character boundaries not
// considered. The word is prepared once: the search runs memchr for its
// least common byte and compares the rest only where that byte stands.
#pragma once

#include <cstddef>
#include <string_view>

namespace navu {

struct ByteSearch {
  std::string_view word;
  std::size_t anchor = 0;  // position in the word of the byte looked for
};

// `sample` is text like the text to be searched: the word's byte that is
// rarest in it is looked for (without a sample, a fixed guess decides).
ByteSearch prepare_byte_search(std::string_view word, std::string_view sample);

// The first position at which the word's bytes occur in `bytes`, or nullptr.
// The word must not be empty.
const char* find_bytes(const ByteSearch& search, std::string_view bytes);

}  // namespace navu
