// SPDX-License-Identifier: MIT
#include "dict/format.h"

#include <cstring>

#include "sjis/char_unit.h"

namespace navu {

constexpr std::size_t kPaddedHeadwordWidth = 22;

std::size_t key_length(std::string_view text) {
  std::size_t n = text.size();
  // The size check covers both reads, at offsets 22 and 23. A headword "abc" padded with blanks to
  // 22 bytes and followed by " [" gives a key length of 3.
  if (n >= kPaddedHeadwordWidth + 2 && text[kPaddedHeadwordWidth] == ' ' &&
      text[kPaddedHeadwordWidth + 1] == '[') {
    n = kPaddedHeadwordWidth;
    while (n > 1 && text[n - 1] == ' ') --n;
  }
  // Only the first " (" within the key is looked at: "abc (2)" is cut to 3 bytes, while "abc (x)"
  // keeps its full length.
  std::size_t open = text.substr(0, n).find(" (");
  if (open != std::string_view::npos && open + 2 < n && text[open + 2] >= '0' &&
      text[open + 2] <= '9') {
    n = open;
  }
  return n;
}

bool reference_text(std::string_view line, std::string_view* text) {
  const void* arrow = ::memmem(line.data(), line.size(), kArrow.data(), kArrow.size());
  if (arrow == nullptr) return false;
  *text = line.substr(static_cast<std::size_t>(static_cast<const char*>(arrow) - line.data()) +
                      kArrow.size());
  return true;
}

bool linkable_reference(std::string_view line, std::size_t* arrow, std::size_t* key_size) {
  std::string_view behind;
  if (!reference_text(line, &behind)) return false;
  const std::size_t at = line.size() - behind.size() - kArrow.size();
  // Steps through the line by whole characters. If `unit` jumps past `at`, the arrow's bytes began
  // in the second half of a double-byte character, so the match is no real arrow.
  std::size_t unit = 0;
  while (unit < at) unit += is_sjis_lead(static_cast<unsigned char>(line[unit])) ? 2 : 1;
  const std::size_t key = key_length(behind);
  // On failure neither output is written. The key is empty when nothing follows the arrow, or when
  // the text there starts with " (" and a digit.
  if (unit != at || key == 0) return false;
  *arrow = at;
  *key_size = key;
  return true;
}

}  // namespace navu
