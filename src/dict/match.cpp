// SPDX-License-Identifier: MIT
#include "dict/match.h"

#include <cstring>

#include "sjis/fuzzy.h"

namespace navu {

// Because bytes are compared, not characters, a word that is only the lead byte 0x83 is a prefix
// match for a key starting with カ (0x83 0x4A).
int plain_match_headword(std::string_view word, std::string_view key, bool prefix_match) {
  if (prefix_match) return key.starts_with(word) ? 0 : -1;
  return key == word ? 0 : -1;
}

// An empty word in an empty line must give -1, whereas std::string_view::find would report it at
// 0.
int plain_line_contains_word(std::string_view line, std::string_view word) {
  return contains_bytes(line, word) ? 0 : -1;
}

int line_contains_whole_word(const Settings& settings, std::string_view line,
                             std::string_view word) {
  if (settings.fuzzy) return fuzzy_line_contains_whole_word(line, word);
  return contains_whole_units(line, word) ? 0 : -1;
}

// The word comes before the key here, but after the line in the line searches; all are
// string_views, so swapped arguments still compile.
int match_headword(const Settings& settings, std::string_view word, std::string_view key) {
  if (settings.fuzzy) return fuzzy_match_headword(word, key, settings.prefix_match);
  return plain_match_headword(word, key, settings.prefix_match);
}

int line_contains_word(const Settings& settings, std::string_view line, std::string_view word) {
  if (settings.fuzzy) return fuzzy_line_contains_word(line, word);
  return plain_line_contains_word(line, word);
}

}  // namespace navu
