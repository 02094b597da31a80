// SPDX-License-Identifier: MIT
#include "sjis/fuzzy.h"

#include <algorithm>
#include <cstring>

#include "platform/memory.h"
#include "sjis/char_unit.h"
#include "sjis/normalize.h"

namespace navu {

bool contains_bytes(std::string_view haystack, std::string_view needle) {
  if (haystack.empty()) return false;
  if (needle.empty()) return true;
  return ::memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

namespace {

// True when `needle` occurs in `text` at a position where `boundary` (one
// flag per byte of text, and one for its end) is set at its first byte and
// right behind its last.
bool occurs_between_boundaries(std::string_view text, const bool* boundary,
                               std::string_view needle) {
  if (text.empty()) return false;
  if (needle.empty()) return true;  // at the start, always a boundary
  for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
    if (boundary[at] && boundary[at + needle.size()] &&
        std::memcmp(text.data() + at, needle.data(), needle.size()) == 0) {
      return true;
    }
  }
  return false;
}

// Copies the normalized form of `text` into `out` (room for text.size()
// bytes) and, with kBoundaries, marks in `boundary` (room for
// text.size() + 1 flags) where its units begin, and its end. Returns the
// copy's length.
template <bool kBoundaries>
std::size_t normalize_into(std::string_view text, char* out, bool* boundary) {
  std::size_t position = 0;
  std::size_t length = 0;
  for (;;) {
    CharUnit unit = next_unit(text, &position);
    if (unit == 0) break;
    CharUnit normal = normalize_unit(unit);
    if constexpr (kBoundaries) boundary[length] = true;
    if ((normal >> 8) != 0) {
      if constexpr (kBoundaries) boundary[length + 1] = false;
      out[length++] = static_cast<char>(normal >> 8);
    }
    out[length++] = static_cast<char>(normal & 0xFF);
  }
  if constexpr (kBoundaries) boundary[length] = true;
  return length;
}

}  // namespace

bool contains_whole_units(std::string_view haystack, std::string_view needle) {
  if (haystack.empty()) return false;
  if (needle.empty()) return true;
  // Most lines hold no run of the needle at all: look for one first.
  if (::memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) == nullptr) {
    return false;
  }
  bool* boundary = static_cast<bool*>(allocate(haystack.size() + 1));
  if (boundary == nullptr) return false;
  std::fill(boundary, boundary + haystack.size() + 1, false);
  std::size_t position = 0;
  while (next_unit(haystack, &position) != 0) boundary[position] = true;
  boundary[0] = true;
  // A NUL ends the text: nothing behind it counts.
  bool found = occurs_between_boundaries(haystack.substr(0, position), boundary, needle);
  release(boundary);
  return found;
}

int fuzzy_line_contains_whole_word(std::string_view line, std::string_view word) {
  char* line_copy = static_cast<char*>(allocate(line.size() + 1));
  bool* boundary = static_cast<bool*>(allocate(line.size() + 1));
  char* word_copy = static_cast<char*>(allocate(word.size() + 1));
  bool found = false;
  if (line_copy != nullptr && boundary != nullptr && word_copy != nullptr) {
    std::size_t line_length = normalize_into<true>(line, line_copy, boundary);
    std::size_t word_length = normalize_text(word, word_copy);
    found = occurs_between_boundaries(std::string_view(line_copy, line_length), boundary,
                                      std::string_view(word_copy, word_length));
  }
  release(word_copy);
  release(boundary);
  release(line_copy);
  return found ? 0 : -1;
}

std::size_t normalize_text(std::string_view text, char* out) {
  return normalize_into<false>(text, out, nullptr);
}

int fuzzy_match_headword(std::string_view word, std::string_view key,
                         bool prefix_match) {
  std::size_t word_at = 0;
  std::size_t key_at = 0;
  for (;;) {
    CharUnit a = next_unit(word, &word_at);
    CharUnit b = next_unit(key, &key_at);
    // Normalizing only differing units gives the same answer as always
    // normalizing, since only the NUL reduces to 0.
    bool equal = a == b || normalize_unit(a) == normalize_unit(b);
    if (equal && a == 0) return 0;
    if (!equal) {
      // Differing units are never both the end, so a == 0 means that the
      // word ended inside the key: a match only as a prefix.
      if (a == 0 && prefix_match) return 0;
      return -1;
    }
  }
}

int fuzzy_line_contains_word(std::string_view line, std::string_view word) {
  // Each copy has room for its text and a closing NUL; normalizing never
  // makes a text longer.
  char* line_copy = static_cast<char*>(allocate(line.size() + 1));
  if (line_copy == nullptr) return -1;
  char* word_copy = static_cast<char*>(allocate(word.size() + 1));
  if (word_copy == nullptr) {
    release(line_copy);
    return -1;
  }
  std::size_t line_length = normalize_text(line, line_copy);
  line_copy[line_length] = '\0';
  std::size_t word_length = normalize_text(word, word_copy);
  word_copy[word_length] = '\0';

  bool found = contains_bytes(std::string_view(line_copy, line_length),
                              std::string_view(word_copy, word_length));
  release(word_copy);
  release(line_copy);
  return found ? 0 : -1;
}

}  // namespace navu
