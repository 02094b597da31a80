// SPDX-License-Identifier: MIT
#include "dictd/key_rule.h"

#include <cstring>

#include <vector>

#include "sjis/char_unit.h"
#include "sjis/edit_distance.h"
#include "sjis/fuzzy.h"

namespace navu::dictd {

void fold_ascii_case(std::string_view text, char* out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (is_sjis_lead(byte) && i + 1 < text.size()) {
      // The byte behind a lead byte is the second half of its character,
      // whatever it looks like.
      out[i] = text[i];
      out[i + 1] = text[i + 1];
      ++i;
      continue;
    }
    out[i] = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + ('a' - 'A')) : text[i];
  }
}

std::size_t rule_form(KeyRule rule, std::string_view text, char* out) {
  if (is_fuzzy_rule(rule)) return normalize_text(text, out);
  fold_ascii_case(text, out);
  return text.size();
}

std::string rule_form(KeyRule rule, std::string_view text) {
  std::string form(text.size(), '\0');
  form.resize(rule_form(rule, text, form.data()));
  return form;
}

bool key_matches_rule(KeyRule rule, std::string_view word, std::string_view key) {
  switch (rule) {
    case KeyRule::kFuzzy:
      return fuzzy_match_headword(word, key, false) == 0;
    case KeyRule::kFuzzyPrefix:
      return fuzzy_match_headword(word, key, true) == 0;
    case KeyRule::kNearby: {
      thread_local std::vector<CharUnit> word_units, key_units;
      fold_units(word, &word_units);
      // A key has no more units than bytes and at least half as many: most
      // keys are too short or too long to be near.
      if ((key.size() + 1) / 2 > word_units.size() + 1 || key.size() + 1 < word_units.size()) {
        return false;
      }
      fold_units(key, &key_units);
      return within_one_edit(word_units, key_units);
    }
    case KeyRule::kCaseless:
      if (key.size() != word.size()) return false;
      break;
    case KeyRule::kCaselessPrefix:
      if (key.size() < word.size()) return false;
      break;
  }
  // Whether a byte is the second half of a character depends only on the
  // bytes before it, which agree up to the case of one-byte letters (never
  // lead bytes): the word and the key are walked together.
  for (std::size_t i = 0; i < word.size(); ++i) {
    const unsigned char a = static_cast<unsigned char>(word[i]);
    const unsigned char b = static_cast<unsigned char>(key[i]);
    if (is_sjis_lead(a) && i + 1 < word.size()) {
      if (a != b || word[i + 1] != key[i + 1]) return false;
      ++i;
      continue;
    }
    if (a == b) continue;
    const unsigned char la = a >= 'A' && a <= 'Z' ? a + ('a' - 'A') : a;
    const unsigned char lb = b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b;
    if (la != lb || la < 'a' || la > 'z') return false;
  }
  return true;
}

}  // namespace navu::dictd
