// Finding the bytes of a word in a run of bytes, character boundaries not
// considered. The word is prepared once. Short words are found by running
// memchr for their least common byte and comparing the rest only where it
// stands; longer ones by stepping through the text as far as the byte under
// the word's last position allows (the Horspool method).
#pragma once

#include <cstddef>
#include <string_view>

namespace navu {

struct ByteSearch {
  std::string_view word;
  std::size_t anchor = 0;        // short words: position of the byte looked for
  unsigned char step[256] = {};  // long words: how far to move for a last byte
};

// `sample` is text like the text to be searched: the word's byte that is
// rarest in it is looked for (without a sample, a fixed guess decides).
ByteSearch prepare_byte_search(std::string_view word, std::string_view sample);

// The first position at which the word's bytes occur in `bytes`, or nullptr.
// The word must not be empty.
const char* find_bytes(const ByteSearch& search, std::string_view bytes);

}  // namespace navu
