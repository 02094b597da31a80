/*
 * Measures the key in place first; the copying form relies on that same measurement, so the
 * returned length and the copied bytes agree.
 */
#include "dict/key.h"

#include <cstring>

namespace navu {

constexpr std::size_t kPaddedHeadwordWidth = 22;

std::size_t key_length(std::string_view text) {
  std::size_t n = text.size();
  if (n >= kPaddedHeadwordWidth + 2 && text[kPaddedHeadwordWidth] == ' ' &&
      text[kPaddedHeadwordWidth + 1] == '[') {
    n = kPaddedHeadwordWidth;
    while (n > 1 && text[n - 1] == ' ') --n;
  }
  // Searches only what the padding cut left, so in "X (3)" the blank at 1 gives length 1.
  std::size_t open = text.substr(0, n).find(" (");
  if (open != std::string_view::npos && open + 2 < n && text[open + 2] >= '0' &&
      text[open + 2] <= '9') {
    n = open;
  }
  return n;
}

std::size_t extract_key(char* destination, std::string_view text) {
  std::size_t n = key_length(text);
  if (n > 0) std::memcpy(destination, text.data(), n);
  destination[n] = '\0';
  return n;
}

}  // namespace navu
