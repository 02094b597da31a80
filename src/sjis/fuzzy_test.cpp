// SPDX-License-Identifier: MIT
#include "sjis/fuzzy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "sjis/char_unit.h"
#include "sjis_literal.h"

namespace navu {
namespace {

using testing::sj;

// Gives `normalize_text` a buffer of exactly text.size() bytes, the room its contract asks for,
// then cuts the string to the returned length. With "ab\0cd" five bytes are set aside and two are
// kept.
std::string normalized(std::string_view text) {
  std::string out(text.size(), '\0');
  out.resize(normalize_text(text, out.data()));
  return out;
}

TEST(NormalizeText, WritesNormalizedUnitsAsBytes) {
  struct Case {
    const char* what;
    std::string text;
    std::string normal;
  };
  // Texts with a NUL inside are built with an explicit length, since a plain literal would stop at
  // the NUL and the bytes behind it would never reach the function. The letter with a mark is read
  // as one two-byte unit, so its 'a' stays lower case, unlike the lone 'a' that becomes 'A'.
  const Case cases[] = {
      {"empty", "", ""},
      {"letters and digits", sj("ａｂＣ１d"), "ABC1D"},
      {"katakana with marks", sj("ガパア"), "\xB6\xDE\xCA\xDF\xB1"},
      {"full-width mark stays a byte of its own", sj("カ゛"), "\xB6\xDE"},
      {"kanji is kept", sj("陰"), "\x89\x41"},
      {"prolonged marks", sj("ーｰ"), "--"},
      {"unit of a letter and a mark", "a\xDE", "a\xDE"},
      {"lone lead byte at the end is kept", "ab\x82", "AB\x82"},
      {"NUL ends the text", std::string("ab\0cd", 5), "AB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalized(c.text), c.normal) << c.what;
  }
}

// Checks what holds for every normalized text: it is never longer than its
// source, holds no NUL, and normalizing it again changes nothing.
void expect_normal_form(std::string_view text) {
  std::string normal = normalized(text);
  // Bytes behind the first NUL are never normalized, so the bound is the length up to it. This is
  // stricter than text.size(): for "ab\0cd" the result may hold at most 2 bytes, not 5.
  std::size_t source_length = text.find('\0');
  if (source_length == std::string_view::npos) source_length = text.size();
  EXPECT_LE(normal.size(), source_length);
  EXPECT_EQ(normal.find('\0'), std::string::npos);
  EXPECT_EQ(normalized(normal), normal);
}

TEST(NormalizeText, NeverGrowsForAnyOneOrTwoByteText) {
  // Values up to 0xFF make one-byte texts, larger ones two-byte texts with the high byte first.
  // That covers two-byte units, pairs of one-byte units such as 0x6162 ("ab"), and a byte followed
  // by NUL such as 0x8100.
  for (unsigned u = 1; u <= 0xFFFF; ++u) {
    std::string text;
    if (u > 0xFF) text.push_back(static_cast<char>(u >> 8));
    text.push_back(static_cast<char>(u & 0xFF));
    SCOPED_TRACE(u);
    expect_normal_form(text);
    // Stops at the first failing value, which the trace names, instead of reporting up to 65535 of
    // them.
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(NormalizeText, NeverGrowsForRandomTexts) {
  // The fixed seed makes a run repeatable, so the round number in a failure's trace is enough to
  // find its text again.
  std::mt19937 random(20240611);
  // Bytes drawn mostly from the interesting ones: lead bytes, marks, kana
  // trail bytes, letters; NUL now and then.
  const unsigned char favoured[] = {0x81, 0x82, 0x83, 0x89, 0xE0, 0xFC,
                                    0xDE, 0xDF, 0xB0, 0xB6, 0x40, 0x41,
                                    0x61, 0x7A, 0x9F, 0xA0, 0xF1, 0x00};
  std::uniform_int_distribution<int> length_of(0, 40);
  std::uniform_int_distribution<int> any_byte(0, 255);
  // Both ends of the distribution are inclusive, hence the last index and not the size.
  std::uniform_int_distribution<int> pick(
      0, static_cast<int>(std::size(favoured)) - 1);
  for (int round = 0; round < 20000; ++round) {
    std::string text(length_of(random), '\0');
    for (char& c : text) {
      // Half of the bytes come from the favoured list and half from the whole range. NUL comes up
      // about once in 34 bytes, so many texts still run to their full length.
      c = static_cast<char>(random() % 2 ? favoured[pick(random)]
                                         : any_byte(random));
    }
    SCOPED_TRACE(round);
    expect_normal_form(text);
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(FuzzyMatchHeadword, ComparesNormalizedUnits) {
  struct Case {
    const char* what;
    std::string word;
    std::string key;
    int exact;   // result without prefix_match
    int prefix;  // result with prefix_match
  };
  // The comparison goes unit by unit, so equal normalized bytes are not enough. Half-width ｶﾞ is
  // the single unit 0xB6DE, while カ゛ gives the two units 0xB6 and 0xDE: the first units already
  // differ and the result is -1. The line search below compares bytes and finds the same pair.
  const Case cases[] = {
      {"same bytes", sj("辞書"), sj("辞書"), 0, 0},
      {"katakana and half-width", sj("カード"), sj("ｶｰﾄﾞ"), 0, 0},
      {"hiragana and katakana", sj("ぱん"), sj("パン"), 0, 0},
      {"letters of any width and case", "abc", sj("ＡＢＣ"), 0, 0},
      {"word ends inside the key", "abc", sj("ＡＢＣＤ"), -1, 0},
      {"key ends inside the word", "ABCD", "ABC", -1, -1},
      {"different kanji", sj("陰"), sj("陽"), -1, -1},
      {"ゐ and ヰ keep their codes", sj("ゐ"), sj("ヰ"), -1, -1},
      {"ゑ and ヱ", sj("ゑ"), sj("ヱ"), -1, -1},
      {"ヰ matches itself", sj("ヰ"), sj("ヰ"), 0, 0},
      {"one unit against two", sj("ｶﾞ"), sj("カ゛"), -1, -1},
      {"two units against one", sj("カ゛"), sj("ｶﾞ"), -1, -1},
      {"base letter against voiced", sj("ｶ"), sj("ガ"), -1, -1},
      {"half-width prefix of a katakana key", sj("ｶ"), sj("カード"), -1, 0},
      {"a with a mark is not upper-cased", "a\xDE", "A\xDE", -1, -1},
      {"empty word, empty key", "", "", 0, 0},
      {"empty word, some key", "", sj("カード"), -1, 0},
      {"some word, empty key", "a", "", -1, -1},
      {"NUL ends the key", "abc", std::string("ABC\0D", 5), 0, 0},
      {"NUL ends the word", std::string("ab\0x", 4), "ABC", -1, 0},
      {"lone lead bytes at the ends", "ab\x82", "AB\x82", 0, 0},
      {"cut character against the whole", "\x82", sj("あ"), -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fuzzy_match_headword(c.word, c.key, false), c.exact);
    // The prefix flag matters only where the word runs out first, by its length or by a NUL. A key
    // that runs out first fails either way.
    EXPECT_EQ(fuzzy_match_headword(c.word, c.key, true), c.prefix);
  }
}

class FuzzyLineContainsWord : public ::testing::Test {
 protected:
  // The filter outlives a test, so it is taken off here to keep later tests from allocating
  // through it.
  void TearDown() override { set_allocation_filter(nullptr); }
};

TEST_F(FuzzyLineContainsWord, FindsNormalizedBytes) {
  struct Case {
    const char* what;
    std::string line;
    std::string word;
    int result;
  };
  // The search ignores unit borders, so a word can match part of a character. 陰 is 0x89 0x41 and
  // "a" normalizes to 0x41, which is a match; ア also has 0x41 as its second raw byte but
  // normalizes to 0xB1, so "A" is not found. An empty line is rejected before the empty word is
  // considered, hence -1 for two empty texts.
  const Case cases[] = {
      {"full-width letters inside a line", sj("処理装置ＣＰＵの速度"), "cpu", 0},
      {"word not in the line", sj("処理装置ＣＰＵの速度"), "gpu", -1},
      {"half-width word, full-width mark", sj("カ゛ラス"), sj("ｶﾞ"), 0},
      {"full-width mark word, half-width line", sj("ｶﾞﾗｽ"), sj("カ゛"), 0},
      {"base letter inside a voiced one", sj("ガラス"), sj("ｶ"), 0},
      {"katakana base inside a voiced one", sj("ガラス"), sj("カ"), 0},
      {"hiragana word, katakana line", sj("新しいデータ"), sj("でーた"), 0},
      {"letter found in a kanji trail byte", sj("陰"), "a", 0},
      {"letter not in a normalized katakana", sj("ア"), "A", -1},
      {"word longer than the line", "ab", "abc", -1},
      {"empty word, empty line", "", "", -1},
      {"empty word, some line", "x", "", 0},
      {"some word, empty line", "", "a", -1},
      {"NUL ends the line", std::string("ab\0cd", 5), "cd", -1},
      {"NUL ends the word", "xaby", std::string("ab\0zz", 5), 0},
      {"lone lead byte at the end of the line", "ab\x82", "B\x82", 0},
      {"lone lead byte in both", "\x82", "\x82", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fuzzy_line_contains_word(c.line, c.word), c.result);
    // Both copies must be released whether or not the word was found.
    EXPECT_EQ(allocations_outstanding(), 0u);
  }
}

// Records every allocation request and refuses the one numbered g_fail_at
// (counting from 1; 0 refuses none).
std::vector<std::size_t> g_requests;
std::size_t g_fail_at = 0;

bool counting_filter(std::size_t size) {
  g_requests.push_back(size);
  // The request is recorded before this test, so the size is its number counting from 1 and can
  // never equal a g_fail_at of 0.
  return g_requests.size() != g_fail_at;
}

TEST_F(FuzzyLineContainsWord, CopiesLineThenWordAndCopesWithoutMemory) {
  const std::string line = sj("処理装置ＣＰＵ");  // 14 bytes
  const std::string word = "cpu";
  struct Case {
    std::size_t fail_at;
    int result;
    std::vector<std::size_t> requests;
  };
  // Each request is one byte larger than its text, for the closing NUL: 15 bytes for the line,
  // then 4 for the word. The order is part of what is checked.
  const Case cases[] = {
      {0, 0, {line.size() + 1, word.size() + 1}},
      {1, -1, {line.size() + 1}},  // no copy of the word is tried
      {2, -1, {line.size() + 1, word.size() + 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fail_at);
    // Numbering restarts for each case; leftover requests would shift which one is refused.
    g_requests.clear();
    g_fail_at = c.fail_at;
    set_allocation_filter(counting_filter);
    EXPECT_EQ(fuzzy_line_contains_word(line, word), c.result);
    // Taken off right after the call, so that only the requests of this one search are compared.
    set_allocation_filter(nullptr);
    EXPECT_EQ(g_requests, c.requests);
    // In the case that refuses the second request, this shows that the line's copy, already
    // allocated, was given back.
    EXPECT_EQ(allocations_outstanding(), 0u);
  }
}

}  // namespace
}  // namespace navu
