// SPDX-License-Identifier: MIT
#include "utf8/suggestions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sjis_literal.h"

namespace navu {
namespace {

using testing::sj;

// The keys offered in order, shown as their UTF-8 spelling.
std::vector<std::string> nearest_of(const std::string& word, const std::vector<std::string>& keys,
                                    std::size_t wanted = kSuggestionCount) {
  NearestKeys nearest(sj(word), wanted);
  for (const std::string& key : keys) {
    // keep() stores the distance that near() measured last, so it has to follow the accepting call
    // for the same key, with no other near() between them.
    if (nearest.near(sj(key))) nearest.keep(sj(key), key);
  }
  return nearest.nearest();
}

TEST(NearestKeys, TyposFindTheirWord) {
  // カード and ｶｰﾄﾞ can both be suggested: a repeated key is recognised by its bytes, not by its
  // folded units. Being equally near, they come out in the order given here.
  const std::vector<std::string> keys = {"ねこ", "カード", "ｶｰﾄﾞ", "メモリ", "プロセッサ",
                                         "CPU", "記憶装置", "キーボード"};
  const struct {
    const char* what;
    std::string word;
    std::vector<std::string> nearest;
  } cases[] = {
      {"a voiced kana for a plain one", "ねご", {"ねこ"}},
      {"katakana for hiragana", "ネコ", {"ねこ"}},
      {"half width, a voiced mark left out", "ｶｰﾄ", {"カード", "ｶｰﾄﾞ"}},
      {"half width, the long vowel mark left out", "ｶﾄﾞ", {"カード", "ｶｰﾄﾞ"}},
      {"a dropped character", "メリ", {"メモリ"}},
      {"an added character", "メモモリ", {"メモリ"}},
      {"two characters swapped", "プロセサッ", {"プロセッサ"}},
      {"letter case and width", "ｃｐｕｕ", {"CPU"}},
      {"a kanji replaced", "記億装置", {"記憶装置"}},
      {"too far from anything", "ありがとう", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nearest_of(c.word, keys), c.nearest) << c.what;
  }
}

TEST(NearestKeys, NearestFirstThenInTheOrderOffered) {
  // ABCD: ABCE and ABDC one edit away, AXCE two, ABCD itself none.
  const std::vector<std::string> keys = {"AXCE", "ABCE", "ABDC", "ABCE", "ABCD", "ZZZZ"};
  // The second ABCE is refused as already kept, and ZZZZ is four edits away where four units allow
  // two.
  EXPECT_EQ(nearest_of("ABCD", keys), (std::vector<std::string>{"ABCD", "ABCE", "ABDC", "AXCE"}));
  // With two places, ABDC pushes out AXCE, and then ABCD pushes out ABDC, the later of two equally
  // near keys.
  EXPECT_EQ(nearest_of("ABCD", keys, 2), (std::vector<std::string>{"ABCD", "ABCE"}));
  // Longer words allow more edits: three units one, seven two, more three.
  EXPECT_EQ(nearest_of("ABC", {"AXY"}), std::vector<std::string>{});
  // AXYDEFG replaces two units and is kept; AXYZEFG replaces three, one too many for seven units.
  EXPECT_EQ(nearest_of("ABCDEFG", {"AXYDEFG", "AXYZEFG"}), std::vector<std::string>{"AXYDEFG"});
  EXPECT_EQ(nearest_of("ABCDEFGH", {"AXYZEFGH"}), std::vector<std::string>{"AXYZEFGH"});
  // A is just one edit from nothing, but near() refuses every key when the word has no units.
  EXPECT_EQ(nearest_of("", {"A"}), std::vector<std::string>{});
}

}  // namespace
}  // namespace navu
