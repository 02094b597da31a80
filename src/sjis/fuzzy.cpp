#include "sjis/fuzzy.h"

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

std::size_t normalize_text(std::string_view text, char* out) {
  std::size_t position = 0;
  std::size_t length = 0;
  for (;;) {
    CharUnit unit = next_unit(text, &position);
    if (unit == 0) break;
    CharUnit normal = normalize_unit(unit);
    if ((normal >> 8) != 0) out[length++] = static_cast<char>(normal >> 8);
    out[length++] = static_cast<char>(normal & 0xFF);
  }
  return length;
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
