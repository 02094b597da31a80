// SPDX-License-Identifier: MIT
// End-to-end tests of fuzzy matching: one headword spelled in full-width
// and half-width forms, in hiragana and katakana, looked up in exact,
// prefix and full-text mode and through references.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "process.h"

namespace navu::testing {
namespace {

const std::string kKatakana = "#カード\n札。\n";
const std::string kHiragana = "#かーど\n平仮名の札。\n";
const std::string kHalfWidth = "#ｶｰﾄﾞ\n半角の札。\n→ＣＡＲＤ\n";
const std::string kMarked = "#カ゛ード\n濁点が別の字。\n";  // a separate voiced mark
const std::string kGuard = "#ガード\n守り。カ゛とも書く。\n";
const std::string kLonger = "#カードリーダー\n読み取り機。\n";
const std::string kLatin = "#ＣＡＲＤ\n英語の札。\n→かーど\n";
const std::string kBody = "#札入れ\nｶｰﾄﾞを入れる物。ｃａｒｄ case.\n";

class FuzzyE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir_.file("F.DIC"),
               dos_file("fuzzy fixture\n-\n" + kKatakana + "\n" + kHiragana + "\n" + kHalfWidth +
                        "\n" + kMarked + "\n" + kGuard + "\n" + kLonger + "\n" + kLatin + "\n" +
                        kBody));
  }

  void expect_lookup(const std::vector<std::string>& args, const std::vector<std::string>& groups) {
    std::vector<std::string> all = args;
    all.push_back("F.DIC");
    std::string out;
    for (const std::string& group : groups) out += header("F.DIC") + dos(group);
    expect_outcome(run_navu(dir_.path(), all), out, "");
  }

  TempDir dir_;
};

TEST_F(FuzzyE2eTest, EverySpellingFindsTheSameHeadwords) {
  const std::string same = kKatakana + kHiragana + kHalfWidth;
  for (const char* word : {"カード", "かーど", "ｶｰﾄﾞ", "カ－ド", "かｰと゛"}) {
    SCOPED_TRACE(word);
    // Exact: the three spellings, not the separate mark nor ガード.
    if (std::string(word) == "かｰと゛") {
      expect_lookup({"/Z", word}, {});  // と゛ is two units, ド one
    } else {
      expect_lookup({"/Z", word}, {same});
    }
  }
  expect_lookup({"/Z", "カ゛ード"}, {kMarked});
  expect_lookup({"/Z", "ｶﾞｰﾄﾞ"}, {kGuard});
  expect_lookup({"/Z", "ｶﾞ"}, {});
  expect_lookup({"/Z", "card"}, {kLatin});
  expect_lookup({"カード"}, {kKatakana});  // without /Z only the same bytes
}

TEST_F(FuzzyE2eTest, PrefixFullTextAndReferences) {
  // Prefix: ｶ matches カードリーダー too, but not ガード (ｶ and ｶﾞ differ).
  expect_lookup({"/Z/A", "ｶｰ"}, {kKatakana + kHiragana + kHalfWidth + kLonger});
  // ｶ alone is a prefix of カ゛ード (カ and then a separate mark) as well.
  expect_lookup({"/Z/A", "ｶ"}, {kKatakana + kHiragana + kHalfWidth + kMarked + kLonger});
  // Full text compares normalized bytes: ｶﾞ is found in が and in カ゛ (a
  // letter and a separate mark), though as a headword ｶﾞ matches neither.
  expect_lookup({"/Z/T", "CARD"}, {kHalfWidth + kLatin + kBody});
  expect_lookup({"/T", "CARD"}, {});
  expect_lookup({"/Z/T", "ｶﾞ"}, {kMarked + kGuard});
  // References are kept byte for byte: ＣＡＲＤ and かーど are new words,
  // and each is looked up fuzzily in turn.
  expect_lookup({"/Z/J", "ｶｰﾄﾞ"},
                {kKatakana + kHiragana + kHalfWidth, kLatin, kKatakana + kHiragana + kHalfWidth});
}

// A word whose last unit normalizes to its own second byte (つ gives ﾂ,
// 0xC2) behind a one-byte unit: full text finds it whichever way it is
// spelled, fuzzily as plainly, whatever text the file holds around it (the
// filler, with と and without any 1 or ツ, once made the look-ahead choose
// evidence that つ there did not show).
TEST(FuzzyFullTextE2eTest, FindsEverySpellingOfAWordEndingInTsu) {
  const std::string remaining = "#残り\n残りはあと1つです\n";
  const std::string katakana = "#片仮名\nアト１ツ\n";
  const std::string half_width = "#半角\nｱﾄ1ﾂ\n";
  const std::string other = "#他\nあと2つです\n";
  std::string filler;
  for (int i = 0; i < 8000; ++i) filler += "#語" + std::to_string(i) + "\nことばの本文です。\n\n";
  TempDir dir;
  write_file(dir.file("T.DIC"), dos_file("fixture\n-\n" + filler + remaining + "\n" + other + "\n" +
                                         katakana + "\n" + half_width + "\n" + filler));
  expect_outcome(run_navu(dir.path(), {"/Z/T", "あと1つ", "T.DIC"}),
                 header("T.DIC") + dos(remaining + katakana + half_width), "");
  expect_outcome(run_navu(dir.path(), {"/T", "あと1つ", "T.DIC"}), header("T.DIC") + dos(remaining), "");
}

}  // namespace
}  // namespace navu::testing
