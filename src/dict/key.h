// The key of a headword text or of a reference text: the part that is
// compared with the search word.
#pragma once

#include <cstddef>
#include <string_view>

namespace navu {

// Length of the key of `text`, which is always a prefix of it:
// - a headword padded with blanks to 22 bytes and followed by " [reading]"
//   (a blank at offset 22 and "[" at 23) loses the padding and the reading,
//   trailing blanks and all, keeping at least its first byte;
// - then a " (" followed by a digit (a homonym number) cuts the key at that
//   blank; only the first " (" counts.
std::size_t key_length(std::string_view text);

// Writes the key of `text` to `destination` (room for text.size() + 1
// bytes), NUL-terminated, and returns its length.
std::size_t extract_key(char* destination, std::string_view text);

}  // namespace navu
