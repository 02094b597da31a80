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

TEST(FuzzySearchTest, ABlockOfLinesIsPassedOverOnlyWhenNoLineCanMatch) {
  const std::string pieces[] = {sj("カ"), sj("ー"), "-", "a", "Z", sj("Ｚ"), sj("ｚ"), "\n",
                                "\r\n", sj("ド"), "\xc4\xde", sj("陰"), "\x82", "e", "y"};
  std::mt19937 random(9);
  for (int round = 0; round < 20000; ++round) {
    std::string word, block;
    for (int i = 1 + random() % 3; i > 0; --i) word += pieces[random() % std::size(pieces)];
    word.erase(std::remove(word.begin(), word.end(), '\n'), word.end());
    word.erase(std::remove(word.begin(), word.end(), '\r'), word.end());
    for (int i = random() % 20; i > 0; --i) block += pieces[random() % std::size(pieces)];
    bool some_line = false;
    std::size_t start = 0;
    while (start <= block.size()) {
      std::size_t end = std::min(block.find('\n', start), block.size());
      std::string line = block.substr(start, end - start);
      line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
      if (fuzzy_line_contains_word(line, word) == 0) some_line = true;
      start = end + 1;
    }
    FuzzyWordSearch search;
    ASSERT_TRUE(prepare_fuzzy_word_search(&search, word, 1023, round % 2 ? block : ""));
    if (some_line) {
      ASSERT_TRUE(fuzzy_bytes_may_hold_word(&search, block)) << "word \"" << word << "\" in \"" << block << '"';
      if (search.has_evidence) {
        ASSERT_LT(find_evidence(block.data(), block.size(), search.evidence), block.size()) << ::testing::PrintToString(block)
            << "word \"" << word << "\" in \"" << block << '"';
      }
    }
    release_fuzzy_word_search(&search);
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
