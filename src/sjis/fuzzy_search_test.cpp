// SPDX-License-Identifier: MIT
#include "sjis/fuzzy_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "platform/memory.h"
#include "sjis/fuzzy.h"
#include "sjis_literal.h"

namespace navu {
namespace {

using testing::sj;

// The prepared search must answer exactly as the one-line search does.
void expect_same_answers(const std::string& word, const std::string& line) {
  FuzzyWordSearch search;
  ASSERT_TRUE(prepare_fuzzy_word_search(&search, word, 1023, ""));
  EXPECT_EQ(fuzzy_search_line(&search, line), fuzzy_line_contains_word(line, word) == 0)
      << "word \"" << word << "\" line \"" << line << '"';
  release_fuzzy_word_search(&search);
}

TEST(FuzzySearchTest, AgreesWithTheLineSearchOnWorkedCases) {
  const std::pair<const char*, const char*> cases[] = {
      {"cpu", "これはＣＰＵです"},
      {"ｶﾞ", "カ゛"},
      {"カ゛", "ｶﾞ"},
      {"ｶ", "ガ"},
      {"カ", "ガ"},
      {"a", "陰"},      // the normalized A inside a kanji's second byte
      {"A", "ア"},
      {"カード", "ＩＣｶｰﾄﾞです"},
      {"かーど", "ｶｰﾄﾞ"},
      {"ｰ", "ー―‐～－-"},
      {"", "x"},
      {"", ""},
      {"x", ""},
      {"ゐ", "ヰ"},
      {"ヵ", "か"},
  };
  for (const auto& [word, line] : cases) expect_same_answers(sj(word), sj(line));
}

TEST(FuzzySearchTest, AgreesWithTheLineSearchOnRandomText) {
  // Bytes drawn from the ranges where normalization does something, mixed
  // with kanji, ASCII and sound marks, so that matches of every kind occur.
  const std::string pieces[] = {sj("カ"), sj("か"), sj("ガ"), sj("ｶ"), "\xde", "\xdf", sj("ー"),
                                "-", "a", "A", sj("Ａ"), sj("ａ"), sj("陰"), sj("ア"), "\x82",
                                sj("ヴ"), "\xb3", sj("ゎ"), sj("ワ"), sj("「"), "\xa2", " ", "\xb0"};
  std::mt19937 random(5);
  for (int round = 0; round < 20000; ++round) {
    std::string word, line;
    for (int i = random() % 3; i > 0; --i) word += pieces[random() % std::size(pieces)];
    for (int i = random() % 12; i > 0; --i) line += pieces[random() % std::size(pieces)];
    expect_same_answers(word, line);
    if (HasFailure()) return;
  }
}

// Every line of `block` holding the word (by the one-line search) must
// leave a trace that the prepared search sees.
void expect_traces_seen(const std::string& word, const std::string& block, bool sampled) {
  bool some_line = false;
  std::size_t start = 0;
  while (start <= block.size()) {
    std::size_t end = std::min(block.find('\n', start), block.size());
    std::string line = block.substr(start, end - start);
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    if (fuzzy_line_contains_word(line, word) == 0) some_line = true;
    start = end + 1;
  }
  if (!some_line) return;
  FuzzyWordSearch search;
  ASSERT_TRUE(prepare_fuzzy_word_search(&search, word, 1023, sampled ? block : ""));
  EXPECT_TRUE(fuzzy_bytes_may_hold_word(&search, block))
      << "word " << ::testing::PrintToString(word) << " in " << ::testing::PrintToString(block);
  if (search.has_evidence) {
    EXPECT_LT(find_evidence(block.data(), block.size(), search.evidence), block.size())
        << "word " << ::testing::PrintToString(word) << " in " << ::testing::PrintToString(block);
  }
  release_fuzzy_word_search(&search);
}

TEST(FuzzySearchTest, ABlockOfLinesIsPassedOverOnlyWhenNoLineCanMatch) {
  // つ gives ﾂ, its own second byte: behind a one-byte unit it once left no
  // trace that was looked for.
  const std::pair<const char*, const char*> cases[] = {
      {"あと1つ", "残りはあと1つです"},
      {"x1つ", "x1つ"},
      {"あと1つ", "アト１ツ"},
      {"あと1つ", "ｱﾄ1ﾂ"},
      {"一", "一つ"},
      {"一", "統一"},
      // Two letters as a unit pair, in either width each.
      {"avu", "aＶＵ"},
      {"avu", "ａＶu"},
      {"avu", "avＵ"},
      {"navu", "ＮＡＶＵです"},
  };
  for (const auto& [word, line] : cases) {
    for (bool sampled : {false, true}) expect_traces_seen(sj(word), sj(line), sampled);
  }

  const std::string pieces[] = {sj("カ"), sj("ー"), "-", "a", "Z", sj("Ｚ"), sj("ｚ"), "\n",
                                "\r\n", sj("ド"), "\xc4\xde", sj("陰"), "\x82", "e", "y",
                                sj("つ"), sj("ツ"), "\xc2", "1", sj("１"), sj("一"), "\x88"};
  std::mt19937 random(9);
  for (int round = 0; round < 20000; ++round) {
    std::string word, block;
    for (int i = 1 + random() % 3; i > 0; --i) word += pieces[random() % std::size(pieces)];
    word.erase(std::remove(word.begin(), word.end(), '\n'), word.end());
    word.erase(std::remove(word.begin(), word.end(), '\r'), word.end());
    for (int i = random() % 20; i > 0; --i) block += pieces[random() % std::size(pieces)];
    expect_traces_seen(word, block, round % 2 != 0);
    if (HasFailure()) return;
  }
}

TEST(FuzzySearchTest, TracesOfRandomUnitsAreSeen) {
  // Units from everywhere normalization acts, and from where it does not.
  std::mt19937 random(11);
  auto unit = [&random]() -> std::string {
    switch (random() % 4) {
      case 0: return std::string(1, static_cast<char>(0x20 + random() % 0x5F));
      case 1: return std::string(1, static_cast<char>(0xA1 + random() % 0x3F));
      case 2: {
        char pair[2] = {static_cast<char>(0x81 + random() % 3), static_cast<char>(0x40 + random() % 0xBD)};
        return std::string(pair, 2);
      }
      default: {
        char pair[2] = {static_cast<char>(0x88 + random() % 8), static_cast<char>(0x40 + random() % 0xBD)};
        return std::string(pair, 2);
      }
    }
  };
  for (int round = 0; round < 20000; ++round) {
    std::string word, block;
    for (int i = 1 + random() % 3; i > 0; --i) word += unit();
    // The word between random units, which may join with its first or
    // last byte into other units.
    for (int i = random() % 4; i > 0; --i) block += unit();
    block += word;
    for (int i = random() % 4; i > 0; --i) block += unit();
    expect_traces_seen(word, block, round % 2 != 0);
    if (HasFailure()) return;
  }
}

bool g_refuse = false;
bool refuse(std::size_t) { return !g_refuse; }

TEST(FuzzySearchTest, PreparingWithoutMemoryHoldsNothing) {
  set_allocation_filter(refuse);
  g_refuse = true;
  FuzzyWordSearch search;
  EXPECT_FALSE(prepare_fuzzy_word_search(&search, "abc", 1023, ""));
  g_refuse = false;
  set_allocation_filter(nullptr);
  EXPECT_EQ(allocations_outstanding(), 0u);
}

}  // namespace
}  // namespace navu
