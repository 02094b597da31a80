// SPDX-License-Identifier: MIT
// How DICT's headword strategies compare a dictionary key with the search
// word (both Shift_JIS). `exact` and `prefix` compare byte for byte except
// that ASCII letters standing as one-byte characters match in either case,
// as DICT clients expect; `fuzzy` and `fuzzyprefix` are navu's fuzzy
// comparison (width, kana and case folded), and `lev` takes a key within
// one edit of the word after that folding (sjis/edit_distance.h). A scan
// and the headword index apply the very same check, so that both give the
// same answers.
//
// Each rule has a form: a text the index sorts keys by. A key that matches
// has a form equal to the word's form (or beginning with it, for the
// prefix rules); the form may also bring up keys that do not match, which
// the check then leaves out. `lev` keys are found among the fuzzy forms
// (headword_index.h says how).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace navu::dictd {

enum class KeyRule { kCaseless, kCaselessPrefix, kFuzzy, kFuzzyPrefix, kNearby };

constexpr bool is_prefix_rule(KeyRule rule) {
  return rule == KeyRule::kCaselessPrefix || rule == KeyRule::kFuzzyPrefix;
}
constexpr bool is_fuzzy_rule(KeyRule rule) {
  return rule == KeyRule::kFuzzy || rule == KeyRule::kFuzzyPrefix || rule == KeyRule::kNearby;
}

// True when `key` matches `word` under the rule.
bool key_matches_rule(KeyRule rule, std::string_view word, std::string_view key);

// The text with every ASCII capital that is a character of its own (not
// the second byte of a two-byte character) made small. Writes text.size()
// bytes to `out`.
void fold_ascii_case(std::string_view text, char* out);

// The rule's form of `text` into `out`, which has room for text.size()
// bytes; returns its length.
std::size_t rule_form(KeyRule rule, std::string_view text, char* out);
std::string rule_form(KeyRule rule, std::string_view text);

}  // namespace navu::dictd
