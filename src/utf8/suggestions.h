// SPDX-License-Identifier: MIT
// The headwords nearest to a word that found nothing: keys are offered one
// by one, as a walk of the dictionaries' headwords meets them, and the few
// nearest by edit distance on their folded units (sjis/edit_distance.h)
// are kept, nearest first and, among equally near ones, in the order
// offered. Only keys within a distance that grows with the word's length
// count: one edit for words of up to three units, two up to seven, three
// beyond.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sjis/char_unit.h"

namespace navu {

class NearestKeys {
 public:
  // `word` is Shift_JIS; at most `wanted` keys are kept.
  NearestKeys(std::string_view word, std::size_t wanted);

  // Whether `key` (Shift_JIS) is near enough to be kept now: false for keys
  // farther than the farthest kept once `wanted` are kept, and for a key
  // kept already.
  bool near(std::string_view key);
  // Keeps the key that near() has just accepted, under the text it is to be
  // shown as.
  void keep(std::string_view key, std::string shown);

  // The texts kept, nearest first.
  std::vector<std::string> nearest() const;

 private:
  struct Kept {
    std::string key;
    std::string shown;
    std::size_t distance;
  };
  std::vector<CharUnit> word_;
  std::vector<CharUnit> units_;  // of the key under consideration
  std::size_t wanted_;
  std::size_t limit_;  // the farthest a key may be
  std::size_t last_distance_ = 0;
  std::vector<Kept> kept_;  // nearest first
};

// How many suggestions are shown.
constexpr std::size_t kSuggestionCount = 5;

}  // namespace navu
