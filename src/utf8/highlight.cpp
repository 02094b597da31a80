// SPDX-License-Identifier: MIT
#include "utf8/highlight.h"

#include "dict/match.h"
#include "sjis/char_unit.h"
#include "sjis/normalize.h"

namespace navu {
namespace {

// Finds the bytes that a searched word takes up in a key or a line. Text is first cut into units
// that remember their start offset, so matching is done on unit values while the result is given
// in bytes. The closing boundary lets the end of a match be read as the start of the unit behind
// it, even at the end of the text.
struct Unit {
  std::size_t begin;
  CharUnit value;  // normalized when fuzzy
};

// The units of `text`, and its end as one more boundary with value 0.
std::vector<Unit> units_of(std::string_view text, bool fuzzy) {
  std::vector<Unit> units;
  std::size_t position = 0;
  for (;;) {
    const std::size_t begin = position;
    const CharUnit unit = next_unit(text, &position);
    if (unit == 0) {
      units.push_back({begin, 0});
      return units;
    }
    units.push_back({begin, fuzzy ? normalize_unit(unit) : unit});
  }
}

// Whether the word's units stand in `text` from unit `at` on.
bool units_match(const std::vector<Unit>& text, std::size_t at, const std::vector<Unit>& word) {
  // Both sizes count the closing boundary. A two-unit word (size 3) fits a three-unit text (size
  // 4) at 1, as 1 + 2 < 4, but not at 2.
  if (at + word.size() - 1 >= text.size()) return false;
  for (std::size_t i = 0; i + 1 < word.size(); ++i) {
    if (text[at + i].value != word[i].value) return false;
  }
  return true;
}

}  // namespace

Span matched_key_span(const Settings& settings, std::string_view word, std::string_view key) {
  if (word.empty() || match_headword(settings, word, key) != 0) return {};
  if (!settings.prefix_match) return {0, key.size()};
  if (!settings.fuzzy) return {0, word.size()};
  const std::vector<Unit> word_units = units_of(word, true);
  const std::vector<Unit> key_units = units_of(key, true);
  const std::size_t count = word_units.size() - 1;  // less the end
  return {0, count < key_units.size() ? key_units[count].begin : key.size()};
}

std::vector<Span> word_occurrences(const Settings& settings, std::string_view line,
                                   std::string_view word) {
  std::vector<Span> spans;
  if (word.empty()) return spans;
  const std::vector<Unit> line_units = units_of(line, settings.fuzzy);
  const std::vector<Unit> word_units = units_of(word, settings.fuzzy);
  const std::size_t count = word_units.size() - 1;
  for (std::size_t at = 0; at + 1 < line_units.size();) {
    if (units_match(line_units, at, word_units)) {
      spans.push_back({line_units[at].begin, line_units[at + count].begin});
      // Going on behind the whole match keeps spans apart: the word AA in AAA gives one span, not
      // two.
      at += count;
    } else {
      ++at;
    }
  }
  return spans;
}

}  // namespace navu
