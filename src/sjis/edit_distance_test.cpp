// SPDX-License-Identifier: MIT
#include "sjis/edit_distance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "sjis_literal.h"

namespace navu {
namespace {

using testing::sj;

// Tests edit_distance and within_one_edit in two ways: on text pairs whose distances are written
// out by hand, and on random sequences against reference_distance, which fills the complete table
// and so shares none of the shortcuts under test. The written texts go through fold_units first,
// while the random sequences are units already and skip folding. Both functions are held to the
// same expected distance, which also ties them to each other.
std::vector<CharUnit> folded(const std::string& text) {
  std::vector<CharUnit> units;
  fold_units(text, &units);
  return units;
}

// The whole table, without bands or early ends.
std::size_t reference_distance(const std::vector<CharUnit>& a, const std::vector<CharUnit>& b) {
  // d[i][j] is the distance between the first i units of a and the first j of b. All rows are
  // kept, as a swap looks back two rows.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                          d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // For AB against BA, two replacements would cost 2, but d[0][0] + 1 brings the last cell
      // down to 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

TEST(EditDistance, CountsEditsOfFoldedUnits) {
  // The separate mark in "カ゛" makes two units against the one of "ガ", so a replacement and a
  // deletion give 2.
  const struct {
    const char* what;
    std::string a, b;
    std::size_t distance;
  } cases[] = {
      {"equal", sj("カード"), sj("カード"), 0},
      {"width and kana fold away", sj("ｶｰﾄﾞ"), sj("かーど"), 0},
      {"letter case folds away", "cpu", sj("ＣＰＵ"), 0},
      {"a voiced mark is part of its unit", sj("カート"), sj("カード"), 1},
      {"a kana replaced", sj("ねご"), sj("ねこ"), 1},
      {"one dropped", sj("カド"), sj("カード"), 1},
      {"one added", sj("カーード"), sj("カード"), 1},
      {"two swapped", sj("カドー"), sj("カード"), 1},
      {"a two-byte unit is one unit", sj("漢字"), sj("漢学"), 1},
      {"a separate mark is a unit of its own", sj("カ゛"), sj("ガ"), 2},
      {"from nothing", "", "abc", 3},
      {"swap and replace", "abcd", "bacf", 2},
  };
  for (const auto& c : cases) {
    const std::vector<CharUnit> a = folded(c.a), b = folded(c.b);
    // The limit 5 is above the largest distance listed, 3, so the exact distance comes back and
    // not limit + 1.
    EXPECT_EQ(edit_distance(a, b, 5), c.distance) << c.what;
    EXPECT_EQ(edit_distance(b, a, 5), c.distance) << c.what << " (turned round)";
    EXPECT_EQ(within_one_edit(a, b), c.distance <= 1) << c.what;
    EXPECT_EQ(within_one_edit(b, a), c.distance <= 1) << c.what << " (turned round)";
  }
}

TEST(EditDistance, AgreesWithTheWholeTableUpToTheLimit) {
  // The fixed seed repeats the same rounds on each run with the same library, so a failing round
  // number can be looked up again.
  std::mt19937 random(7);
  // Few distinct units, so that near sequences and swaps are common.
  const CharUnit alphabet[] = {'A', 'B', 'C', 0x8341, 0xB6DE};
  std::uniform_int_distribution<int> unit(0, 4), length(0, 7), limit(0, 3);
  for (int round = 0; round < 20000; ++round) {
    std::vector<CharUnit> a(length(random)), b;
    for (CharUnit& u : a) u = alphabet[unit(random)];
    // Half of the pairs are a few random edits apart.
    if (round % 2 == 0) {
      b = a;
      // Draws 0, 1 or 2 edits; later ones may undo earlier ones, so the count is no more than an
      // upper bound on the distance.
      for (int edits = length(random) % 3; edits > 0; --edits) {
        // May equal b.size(), where only an insertion is possible; the other edits then do
        // nothing, and a swap also needs a right-hand neighbour.
        const std::size_t at = b.empty() ? 0 : random() % (b.size() + 1);
        switch (random() % 4) {
          case 0: b.insert(b.begin() + at, alphabet[unit(random)]); break;
          case 1: if (at < b.size()) b.erase(b.begin() + at); break;
          case 2: if (at < b.size()) b[at] = alphabet[unit(random)]; break;
          default: if (at + 1 < b.size()) std::swap(b[at], b[at + 1]); break;
        }
      }
    } else {
      b.resize(length(random));
      for (CharUnit& u : b) u = alphabet[unit(random)];
    }
    const std::size_t bound = limit(random);
    const std::size_t whole = reference_distance(a, b);
    // Beyond the bound only bound + 1 is promised: a whole distance of 5 with bound 2 must come
    // back as 3. Bound 0 is drawn too, where the answer is 0 for equal sequences and 1 otherwise.
    ASSERT_EQ(edit_distance(a, b, bound), std::min(whole, bound + 1)) << "round " << round;
    ASSERT_EQ(within_one_edit(a, b), whole <= 1) << "round " << round;
  }
}

}  // namespace
}  // namespace navu
